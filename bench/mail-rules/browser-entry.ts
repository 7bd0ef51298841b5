// The Mail app's local filter and rules runner over 10,000 cached headers
// with 20 rules, each beside a plain baseline over the same rows: time per
// run and the longest frame while it runs.
import type { MessageDetail, MessageSummary } from '../../web/apps/mail/mailModel';
import { filterMessages, parseSearch } from '../../web/apps/mail/mailSearch';
import { browserRegexEngine } from '../../web/apps/mail/regexEngine';
import type { MailRule } from '../../web/apps/mail/rules';
import { createRulesRunner, type RunnerSource } from '../../web/apps/mail/rulesRunner';

const COUNT = 10_000;
const words = ['budget', 'plans', 'invoice', 'meeting', 'report', 'lunch', 'release', 'review', 'travel', 'digest'];

function rows(): MessageSummary[] {
  let seed = 7;
  const rand = (n: number) => {
    seed = (seed * 1103515245 + 12345) & 0x7fffffff;
    return seed % n;
  };
  return Array.from({ length: COUNT }, (_, i) => ({
    uid: String(COUNT - i),
    mailboxId: 'inbox',
    messageId: `<m${i}@x.test>`,
    inReplyTo: null,
    from: { name: `Person ${rand(300)}`, email: `p${rand(300)}@${['x.test', 'lists.y.test', 'z.test'][rand(3)]}` },
    to: [{ name: '', email: 'me@x.test' }],
    subject: `${words[rand(10)]} ${words[rand(10)]} #${i}`,
    date: new Date(Date.UTC(2026, 0, 1) + i * 60_000).toISOString(),
    size: 500 + rand(2_000_000),
    flags: rand(3) === 0 ? ['\\Seen'] : [],
    keywords: rand(10) === 0 ? ['work'] : [],
    hasAttachments: rand(5) === 0,
    hasImip: false,
    snippet: `${words[rand(10)]} and ${words[rand(10)]} for the week`,
  }));
}

function rules(): MailRule[] {
  const ops = ['contains', 'is', 'startsWith', 'endsWith'] as const;
  return Array.from({ length: 20 }, (_, i) => {
    const condition =
      i % 10 === 9
        ? { field: 'subject' as const, op: 'matches' as const, value: `^(${words[i % 10]}|${words[(i + 3) % 10]}) \\w+ #\\d+7$` }
        : i % 5 === 4
          ? { field: 'size' as const, op: 'gt' as const, value: `${i}M` }
          : { field: (i % 2 ? 'subject' : 'from') as 'subject' | 'from', op: ops[i % 4]!, value: i % 2 ? `${words[i % 10]}*` : `*@lists.y.t?st` };
    return {
      id: `rule-${i}`,
      name: `Rule ${i}`,
      enabled: true,
      order: i + 1,
      match: 'all',
      conditions: [condition, { field: 'to', op: 'contains', value: 'me@' }],
      actions: i % 3 === 0 ? [{ type: 'flag' }] : [{ type: 'moveTo', value: `Folder ${i}` }, { type: 'markRead' }],
    };
  });
}

const source: RunnerSource = {
  listMessages: async () => [],
  getMessage: async () => ({}) as MessageDetail,
  getSource: async () => '',
  setFlags: async () => {},
  moveMessages: async () => {},
};

const target = { inboxId: 'inbox', inboxPath: 'INBOX', trashPath: 'Trash', mailboxIdOf: (p: string) => `id:${p}` };

/** Runs `work` while recording every animation frame: elapsed ms and the longest gap between frames. */
async function framed(work: () => Promise<unknown> | unknown): Promise<{ ms: number; longestFrame: number }> {
  await new Promise((r) => requestAnimationFrame(r));
  let last = performance.now();
  let longest = 0;
  let running = true;
  const tick = () => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
    if (running) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  const t0 = performance.now();
  await work();
  const ms = performance.now() - t0;
  // Let the frame that follows the work be counted.
  await new Promise((r) => requestAnimationFrame(r));
  running = false;
  longest = Math.max(longest, performance.now() - last);
  return { ms, longestFrame: longest };
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)]!;
}

async function measure(name: string, runs: number, work: () => Promise<unknown> | unknown) {
  const times: number[] = [];
  const frames: number[] = [];
  for (let i = 0; i < runs; i += 1) {
    const r = await framed(work);
    times.push(r.ms);
    frames.push(r.longestFrame);
  }
  return { name, median: median(times), worst: Math.max(...times), medianFrame: median(frames), longestFrame: Math.max(...frames) };
}

export async function run(): Promise<{ table: string; results: unknown[] }> {
  const list = rows();
  const ruleList = rules();
  const query = 'from:person is:unread larger:1k budget';
  const criteria = parseSearch(query);
  const results = [];
  results.push(await measure('baseline: subject.includes over 10,000 rows', 15, () => list.filter((r) => r.subject.toLowerCase().includes('budget'))));
  results.push(await measure(`filter "${query}" over 10,000 rows`, 15, () => filterMessages(list, parseSearch(query))));
  results.push(await measure('filter with parsed criteria (no parse)', 15, () => filterMessages(list, criteria)));
  results.push(
    await measure('baseline: 20 rules as plain includes tests, 10,000 rows', 5, () =>
      list.map((r) => ruleList.map((rule) => r.subject.toLowerCase().includes(String(rule.conditions[0]!.value).toLowerCase()))),
    ),
  );
  const runner = createRulesRunner(source, browserRegexEngine());
  let summary = '';
  results.push(
    await measure('rules runner, 20 rules (2 regex in a worker), 10,000 rows', 9, async () => {
      summary = (await runner.run(ruleList, target, { rows: list, limit: COUNT })).summary;
    }),
  );
  runner.dispose();
  const lines = [
    '| run | median ms | worst ms | longest frame ms (median of runs) | longest frame ms (worst run) |',
    '|---|---:|---:|---:|---:|',
    ...results.map(
      (r) => `| ${r.name} | ${r.median.toFixed(1)} | ${r.worst.toFixed(1)} | ${r.medianFrame.toFixed(1)} | ${r.longestFrame.toFixed(1)} |`,
    ),
    '',
    `Runner summary: ${summary}`,
  ];
  return { table: lines.join('\n'), results };
}

/**
 * The first run of a fresh runner in a fresh page, cold or after `warm()` had
 * started the pattern worker while the page was idle (as the app does when its
 * rules load); or, as the floor these frames stand on, plain 8 ms slices of
 * work that give the page a turn with setTimeout(0), as the runner does, for
 * about as long as a run.
 */
export async function firstRun(kind: 'cold' | 'warm' | 'slices'): Promise<{ ms: number; longestFrame: number; engineSyncMs: number }> {
  const list = rows();
  const ruleList = rules();
  if (kind === 'slices') {
    const result = await framed(async () => {
      const t0 = performance.now();
      let sink = 0;
      while (performance.now() - t0 < 1000) {
        const slice = performance.now();
        while (performance.now() - slice < 8) sink += list[sink % list.length]!.subject.toLowerCase().length;
        await new Promise((r) => setTimeout(r, 0));
      }
      return sink;
    });
    return { ...result, engineSyncMs: 0 };
  }
  const engine = browserRegexEngine();
  let engineSyncMs = 0;
  // The part of each pattern run that blocks the page: worker start and handing over the texts.
  const timed = {
    ...engine,
    run(pattern: string, texts: readonly string[]) {
      const t0 = performance.now();
      const answer = engine.run(pattern, texts);
      engineSyncMs = Math.max(engineSyncMs, performance.now() - t0);
      return answer;
    },
  };
  const runner = createRulesRunner(source, timed);
  if (kind === 'warm') {
    runner.warm(ruleList);
    await new Promise((r) => setTimeout(r, 300));
  }
  const result = await framed(() => runner.run(ruleList, target, { rows: list, limit: COUNT }));
  runner.dispose();
  return { ...result, engineSyncMs };
}
