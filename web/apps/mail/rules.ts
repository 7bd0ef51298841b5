// Mail rules: the records, their labels and one-line summary, the editor's
// normalisation and validation, and the tests and merged actions the local
// runner applies to a message.
export type RuleField = 'from' | 'to' | 'cc' | 'subject' | 'body' | 'header' | 'size' | 'hasAttachment';
export type TextOp = 'contains' | 'is' | 'startsWith' | 'endsWith' | 'matches';
export type SizeOp = 'gt' | 'lt';
export type RuleOp = TextOp | SizeOp;
export type ActionType = 'moveTo' | 'copyTo' | 'addKeyword' | 'markRead' | 'flag' | 'delete';

export interface RuleCondition {
  field: RuleField;
  op: RuleOp;
  value: string;
  header?: string;
}

export interface RuleAction {
  type: ActionType;
  value?: string;
}

export interface MailRule {
  id: string;
  name: string;
  enabled: boolean;
  order: number;
  match: 'all' | 'any';
  conditions: RuleCondition[];
  actions: RuleAction[];
  stopProcessing?: boolean;
}

export const FIELD_LABELS: Record<RuleField, string> = {
  from: 'From',
  to: 'To',
  cc: 'Cc',
  subject: 'Subject',
  body: 'Body',
  header: 'Header',
  size: 'Size',
  hasAttachment: 'Attachment',
};

export const OP_LABELS: Record<RuleOp, string> = {
  contains: 'contains',
  is: 'is',
  startsWith: 'starts with',
  endsWith: 'ends with',
  matches: 'matches (regex)',
  gt: 'is larger than',
  lt: 'is smaller than',
};

export const TEXT_OPS: readonly TextOp[] = ['contains', 'is', 'startsWith', 'endsWith', 'matches'];
export const SIZE_OPS: readonly SizeOp[] = ['gt', 'lt'];

export const ACTION_LABELS: Record<ActionType, string> = {
  moveTo: 'Move to folder',
  copyTo: 'Copy to folder',
  addKeyword: 'Add tag',
  markRead: 'Mark as read',
  flag: 'Flag',
  delete: 'Delete (to Trash)',
};

export const VALUE_ACTIONS: ReadonlySet<ActionType> = new Set(['moveTo', 'copyTo', 'addKeyword']);

export function isTextField(field: RuleField): boolean {
  return field !== 'size' && field !== 'hasAttachment';
}

// ---- summary ----------------------------------------------------------------

function conditionText(c: RuleCondition): string {
  if (c.field === 'hasAttachment') return 'has an attachment';
  if (c.field === 'size') return `size ${OP_LABELS[c.op]} ${c.value}`;
  if (c.field === 'header') return `header "${c.header ?? ''}" ${OP_LABELS[c.op]} "${c.value}"`;
  return `${FIELD_LABELS[c.field]} ${OP_LABELS[c.op]} "${c.value}"`;
}

function actionText(a: RuleAction): string {
  const target = a.value || '?';
  switch (a.type) {
    case 'moveTo':
      return `move to ${target}`;
    case 'copyTo':
      return `copy to ${target}`;
    case 'addKeyword':
      return `add tag ${target}`;
    case 'markRead':
      return 'mark as read';
    case 'flag':
      return 'flag';
    case 'delete':
      return 'delete';
  }
}

export function ruleSummary(rule: MailRule): string {
  const joiner = rule.match === 'any' ? ' or ' : ' and ';
  const conditions = rule.conditions.length > 0 ? rule.conditions.map(conditionText).join(joiner) : '(no conditions)';
  const actions = rule.actions.length > 0 ? rule.actions.map(actionText).join(', ') : '(no actions)';
  return `If ${conditions} → ${actions}${rule.stopProcessing ? ', then stop' : ''}`;
}

// ---- editing ----------------------------------------------------------------

function base36(n: number): string {
  let out = '';
  for (let i = 0; i < n; i += 1) out += Math.floor(Math.random() * 36).toString(36);
  return out;
}

export function newRuleId(): string {
  return `rule-${base36(8)}`;
}

export function newRule(existing: readonly MailRule[]): MailRule {
  const order = existing.reduce((max, r) => Math.max(max, r.order), 0) + 1;
  return {
    id: newRuleId(),
    name: '',
    enabled: true,
    order,
    match: 'all',
    conditions: [{ field: 'from', op: 'contains', value: '' }],
    actions: [{ type: 'moveTo', value: '' }],
  };
}

export function ruleFromMessage(message: { from: { email: string }; subject: string }): MailRule {
  const conditions: RuleCondition[] = [];
  const sender = message.from.email.trim();
  if (sender) conditions.push({ field: 'from', op: 'contains', value: sender });
  if (message.subject.trim()) conditions.push({ field: 'subject', op: 'contains', value: message.subject });
  if (conditions.length === 0) conditions.push({ field: 'from', op: 'contains', value: '' });
  return {
    id: newRuleId(),
    name: sender ? `Mail from ${sender}` : 'New rule',
    enabled: true,
    order: 1,
    match: 'all',
    conditions,
    actions: [{ type: 'moveTo', value: '' }],
  };
}

export function withField(c: RuleCondition, field: RuleField): RuleCondition {
  if (field === 'size') return { field, op: c.op === 'gt' || c.op === 'lt' ? c.op : 'gt', value: c.value };
  if (field === 'hasAttachment') return { field, op: 'is', value: '' };
  const op: RuleOp = (TEXT_OPS as readonly string[]).includes(c.op) ? c.op : 'contains';
  return field === 'header' ? { field, op, value: c.value, header: c.header ?? '' } : { field, op, value: c.value };
}

export function withActionType(_a: RuleAction, type: ActionType): RuleAction {
  return VALUE_ACTIONS.has(type) ? { type, value: '' } : { type };
}

/** Swaps a rule with its neighbour and numbers every order by position. */
export function moveRule(rules: readonly MailRule[], index: number, step: -1 | 1): MailRule[] {
  const next = [...rules];
  const other = index + step;
  if (index < 0 || other < 0 || other >= next.length) return renumber(next);
  [next[index], next[other]] = [next[other]!, next[index]!];
  return renumber(next);
}

export function renumber(rules: readonly MailRule[]): MailRule[] {
  return rules.map((r, i) => ({ ...r, order: i + 1 }));
}

/** The first reason the rule cannot be accepted, or null. */
export function validateRule(rule: MailRule): string | null {
  if (rule.conditions.length === 0) return 'Add at least one condition.';
  if (rule.actions.length === 0) return 'Add at least one action.';
  if (rule.conditions.some((c) => c.field === 'header' && !(c.header ?? '').trim())) return 'Enter a header name.';
  if (rule.conditions.some((c) => c.field !== 'hasAttachment' && c.value.trim() === '')) return 'Fill in every condition value.';
  for (const a of rule.actions) {
    if (!VALUE_ACTIONS.has(a.type) || (a.value ?? '').trim() !== '') continue;
    const what = a.type === 'addKeyword' ? 'Choose a tag for' : 'Choose a folder for';
    return `${what} "${ACTION_LABELS[a.type]}".`;
  }
  return null;
}

export function readRules(stored: unknown): MailRule[] {
  if (!Array.isArray(stored)) return [];
  return stored.filter(
    (r): r is MailRule =>
      typeof r === 'object' && r !== null && typeof r.id === 'string' && Array.isArray(r.conditions) && Array.isArray(r.actions),
  );
}

export function sortedEnabled(rules: readonly MailRule[]): MailRule[] {
  return rules
    .filter((r) => r.enabled)
    .sort((a, b) => a.order - b.order || (a.name ?? '').localeCompare(b.name ?? ''));
}

// ---- tests --------------------------------------------------------------------

/** User regular expressions longer than this never run. */
export const PATTERN_LIMIT = 512;
/** Text handed to a user's regular expression is cut to this many characters. */
export const REGEX_INPUT_LIMIT = 100_000;

/**
 * A wildcard test: "*" matches any run and "?" one character; every other
 * character, regular-expression syntax included, stands for itself. Matched
 * without a regular expression, in time bounded by the two lengths, so that
 * "*a*a*a*" cannot stall on a long subject.
 */
export function wildcardMatch(value: string, text: string, mode: 'startsWith' | 'endsWith'): boolean {
  const p = (mode === 'startsWith' ? `${value}*` : `*${value}`).toLowerCase();
  const s = text.toLowerCase();
  let i = 0;
  let j = 0;
  let star = -1;
  let mark = 0;
  while (j < s.length) {
    if (i < p.length && (p[i] === '?' || (p[i] !== '*' && p[i] === s[j]))) {
      i += 1;
      j += 1;
    } else if (i < p.length && p[i] === '*') {
      star = i;
      mark = j;
      i += 1;
    } else if (star >= 0) {
      i = star + 1;
      mark += 1;
      j = mark;
    } else {
      return false;
    }
  }
  while (i < p.length && p[i] === '*') i += 1;
  return i === p.length;
}

const SIZE_UNITS: Record<string, number> = { '': 1, K: 1024, M: 1024 ** 2, G: 1024 ** 3 };

/** "N", "NK", "NM" or "NG" with an optional "B", any case, in bytes; null when unreadable. */
export function parseRuleSize(value: string): number | null {
  const match = /^\s*(\d+(?:\.\d+)?)\s*([kmg]?)b?\s*$/i.exec(value);
  if (!match) return null;
  return Number(match[1]) * SIZE_UNITS[(match[2] ?? '').toUpperCase()]!;
}

/** What a message offers to the tests. Body and headers exist only when some rule needs them. */
export interface RuleSubject {
  from: string;
  to: string[];
  cc: string[];
  subject: string;
  size: number;
  body?: string;
  hasAttachments?: boolean;
  headers?: Record<string, string>;
}

/** The precomputed answers of the regular-expression tests, by pattern and then text. */
export type RegexAnswers = (pattern: string, text: string) => boolean;

export function conditionTexts(c: RuleCondition, m: RuleSubject): string[] {
  switch (c.field) {
    case 'from':
      return [m.from];
    case 'to':
      return m.to;
    case 'cc':
      return m.cc;
    case 'subject':
      return [m.subject];
    case 'body':
      return [m.body ?? ''];
    case 'header':
      return [m.headers?.[(c.header ?? '').trim().toLowerCase()] ?? ''];
    default:
      return [];
  }
}

function textHolds(op: RuleOp, value: string, text: string, regex: RegexAnswers): boolean {
  switch (op) {
    case 'contains':
      return text.toLowerCase().includes(value.toLowerCase());
    case 'is':
      return text.toLowerCase() === value.toLowerCase();
    case 'startsWith':
    case 'endsWith':
      return wildcardMatch(value, text, op);
    case 'matches':
      return regex(value, text);
    default:
      return false;
  }
}

export function conditionHolds(c: RuleCondition, m: RuleSubject, regex: RegexAnswers): boolean {
  if (c.field === 'hasAttachment') return m.hasAttachments === true;
  if (c.field === 'size') {
    const limit = parseRuleSize(c.value);
    if (limit === null) return false;
    return c.op === 'gt' ? m.size > limit : c.op === 'lt' ? m.size < limit : false;
  }
  return conditionTexts(c, m).some((text) => textHolds(c.op, c.value, text, regex));
}

export function ruleHolds(rule: MailRule, m: RuleSubject, regex: RegexAnswers): boolean {
  if (rule.conditions.length === 0) return false;
  return rule.match === 'any'
    ? rule.conditions.some((c) => conditionHolds(c, m, regex))
    : rule.conditions.every((c) => conditionHolds(c, m, regex));
}

/** The actions of every holding rule in order, until one asks to stop. */
export function collectActions(rules: readonly MailRule[], m: RuleSubject, regex: RegexAnswers): RuleAction[] {
  const actions: RuleAction[] = [];
  for (const rule of rules) {
    if (!ruleHolds(rule, m, regex)) continue;
    actions.push(...rule.actions);
    if (rule.stopProcessing) break;
  }
  return actions;
}

export interface MergedActions {
  flags: string[];
  moveTo: string | null;
  skippedCopies: number;
}

/** Flags to add (each once), one move (the first move or delete), and the copies skipped on this device. */
export function mergeActions(actions: readonly RuleAction[], trashPath: string | null): MergedActions {
  const flags: string[] = [];
  let moveTo: string | null = null;
  let skippedCopies = 0;
  const addFlag = (flag: string) => {
    if (flag && !flags.includes(flag)) flags.push(flag);
  };
  for (const a of actions) {
    if (a.type === 'markRead') addFlag('\\Seen');
    else if (a.type === 'flag') addFlag('\\Flagged');
    else if (a.type === 'addKeyword') addFlag((a.value ?? '').trim());
    else if (a.type === 'copyTo') skippedCopies += 1;
    else if (moveTo === null && a.type === 'moveTo' && a.value) moveTo = a.value;
    else if (moveTo === null && a.type === 'delete' && trashPath) moveTo = trashPath;
  }
  return { flags, moveTo, skippedCopies };
}

export function needsFullMessage(rules: readonly MailRule[]): boolean {
  return rules.some((r) => r.conditions.some((c) => c.field === 'body' || c.field === 'hasAttachment'));
}

export function needsHeaders(rules: readonly MailRule[]): boolean {
  return rules.some((r) => r.conditions.some((c) => c.field === 'header'));
}

/** Lines up to the first empty one; continuations joined with one space; names lower-cased; the first wins. */
export function parseHeaderBlock(source: string): Record<string, string> {
  const end = source.search(/\r?\n\r?\n/);
  const block = end < 0 ? source : source.slice(0, end);
  const headers: Record<string, string> = {};
  let name: string | null = null;
  const seen = new Set<string>();
  for (const line of block.split(/\r?\n/)) {
    if (/^[ \t]/.test(line)) {
      if (name && !seen.has(name)) headers[name] = `${headers[name] ?? ''} ${line.trim()}`;
      continue;
    }
    if (name) seen.add(name);
    const colon = line.indexOf(':');
    if (colon <= 0) {
      name = null;
      continue;
    }
    name = line.slice(0, colon).trim().toLowerCase();
    if (!seen.has(name)) headers[name] = line.slice(colon + 1).trim();
  }
  return headers;
}
