// Occurrences of the everyday rules (what the editor writes: daily, weekly on
// some days, monthly, yearly; an interval; an end by date or count) computed
// directly. The rule library walks and allocates per period from the series'
// start, which made a calendar with a few hundred series too slow to switch
// views; anything beyond these rules still goes to the library.

const DAY = 24 * 3600 * 1000;
const WEEKDAYS = ['MO', 'TU', 'WE', 'TH', 'FR', 'SA', 'SU'];

export interface SimpleRule {
  freq: 'DAILY' | 'WEEKLY' | 'MONTHLY' | 'YEARLY';
  interval: number;
  /** Weekly and daily: 0 = Monday … 6 = Sunday. */
  weekdays: number[];
  /** Monthly only: one day of the month (1–31) instead of the start's. */
  monthDay?: number;
  /** Monthly only: the nth weekday of the month (n 1–5 from the start, -1…-5 from the end; w 0 = Monday). */
  monthWeekday?: { n: number; w: number };
  /** 0 = Monday … 6 = Sunday. */
  weekStart: number;
  count?: number;
}

/** The rule when it is one of the everyday forms; null for anything else. */
export function simpleRule(text: string): SimpleRule | null {
  const parts = new Map<string, string>();
  for (const piece of text.split(';')) {
    if (!piece.trim()) continue;
    const eq = piece.indexOf('=');
    if (eq <= 0) return null;
    const name = piece.slice(0, eq).trim().toUpperCase();
    if (parts.has(name)) return null;
    parts.set(name, piece.slice(eq + 1).trim().toUpperCase());
  }
  const freq = parts.get('FREQ');
  if (freq !== 'DAILY' && freq !== 'WEEKLY' && freq !== 'MONTHLY' && freq !== 'YEARLY') return null;
  for (const name of parts.keys()) {
    if (!['FREQ', 'INTERVAL', 'COUNT', 'UNTIL', 'WKST', 'BYDAY', 'BYMONTHDAY'].includes(name)) return null;
    if (name === 'BYDAY' && freq !== 'WEEKLY' && freq !== 'DAILY' && freq !== 'MONTHLY') return null;
    if (name === 'BYMONTHDAY' && freq !== 'MONTHLY') return null;
  }
  const interval = parts.has('INTERVAL') ? Number(parts.get('INTERVAL')) : 1;
  if (!Number.isInteger(interval) || interval < 1) return null;
  const rule: SimpleRule = { freq, interval, weekdays: [], weekStart: 0 };
  if (parts.has('COUNT')) {
    const count = Number(parts.get('COUNT'));
    if (!Number.isInteger(count) || count < 1) return null;
    rule.count = count;
  }
  if (parts.has('WKST')) {
    const w = WEEKDAYS.indexOf(parts.get('WKST')!);
    if (w < 0) return null;
    rule.weekStart = w;
  }
  if (parts.has('BYMONTHDAY')) {
    const day = parts.get('BYMONTHDAY')!;
    if (!/^\d{1,2}$/.test(day) || Number(day) < 1 || Number(day) > 31) return null;
    rule.monthDay = Number(day);
  }
  if (parts.has('BYDAY') && freq === 'MONTHLY') {
    // One weekday with its place in the month ("1MO", "-1FR"); anything else is the library's.
    const m = /^([+-]?[1-5])(MO|TU|WE|TH|FR|SA|SU)$/.exec(parts.get('BYDAY')!);
    if (!m || parts.has('BYMONTHDAY')) return null;
    rule.monthWeekday = { n: Number(m[1]), w: WEEKDAYS.indexOf(m[2]!) };
  } else if (parts.has('BYDAY')) {
    for (const d of parts.get('BYDAY')!.split(',')) {
      const w = WEEKDAYS.indexOf(d.trim());
      if (w < 0) return null;
      if (!rule.weekdays.includes(w)) rule.weekdays.push(w);
    }
  }
  return rule;
}

const weekdayOf = (t: number) => (new Date(t).getUTCDay() + 6) % 7;

/**
 * Start times (wall times read as UTC ms) of the occurrences in [from, to],
 * from a start and an optional last moment, both wall times as UTC ms.
 */
export function simpleOccurrences(rule: SimpleRule, start: number, until: number | null, from: number, to: number): number[] {
  const out: number[] = [];
  let produced = 0;
  // false once the walk has passed the end of the range or of the rule
  const take = (t: number): boolean => {
    if (t < start) return true;
    if ((until !== null && t > until) || t > to) return false;
    if (rule.count !== undefined && produced >= rule.count) return false;
    produced++;
    if (t >= from) out.push(t);
    return true;
  };
  // Without a count nothing before the range matters, so the walk begins a
  // period before it; with one, every earlier occurrence counts.
  const skip = (periodMs: number) => (rule.count !== undefined ? 0 : Math.max(0, Math.floor((from - start) / periodMs) - 1));
  const dayStart = Math.floor(start / DAY) * DAY;
  const timeOfDay = start - dayStart;
  const d = new Date(start);

  switch (rule.freq) {
    case 'DAILY': {
      const step = rule.interval * DAY;
      for (let k = skip(step); ; k++) {
        const t = start + k * step;
        // Days the rule leaves out are no occurrences and do not count.
        if (rule.weekdays.length && !rule.weekdays.includes(weekdayOf(t))) {
          if (t > to || (until !== null && t > until)) break;
          continue;
        }
        if (!take(t)) break;
      }
      break;
    }
    case 'WEEKLY': {
      const step = rule.interval * 7 * DAY;
      const firstWeek = dayStart - ((weekdayOf(start) - rule.weekStart + 7) % 7) * DAY;
      const days = (rule.weekdays.length ? rule.weekdays : [weekdayOf(start)])
        .map((w) => (w - rule.weekStart + 7) % 7)
        .sort((a, b) => a - b);
      for (let k = skip(step); ; k++) {
        const week = firstWeek + k * step;
        if (!days.every((off) => take(week + off * DAY + timeOfDay))) break;
      }
      break;
    }
    case 'MONTHLY':
    case 'YEARLY': {
      const months = rule.freq === 'MONTHLY' ? rule.interval : 12 * rule.interval;
      const fixedDay = rule.monthDay ?? d.getUTCDate();
      const nth = rule.monthWeekday;
      // The day of the month of the rule in a month; 0 when the month has none (a fifth Monday).
      const dayIn = (year: number, month: number): number => {
        const length = new Date(Date.UTC(year, month + 1, 0)).getUTCDate();
        if (!nth) return length < fixedDay ? 0 : fixedDay;
        const day =
          nth.n > 0
            ? 1 + ((nth.w - weekdayOf(Date.UTC(year, month, 1)) + 7) % 7) + (nth.n - 1) * 7
            : length - ((weekdayOf(Date.UTC(year, month, length)) - nth.w + 7) % 7) + (nth.n + 1) * 7;
        return day >= 1 && day <= length ? day : 0;
      };
      const firstMonth = d.getUTCFullYear() * 12 + d.getUTCMonth();
      const k0 = rule.count !== undefined ? 0 : Math.max(0, Math.floor((new Date(from).getUTCFullYear() * 12 + new Date(from).getUTCMonth() - firstMonth) / months) - 1);
      for (let k = k0; ; k++) {
        const m = firstMonth + k * months;
        const year = Math.floor(m / 12);
        const month = m % 12;
        // A day the month does not have is no occurrence (31 April, 29 February).
        const day = dayIn(year, month);
        if (!day) {
          if (Date.UTC(year, month, 1) > to || (until !== null && Date.UTC(year, month, 1) > until)) break;
          continue;
        }
        if (!take(Date.UTC(year, month, day) + timeOfDay)) break;
      }
      break;
    }
  }
  return out;
}
