import { describe, expect, it, vi } from 'vitest';
import type { MessageDetail, MessageSummary } from './mailModel';
import { directRegexEngine, workerRegexEngine, type WorkerLike } from './regexEngine';
import {
  conditionHolds,
  mergeActions,
  moveRule,
  newRule,
  parseHeaderBlock,
  parseRuleSize,
  ruleFromMessage,
  ruleSummary,
  validateRule,
  wildcardMatch,
  withField,
  type MailRule,
  type RuleCondition,
  type RuleSubject,
} from './rules';
import { createRulesRunner, runSummary, type RunnerSource } from './rulesRunner';

const rule = (over: Partial<MailRule>): MailRule => ({
  id: 'rule-1',
  name: 'r',
  enabled: true,
  order: 1,
  match: 'all',
  conditions: [{ field: 'from', op: 'contains', value: 'ann' }],
  actions: [{ type: 'flag' }],
  ...over,
});

describe('summary', () => {
  it.each<[Partial<MailRule>, string]>([
    [{}, 'If From contains "ann" → flag'],
    [
      {
        match: 'any',
        conditions: [
          { field: 'header', header: 'List-Id', op: 'matches', value: 'dev' },
          { field: 'size', op: 'gt', value: '5M' },
          { field: 'hasAttachment', op: 'is', value: '' },
        ],
        actions: [{ type: 'moveTo', value: 'Lists' }, { type: 'addKeyword' }, { type: 'markRead' }, { type: 'delete' }],
        stopProcessing: true,
      },
      'If header "List-Id" matches (regex) "dev" or size is larger than 5M or has an attachment → move to Lists, add tag ?, mark as read, delete, then stop',
    ],
    [{ conditions: [], actions: [] }, 'If (no conditions) → (no actions)'],
  ])('%#', (over, text) => {
    expect(ruleSummary(rule(over))).toBe(text);
  });
});

describe('validation', () => {
  it.each<[Partial<MailRule>, string | null]>([
    [{}, null],
    [{ conditions: [] }, 'Add at least one condition.'],
    [{ actions: [] }, 'Add at least one action.'],
    [{ conditions: [{ field: 'header', header: ' ', op: 'is', value: 'x' }] }, 'Enter a header name.'],
    [{ conditions: [{ field: 'subject', op: 'is', value: ' ' }] }, 'Fill in every condition value.'],
    [{ conditions: [{ field: 'hasAttachment', op: 'is', value: '' }] }, null],
    [{ actions: [{ type: 'moveTo', value: '' }] }, 'Choose a folder for "Move to folder".'],
    [{ actions: [{ type: 'copyTo' }] }, 'Choose a folder for "Copy to folder".'],
    [{ actions: [{ type: 'flag' }, { type: 'addKeyword', value: '' }] }, 'Choose a tag for "Add tag".'],
  ])('%#', (over, error) => {
    expect(validateRule(rule(over))).toBe(error);
  });
});

describe('editing', () => {
  it('numbers a new rule after the highest order and prefills from a message', () => {
    expect(newRule([]).order).toBe(1);
    expect(newRule([rule({ order: 4 }), rule({ order: 2 })])).toMatchObject({
      order: 5,
      name: '',
      enabled: true,
      match: 'all',
      conditions: [{ field: 'from', op: 'contains', value: '' }],
      actions: [{ type: 'moveTo', value: '' }],
    });
    expect(ruleFromMessage({ from: { email: 'a@x.test' }, subject: 'Hi' })).toMatchObject({
      name: 'Mail from a@x.test',
      order: 1,
      conditions: [
        { field: 'from', op: 'contains', value: 'a@x.test' },
        { field: 'subject', op: 'contains', value: 'Hi' },
      ],
    });
    expect(ruleFromMessage({ from: { email: '' }, subject: '' })).toMatchObject({
      name: 'New rule',
      conditions: [{ field: 'from', op: 'contains', value: '' }],
    });
  });

  it.each<[RuleCondition, RuleCondition['field'], RuleCondition]>([
    [{ field: 'from', op: 'startsWith', value: 'a' }, 'size', { field: 'size', op: 'gt', value: 'a' }],
    [{ field: 'size', op: 'lt', value: '5' }, 'subject', { field: 'subject', op: 'contains', value: '5' }],
    [{ field: 'size', op: 'lt', value: '5' }, 'size', { field: 'size', op: 'lt', value: '5' }],
    [{ field: 'from', op: 'matches', value: 'a' }, 'hasAttachment', { field: 'hasAttachment', op: 'is', value: '' }],
    [{ field: 'header', header: 'X-A', op: 'is', value: 'v' }, 'header', { field: 'header', header: 'X-A', op: 'is', value: 'v' }],
  ])('changing field %#', (from, field, to) => {
    expect(withField(from, field)).toEqual(to);
  });

  it('moves a rule by swapping neighbours and renumbers', () => {
    const list = [rule({ id: 'a', order: 3 }), rule({ id: 'b', order: 7 }), rule({ id: 'c', order: 9 })];
    expect(moveRule(list, 2, -1).map((r) => [r.id, r.order])).toEqual([['a', 1], ['c', 2], ['b', 3]]);
    expect(moveRule(list, 0, -1).map((r) => r.id)).toEqual(['a', 'b', 'c']);
  });
});

const subject = (over: Partial<RuleSubject> = {}): RuleSubject => ({
  from: 'Ann Lee <ann@x.test>',
  to: ['me@x.test', 'Team <team@x.test>'],
  cc: [],
  subject: 'Report (Q1) [draft] 1+1=2 a.b',
  size: 1536,
  ...over,
});
const noRegex = () => false;

describe('condition tests', () => {
  it.each<[string, RuleCondition, boolean]>([
    ['contains ignores case', { field: 'from', op: 'contains', value: 'ANN@' }, true],
    ['is compares the whole text', { field: 'to', op: 'is', value: 'TEAM <team@x.test>' }, true],
    ['is is no substring', { field: 'to', op: 'is', value: 'team@x.test' }, false],
    ['starts with', { field: 'subject', op: 'startsWith', value: 'report' }, true],
    ['ends with', { field: 'subject', op: 'endsWith', value: 'a.b' }, true],
    ['"." is a dot', { field: 'subject', op: 'endsWith', value: 'a?b' }, true],
    ['"." in the value is no wildcard', { field: 'subject', op: 'endsWith', value: '2.a.b' }, false],
    ['"*" runs', { field: 'subject', op: 'startsWith', value: 'rep*(q?)*[draft]' }, true],
    ['parentheses and brackets stand for themselves', { field: 'subject', op: 'startsWith', value: 'Report (Q1) [draft] 1+1' }, true],
    ['"+" is no repetition', { field: 'subject', op: 'startsWith', value: 'Report (Q1) [draft] 1+=2' }, false],
    ['"|" is no alternative', { field: 'subject', op: 'startsWith', value: 'x|report' }, false],
    ['"^" and "$" are plain', { field: 'subject', op: 'endsWith', value: 'a.b$' }, false],
    ['a missing header is empty', { field: 'header', header: 'X-Nope', op: 'is', value: '' }, true],
    ['size larger (1.5K = 1536 is not larger)', { field: 'size', op: 'gt', value: '1.5K' }, false],
    ['size larger', { field: 'size', op: 'gt', value: '1k' }, true],
    ['size smaller in MB', { field: 'size', op: 'lt', value: '1mb' }, true],
    ['size with bytes unit', { field: 'size', op: 'lt', value: '1537B' }, true],
    ['unreadable size never holds', { field: 'size', op: 'lt', value: 'lots' }, false],
    ['unreadable size never holds either way', { field: 'size', op: 'gt', value: '-1' }, false],
    ['attachment', { field: 'hasAttachment', op: 'is', value: '' }, false],
  ])('%s', (_name, condition, holds) => {
    expect(conditionHolds(condition, subject(), noRegex)).toBe(holds);
  });

  it('wildcards take a long text without stalling', () => {
    const long = 'a'.repeat(20_000);
    const start = performance.now();
    expect(wildcardMatch('*a*a*a*a*a*a*b', long, 'startsWith')).toBe(false);
    expect(performance.now() - start).toBeLessThan(2000);
  });

  it.each<[string, number | null]>([
    ['10', 10],
    ['2K', 2048],
    ['2kb', 2048],
    ['3M', 3 * 1024 ** 2],
    ['1gB', 1024 ** 3],
    ['5T', null],
    ['', null],
  ])('size %j', (text, bytes) => {
    expect(parseRuleSize(text)).toBe(bytes);
  });
});

describe('merged actions', () => {
  it.each<[MailRule['actions'], ReturnType<typeof mergeActions>]>([
    [[{ type: 'moveTo', value: 'Lists' }, { type: 'delete' }], { flags: [], moveTo: 'Lists', skippedCopies: 0 }],
    [[{ type: 'delete' }, { type: 'moveTo', value: 'Lists' }], { flags: [], moveTo: 'Trash', skippedCopies: 0 }],
    [
      [{ type: 'flag' }, { type: 'markRead' }, { type: 'flag' }, { type: 'addKeyword', value: 'work' }, { type: 'copyTo', value: 'X' }],
      { flags: ['\\Flagged', '\\Seen', 'work'], moveTo: null, skippedCopies: 1 },
    ],
  ])('%#', (actions, merged) => {
    expect(mergeActions(actions, 'Trash')).toEqual(merged);
  });
});

describe('header block', () => {
  it('unfolds, lower-cases and keeps the first occurrence', () => {
    const source = 'Subject: one\r\n two\r\nX-Tag: a\r\nx-tag: b\r\n\tmore\r\nList-Id:  <dev.x>\r\n\r\nX-Body: no\r\n';
    expect(parseHeaderBlock(source)).toEqual({ subject: 'one two', 'x-tag': 'a', 'list-id': '<dev.x>' });
  });
});

// ---- the runner -----------------------------------------------------------------

const summaryRow = (uid: string, from: string, subjectText: string, size = 100): MessageSummary => ({
  uid,
  mailboxId: 'inbox',
  messageId: null,
  inReplyTo: null,
  from: { name: '', email: from },
  to: [{ name: '', email: 'me@x.test' }],
  subject: subjectText,
  date: '2026-01-01T00:00:00.000Z',
  size,
  flags: [],
  keywords: [],
  hasAttachments: false,
  hasImip: false,
});

function fakeSource(rows: MessageSummary[]) {
  const calls: string[] = [];
  const source: RunnerSource = {
    listMessages: vi.fn(async () => {
      calls.push('list');
      return rows;
    }),
    getMessage: vi.fn(async (_m: string, uid: string) => {
      calls.push(`get ${uid}`);
      if (uid === 'broken') throw new Error('gone');
      return { ...rows.find((r) => r.uid === uid)!, body: { text: `body of ${uid}`, html: null }, parts: [], snippet: '' } as MessageDetail;
    }),
    getSource: vi.fn(async (_m: string, uid: string) => {
      calls.push(`source ${uid}`);
      return `X-Priority: ${uid === '2' ? 'high' : 'low'}\r\n\r\nbody`;
    }),
    setFlags: vi.fn(async (_m: string, uids: string[], add: string[]) => {
      calls.push(`flags ${uids.join()} ${add.join()}`);
    }),
    moveMessages: vi.fn(async (_m: string, uids: string[], dest: string) => {
      calls.push(`move ${uids.join()} ${dest}`);
    }),
  };
  return { source, calls };
}

const target = {
  inboxId: 'inbox',
  inboxPath: 'INBOX',
  trashPath: 'Trash',
  mailboxIdOf: (path: string) => (['Lists', 'Trash', 'INBOX'].includes(path) ? `id:${path}` : null),
};

describe('rules runner', () => {
  const rows = [summaryRow('1', 'ann@x.test', 'Hello'), summaryRow('2', 'bob@y.test', 'Build failed', 5000), summaryRow('3', 'ann@x.test', 'Lunch')];

  it('fetches only the list when no rule needs bodies or headers, moves and flags the matches', async () => {
    const { source, calls } = fakeSource(rows);
    const runner = createRulesRunner(source, directRegexEngine());
    const result = await runner.run(
      [
        rule({ conditions: [{ field: 'from', op: 'endsWith', value: '@x.test' }], actions: [{ type: 'moveTo', value: 'Lists' }, { type: 'flag' }, { type: 'delete' }] }),
        rule({ id: 'off', enabled: false, conditions: [{ field: 'subject', op: 'contains', value: '' }], actions: [{ type: 'delete' }] }),
      ],
      target,
    );
    expect(calls).toEqual(['list', 'flags 1 \\Flagged', 'move 1 id:Lists', 'flags 3 \\Flagged', 'move 3 id:Lists']);
    expect(result.summary).toBe('Scanned 3, matched 2, moved 2, flagged 2.');
  });

  it('fetches sources only for header rules, bodies only for body rules, and counts failures', async () => {
    const { source, calls } = fakeSource([...rows, summaryRow('broken', 'z@z.test', 'x')]);
    const runner = createRulesRunner(source, directRegexEngine());
    const header = await runner.run([rule({ conditions: [{ field: 'header', header: 'X-Priority', op: 'is', value: 'HIGH' }], actions: [{ type: 'markRead' }] })], target);
    expect(calls.filter((c) => c.startsWith('get'))).toEqual([]);
    expect(calls.filter((c) => c.startsWith('source'))).toHaveLength(4);
    expect(calls).toContain('flags 2 \\Seen');
    expect(header.summary).toBe('Scanned 4, matched 1, flagged 1.');

    calls.length = 0;
    const body = await runner.run(
      [rule({ conditions: [{ field: 'body', op: 'contains', value: 'of 3' }], actions: [{ type: 'moveTo', value: 'INBOX' }, { type: 'copyTo', value: 'Lists' }] })],
      target,
    );
    expect(calls.filter((c) => c.startsWith('source'))).toEqual([]);
    expect(calls.filter((c) => c.startsWith('get'))).toHaveLength(4);
    // The move target is the Inbox itself: nothing moves.
    expect(body.summary).toBe('Scanned 3, matched 1, 1 error. (Copy-to-folder is skipped on this device.)');
  });

  it('judges a message once per rule set when asked for new ones only', async () => {
    const { source, calls } = fakeSource(rows);
    const runner = createRulesRunner(source, directRegexEngine());
    const rules = [rule({ conditions: [{ field: 'body', op: 'contains', value: 'nothing' }] })];
    await runner.run(rules, target, { rows, onlyNew: true });
    expect(calls.filter((c) => c.startsWith('get'))).toHaveLength(3);
    calls.length = 0;
    const again = await runner.run(rules, target, { rows: [summaryRow('4', 'n@x.test', 'New'), ...rows], onlyNew: true });
    expect(calls).toEqual(['get 4']);
    expect(again.summary).toBe('Scanned 1, matched 0.');
    calls.length = 0;
    await runner.run([rule({ ...rules[0], name: 'changed' })], target, { rows, onlyNew: true });
    expect(calls.filter((c) => c.startsWith('get'))).toHaveLength(3);
  });

  it('runs regular expressions once per pattern; a broken one matches nothing and is told once', async () => {
    const { source, calls } = fakeSource(rows);
    const engine = directRegexEngine();
    const spy = vi.spyOn(engine, 'run');
    const runner = createRulesRunner(source, engine);
    const rules = [
      rule({ name: 'bad', conditions: [{ field: 'subject', op: 'matches', value: '(unclosed' }], actions: [{ type: 'delete' }] }),
      rule({ name: 'good', conditions: [{ field: 'subject', op: 'matches', value: '^(hello|lunch)$' }], actions: [{ type: 'flag' }] }),
      rule({ name: 'good too', conditions: [{ field: 'from', op: 'matches', value: '^(hello|lunch)$' }], actions: [{ type: 'delete' }] }),
    ];
    const first = await runner.run(rules, target);
    expect(spy).toHaveBeenCalledTimes(2);
    expect(first.problems).toEqual(['Rule "bad": the pattern "(unclosed" is not a valid regular expression; it matches nothing.']);
    expect(calls.filter((c) => c.startsWith('flags'))).toEqual(['flags 1 \\Flagged', 'flags 3 \\Flagged']);
    expect(calls.filter((c) => c.startsWith('move'))).toEqual([]);
    expect((await runner.run(rules, target)).problems).toEqual([]);
  });

  describe('run in slices and chunked pattern hand-overs', () => {
    const many = Array.from({ length: 23 }, (_, i) =>
      summaryRow(String(i + 1), i % 4 === 0 ? `hello${i}@lists.y.test` : `p${i}@x.test`, i % 3 === 0 ? `Lunch ${i}` : `Hello ${i}`, i * 1000),
    );
    const cases: [string, MailRule[]][] = [
      [
        'one pattern on two fields',
        [
          rule({ name: 'subject', conditions: [{ field: 'subject', op: 'matches', value: '^(hello|lunch)\\w* ?1' }], actions: [{ type: 'flag' }] }),
          rule({ id: 'r2', name: 'from', order: 2, conditions: [{ field: 'from', op: 'matches', value: '^(hello|lunch)\\w* ?1' }], actions: [{ type: 'delete' }] }),
          rule({ id: 'r3', name: 'from too', order: 3, conditions: [{ field: 'from', op: 'matches', value: '^hello\\d+@' }], actions: [{ type: 'moveTo', value: 'Lists' }] }),
        ],
      ],
      [
        'a broken pattern beside wildcards and sizes',
        [
          rule({ name: 'bad', conditions: [{ field: 'subject', op: 'matches', value: '(unclosed' }], actions: [{ type: 'delete' }] }),
          rule({ id: 'r2', order: 2, match: 'any', conditions: [{ field: 'from', op: 'endsWith', value: '@lists.y.t?st' }, { field: 'size', op: 'gt', value: '15k' }], actions: [{ type: 'markRead' }, { type: 'moveTo', value: 'Lists' }] }),
          rule({ id: 'r3', order: 3, conditions: [{ field: 'subject', op: 'matches', value: '7$' }], actions: [{ type: 'flag' }] }),
        ],
      ],
    ];

    it.each(cases)('%s: a chunk of one text and a slice of no time give what one piece gives', async (_name, rules) => {
      const outcome = async (tuning: { sliceMs?: number; patternChunk?: number }) => {
        const { source, calls } = fakeSource(many);
        const engine = directRegexEngine();
        const spy = vi.spyOn(engine, 'run');
        const result = await createRulesRunner(source, engine, tuning).run(rules, target, { rows: many, limit: many.length });
        return { result, calls, handOvers: spy.mock.calls.length };
      };
      const whole = await outcome({ patternChunk: Number.POSITIVE_INFINITY, sliceMs: 1000 });
      const sliced = await outcome({ patternChunk: 1, sliceMs: 0 });
      expect(sliced.result).toEqual(whole.result);
      expect(sliced.calls).toEqual(whole.calls);
      expect(whole.result.matched).toBeGreaterThan(0);
      expect(sliced.handOvers).toBeGreaterThan(whole.handOvers);
    });

    it('a pattern also judges the texts of a later rule that tests another field with it', async () => {
      const { source, calls } = fakeSource(many);
      await createRulesRunner(source, directRegexEngine(), { patternChunk: 5 }).run(cases[0]![1], target, { rows: many, limit: many.length });
      // "hello12@lists.y.test" holds for the second rule's from test, asked with the first rule's pattern: deleted, not moved to Lists.
      expect(calls).toContain('move 13 id:Trash');
    });

    it('stops between chunks when cancelled and applies nothing', async () => {
      const { source, calls } = fakeSource(many);
      const engine = directRegexEngine();
      const stop = new AbortController();
      const run = engine.run.bind(engine);
      engine.run = async (pattern, texts) => {
        stop.abort();
        return run(pattern, texts);
      };
      const result = await createRulesRunner(source, engine, { patternChunk: 2 }).run(cases[0]![1], target, { rows: many, limit: many.length, signal: stop.signal });
      expect(calls).toEqual([]);
      expect(result.matched).toBe(0);
    });
  });

  it('reads nothing with no enabled rule', async () => {
    const { source, calls } = fakeSource(rows);
    const result = await createRulesRunner(source, directRegexEngine()).run([rule({ enabled: false })], target);
    expect(calls).toEqual([]);
    expect(result.summary).toBe('No messages to scan.');
  });

  it.each([
    [{ scanned: 3, matched: 0, moved: 0, flagged: 0, errors: 2, skippedCopies: 0 }, 'Scanned 3, matched 0, 2 errors.'],
    [{ scanned: 0, matched: 0, moved: 0, flagged: 0, errors: 1, skippedCopies: 0 }, 'No messages to scan.'],
  ])('summary %#', (counts, text) => {
    expect(runSummary(counts)).toBe(text);
  });
});

describe('time-limited regular expressions', () => {
  function stuckWorker() {
    const workers: (WorkerLike & { terminated: boolean; posted: unknown[] })[] = [];
    const create = () => {
      const w = {
        onmessage: null as WorkerLike['onmessage'],
        terminated: false,
        posted: [] as unknown[],
        postMessage(m: unknown) {
          this.posted.push(m);
          const job = m as { id: number; pattern: string; texts: string[] };
          // A catastrophic pattern never answers; others answer at once.
          if (job.pattern.includes('(a+)+')) return;
          queueMicrotask(() => this.onmessage?.({ data: { id: job.id, results: job.texts.map((t) => new RegExp(job.pattern, 'i').test(t)) } } as MessageEvent));
        },
        terminate() {
          this.terminated = true;
        },
      };
      workers.push(w);
      return w;
    };
    return { workers, create };
  }

  it('stops a worker that runs over the limit and starts a fresh one for the next pattern', async () => {
    const { workers, create } = stuckWorker();
    const engine = workerRegexEngine(create, 50);
    expect(await engine.run('(a+)+$', ['a'.repeat(40) + 'b'])).toEqual({ failure: 'timeout' });
    expect(workers[0]!.terminated).toBe(true);
    expect(await engine.run('^b', ['B', 'a'])).toEqual({ results: [true, false] });
    expect(workers).toHaveLength(2);
  });

  it('warms one worker with compile-only jobs that the next run does not mistake for its answer', async () => {
    const { workers, create } = stuckWorker();
    const engine = workerRegexEngine(create, 50);
    engine.warm(['^b', '[', '^b', 'x+']);
    expect(workers).toHaveLength(1);
    expect(workers[0]!.posted).toEqual([
      { id: 0, pattern: '^b', texts: [] },
      { id: 0, pattern: 'x+', texts: [] },
    ]);
    expect(await engine.run('^b', ['B', 'a'])).toEqual({ results: [true, false] });
    expect(workers).toHaveLength(1);
  });

  it('refuses broken and over-long patterns before they run, and caps the text', async () => {
    const { workers, create } = stuckWorker();
    const engine = workerRegexEngine(create, 50);
    expect(await engine.run('[', ['x'])).toEqual({ failure: 'invalid' });
    expect(await engine.run('a'.repeat(600), ['x'])).toEqual({ failure: 'tooLong' });
    expect(workers).toHaveLength(0);
    await engine.run('x', ['y'.repeat(200_000)]);
    expect((workers[0]!.posted[0] as { texts: string[] }).texts[0]).toHaveLength(100_000);
  });
});
