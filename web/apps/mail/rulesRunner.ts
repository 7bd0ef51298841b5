// The rules runner of local mode: applies the enabled rules to the Inbox's
// newest messages. Bodies and sources are fetched only when a rule tests
// them; messages it has already judged under the same rules are not fetched
// or judged again; regular expressions run through the time-limited engine.
import type { MessageDetail, MessageSummary } from './mailModel';
import type { RegexEngine, RegexFailure } from './regexEngine';
import {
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

/** Gives the event loop a turn when the current slice of work has run long enough. */
function slicer(budgetMs = 8) {
  let start = performance.now();
  return async () => {
    if (performance.now() - start < budgetMs) return;
    await new Promise((resolve) => setTimeout(resolve, 0));
    start = performance.now();
  };
}

export function createRulesRunner(source: RunnerSource, regex: RegexEngine) {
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
    const pause = slicer();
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
      await pause();
    }
    result.scanned = subjects.length;

    // Every regular expression runs once, over all the texts it will be asked about.
    const answers = new Map<string, Map<string, boolean>>();
    for (const rule of rules) {
      for (const c of rule.conditions) {
        if (c.op !== 'matches' || answers.has(c.value)) continue;
        const texts = [...new Set(subjects.flatMap(({ subject }) => conditionTexts(c, subject)))];
        const outcome = await regex.run(c.value, texts);
        const table = new Map<string, boolean>();
        if ('results' in outcome) texts.forEach((t, i) => table.set(t, outcome.results[i] === true));
        else if (!reported.has(c.value)) {
          reported.add(c.value);
          result.problems.push(`Rule "${rule.name || '(unnamed rule)'}": the pattern "${c.value}" ${FAILURE_TEXT[outcome.failure]}; it matches nothing.`);
        }
        answers.set(c.value, table);
      }
    }
    const regexAnswer = (pattern: string, text: string) => answers.get(pattern)?.get(text) === true;

    for (const { row, subject } of subjects) {
      if (options.signal?.aborted) break;
      const merged = mergeActions(collectActions(rules, subject, regexAnswer), target.trashPath);
      seen.add(row.uid);
      await pause();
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
