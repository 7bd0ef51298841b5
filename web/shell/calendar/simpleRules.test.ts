import { RRule } from 'rrule';
import { describe, expect, it } from 'vitest';
import { simpleOccurrences, simpleRule } from './simpleRules';

// The everyday rules are computed without the rule library; across many
// random rules, starts and ranges both must give the same occurrences.
function random(seed: number) {
  let s = seed >>> 0;
  return (n: number) => {
    // mulberry32: every bit varies, unlike the low bits of a plain LCG
    s = (s + 0x6d2b79f5) >>> 0;
    let t = Math.imul(s ^ (s >>> 15), 1 | s);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) % n;
  };
}

const DAYS = ['MO', 'TU', 'WE', 'TH', 'FR', 'SA', 'SU'];
const DAY = 24 * 3600 * 1000;

function randomCase(seed: number) {
  const r = random(seed);
  const freq = ['DAILY', 'WEEKLY', 'MONTHLY', 'YEARLY'][r(4)]!;
  const parts = [`FREQ=${freq}`];
  if (r(2)) parts.push(`INTERVAL=${1 + r(4)}`);
  if (freq === 'DAILY' && r(3) === 0) parts.push(`BYDAY=${DAYS.filter(() => r(2)).join(',') || 'WE'}`);
  const monthly = freq === 'MONTHLY' ? r(6) : -1;
  if (monthly === 0 || monthly === 1) parts.push(`BYMONTHDAY=${[1, 9, 15, 29, 30, 31][r(6)]}`);
  if (monthly === 2) parts.push(`BYDAY=${['1', '2', '4', '5', '-1', '-2', '-5', '+3'][r(8)]}${DAYS[r(7)]}`);
  if (freq === 'WEEKLY' && r(3)) parts.push(`BYDAY=${DAYS.filter(() => r(2)).join(',') || 'SU'}`);
  if (freq === 'WEEKLY' && r(4) === 0) parts.push(`WKST=${DAYS[r(7)]}`);
  // Month ends and 29 February are where day arithmetic goes wrong.
  const day = [1, 15, 28, 29, 30, 31][r(6)]!;
  const month = r(12);
  const year = 2019 + r(6);
  const start = Date.UTC(year, month, Math.min(day, new Date(Date.UTC(year, month + 1, 0)).getUTCDate()), r(24), [0, 30][r(2)]!, 0);
  let until: number | null = null;
  const end = r(3);
  if (end === 0) parts.push(`COUNT=${1 + r(40)}`);
  if (end === 1) until = start + r(900) * DAY + r(24) * 3600_000;
  const from = start + (r(1200) - 100) * DAY;
  const to = from + r(400) * DAY;
  return { text: parts.join(';'), start, until, from, to };
}

describe('everyday rules', () => {
  it.each(Array.from({ length: 400 }, (_, i) => i + 1))('agree with the rule library, case %i', (seed) => {
    const c = randomCase(seed);
    const rule = simpleRule(c.text)!;
    expect(rule).not.toBeNull();
    const options = { ...RRule.parseString(c.text), dtstart: new Date(c.start), ...(c.until !== null ? { until: new Date(c.until) } : {}) };
    const expected = new RRule(options).between(new Date(c.from), new Date(c.to), true).map((d) => d.getTime());
    expect(simpleOccurrences(rule, c.start, c.until, c.from, c.to).map((t) => new Date(t).toISOString())).toEqual(expected.map((t) => new Date(t).toISOString()));
  });

  it.each(['FREQ=MONTHLY;BYMONTHDAY=1,15', 'FREQ=MONTHLY;BYMONTHDAY=-1', 'FREQ=YEARLY;BYMONTHDAY=1', 'FREQ=WEEKLY;BYDAY=1MO', 'FREQ=DAILY;BYDAY=-1MO', 'FREQ=MONTHLY;BYDAY=MO', 'FREQ=MONTHLY;BYDAY=1MO,3MO', 'FREQ=MONTHLY;BYDAY=6MO', 'FREQ=MONTHLY;BYDAY=1MO;BYMONTHDAY=1', 'FREQ=YEARLY;BYDAY=1MO', 'FREQ=HOURLY', 'FREQ=WEEKLY;BYSETPOS=1', 'FREQ=DAILY;INTERVAL=0', 'FREQ=DAILY;FREQ=WEEKLY', 'garbage'])('leaves %s to the library', (text) => {
    expect(simpleRule(text)).toBeNull();
  });
});
