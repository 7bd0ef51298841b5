// The rules runner of local mode: applies the enabled rules to the Inbox's
// newest messages. Bodies and sources are fetched only when a rule tests
// them; messages it has already judged under the same rules are not fetched
// or judged again; regular expressions run through the time-limited engine.
import type { MessageDetail, MessageSummary } from './mailModel';
import type { RegexEngine, RegexFailure } from './regexEngine';
import {
  type RuleCondition,
  collectActions,
  conditionTexts,
  mergeActions,
  needsFullMessage,
  needsHeaders,
  parseHeaderBlock,
  sortedEnabled,
  type MailRule,
  type RuleSubject,
} from './rules';

export const RUN_LIMIT = 50;
/** How many texts one hand-over to the pattern engine carries. */
export const PATTERN_CHUNK = 2000;
export const NO_INBOX = 'No Inbox found.';

export interface RunnerSource {
  listMessages(mailboxId: string, limit: number): Promise<MessageSummary[]>;
  getMessage(mailboxId: string, uid: string): Promise<MessageDetail>;
  getSource(mailboxId: string, uid: string): Promise<string>;
  setFlags(mailboxId: string, uids: string[], add: string[], remove: string[]): Promise<void>;
  moveMessages(mailboxId: string, uids: string[], destId: string): Promise<void>;
}

export interface RunTarget {
  inboxId: string;
  inboxPath: string;
  trashPath: string | null;
  /** The mailbox id of a folder path, or null when there is no such folder. */
  mailboxIdOf(path: string): string | null;
}

export interface RunResult {
  scanned: number;
  matched: number;
  moved: number;
  flagged: number;
  errors: number;
  skippedCopies: number;
  /** Patterns that failed or timed out, each told once per runner. */
  problems: string[];
  summary: string;
}

export interface RunOptions {
  /** Rows already listed (newest first); saves listing the Inbox again. */
  rows?: readonly MessageSummary[];
  /** Skip the messages this runner has already judged under the same rules. */
  onlyNew?: boolean;
  signal?: AbortSignal;
  /** How many of the newest messages to judge (default 50). */
  limit?: number;
}

export function runSummary(r: Pick<RunResult, 'scanned' | 'matched' | 'moved' | 'flagged' | 'errors' | 'skippedCopies'>): string {
  if (r.scanned === 0) return 'No messages to scan.';
  const items = [`Scanned ${r.scanned}`, `matched ${r.matched}`];
  if (r.moved) items.push(`moved ${r.moved}`);
  if (r.flagged) items.push(`flagged ${r.flagged}`);
  if (r.errors) items.push(`${r.errors} ${r.errors === 1 ? 'error' : 'errors'}`);
  return `${items.join(', ')}.${r.skippedCopies ? ' (Copy-to-folder is skipped on this device.)' : ''}`;
}

function person(a: { name: string; email: string }): string {
  return a.name ? `${a.name} <${a.email}>` : a.email;
}

function subjectOf(row: MessageSummary): RuleSubject {
  return {
    from: person(row.from),
    to: row.to.map(person),
    cc: (row.cc ?? []).map(person),
    subject: row.subject,
    size: row.size,
  };
}

const FAILURE_TEXT: Record<RegexFailure, string> = {
  invalid: 'is not a valid regular expression',
  tooLong: 'is too long',
  timeout: 'took too long and was stopped',
};

export interface RunnerTuning {
  /** How long the runner works before it gives the page a turn. */
  sliceMs?: number;
  /** How many texts one hand-over to the pattern engine carries. */
  patternChunk?: number;
}

/**
 * Slices of work: `due()` tells when the current slice has run long enough,
 * `turn()` then gives the event loop a turn. Only a due slice awaits, so a
 * loop makes no promise per item.
 */
function slicer(budgetMs: number) {
  let start = performance.now();
  return {
    due: () => performance.now() - start >= budgetMs,
    async turn() {
      await new Promise((resolve) => setTimeout(resolve, 0));
      start = performance.now();
    },
  };
}

export function createRulesRunner(source: RunnerSource, regex: RegexEngine, tuning: RunnerTuning = {}) {
  const sliceMs = tuning.sliceMs ?? 8;
  const chunk = Math.max(1, tuning.patternChunk ?? PATTERN_CHUNK);
  const judged = new Map<string, Set<string>>();
  const reported = new Set<string>();

  async function run(rulesIn: readonly MailRule[], target: RunTarget, options: RunOptions = {}): Promise<RunResult> {
    const rules = sortedEnabled(rulesIn);
    const result: RunResult = { scanned: 0, matched: 0, moved: 0, flagged: 0, errors: 0, skippedCopies: 0, problems: [], summary: '' };
    const finish = () => ({ ...result, summary: runSummary(result) });
    if (rules.length === 0) return finish();

    const key = `${target.inboxId}\n${JSON.stringify(rules)}`;
    const seen = judged.get(key) ?? new Set<string>();
    judged.set(key, seen);

    let rows: readonly MessageSummary[];
    try {
      const limit = options.limit ?? RUN_LIMIT;
      rows = options.rows ? options.rows.slice(0, limit) : await source.listMessages(target.inboxId, limit);
    } catch {
      result.errors += 1;
      return finish();
    }
    if (options.onlyNew) rows = rows.filter((r) => !seen.has(r.uid));

    const full = needsFullMessage(rules);
    const withHeaders = needsHeaders(rules);
    const slice = slicer(sliceMs);
    const subjects: { row: MessageSummary; subject: RuleSubject }[] = [];
    for (const row of rows) {
      if (options.signal?.aborted) return finish();
      const subject = subjectOf(row);
      try {
        if (full) {
          const detail = await source.getMessage(target.inboxId, row.uid);
          subject.body = `${detail.body.text ?? ''}\n${detail.body.html ?? ''}`;
          subject.hasAttachments = detail.hasAttachments;
        }
        if (withHeaders) subject.headers = parseHeaderBlock(await source.getSource(target.inboxId, row.uid));
      } catch {
        result.errors += 1;
        continue;
      }
      subjects.push({ row, subject });
      if (slice.due()) await slice.turn();
    }
    result.scanned = subjects.length;

    // Every regular expression runs once over all the texts any rule asks it
    // about, handed to the engine a chunk at a time so that no hand-over (a
    // copy of the texts) holds the page for long.
    const byPattern = new Map<string, { rule: MailRule; conditions: RuleCondition[] }>();
    for (const rule of rules) {
      for (const c of rule.conditions) {
        if (c.op !== 'matches') continue;
        const entry = byPattern.get(c.value);
        if (entry) entry.conditions.push(c);
        else byPattern.set(c.value, { rule, conditions: [c] });
      }
    }
    const answers = new Map<string, Map<string, boolean>>();
    for (const [pattern, { rule, conditions }] of byPattern) {
      const unique = new Set<string>();
      for (const { subject } of subjects) {
        for (const c of conditions) for (const text of conditionTexts(c, subject)) unique.add(text);
        if (slice.due()) await slice.turn();
      }
      const texts = [...unique];
      const table = new Map<string, boolean>();
      let failure: RegexFailure | null = null;
      let at = 0;
      // At least one hand-over, so that a broken pattern is told even with no texts.
      do {
        if (options.signal?.aborted) return finish();
        const part = texts.slice(at, at + chunk);
        const outcome = await regex.run(pattern, part);
        if ('results' in outcome) part.forEach((t, i) => table.set(t, outcome.results[i] === true));
        else failure = outcome.failure;
        at += chunk;
        if (slice.due()) await slice.turn();
      } while (failure === null && at < texts.length);
      if (failure !== null) {
        table.clear();
        if (!reported.has(pattern)) {
          reported.add(pattern);
          result.problems.push(`Rule "${rule.name || '(unnamed rule)'}": the pattern "${pattern}" ${FAILURE_TEXT[failure]}; it matches nothing.`);
        }
      }
      answers.set(pattern, table);
    }
    const regexAnswer = (pattern: string, text: string) => answers.get(pattern)?.get(text) === true;

    for (const { row, subject } of subjects) {
      if (options.signal?.aborted) break;
      const merged = mergeActions(collectActions(rules, subject, regexAnswer), target.trashPath);
      seen.add(row.uid);
      if (slice.due()) await slice.turn();
      const acts = merged.flags.length > 0 || merged.moveTo !== null || merged.skippedCopies > 0;
      if (!acts) continue;
      result.matched += 1;
      result.skippedCopies += merged.skippedCopies;
      if (merged.flags.length > 0) {
        try {
          await source.setFlags(target.inboxId, [row.uid], merged.flags, []);
          result.flagged += 1;
        } catch {
          result.errors += 1;
        }
      }
      if (merged.moveTo !== null && merged.moveTo !== target.inboxPath) {
        const dest = target.mailboxIdOf(merged.moveTo);
        try {
          if (!dest) throw new Error(`No folder ${merged.moveTo}`);
          await source.moveMessages(target.inboxId, [row.uid], dest);
          result.moved += 1;
        } catch {
          result.errors += 1;
        }
      }
    }
    return finish();
  }

  /** Starts the pattern engine for the enabled rules' regular expressions, ahead of their first run. */
  function warm(rulesIn: readonly MailRule[]): void {
    const patterns = sortedEnabled(rulesIn).flatMap((r) => r.conditions.filter((c) => c.op === 'matches').map((c) => c.value));
    if (patterns.length > 0) regex.warm(patterns);
  }

  return { run, warm, dispose: () => regex.dispose() };
}

export type RulesRunner = ReturnType<typeof createRulesRunner>;
