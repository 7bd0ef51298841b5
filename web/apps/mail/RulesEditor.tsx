// "Manage mail rules": the list with its summaries, the rule form, saving,
// and in local mode running the rules now.
import { useEffect, useState } from 'react';
import { MailDialog } from './MailDialog';
import { MailRulesNotSupportedError } from './mailServerApi';
import {
  ACTION_LABELS,
  FIELD_LABELS,
  isTextField,
  moveRule,
  newRule,
  OP_LABELS,
  renumber,
  ruleSummary,
  SIZE_OPS,
  TEXT_OPS,
  validateRule,
  VALUE_ACTIONS,
  withActionType,
  withField,
  type ActionType,
  type MailRule,
  type RuleAction,
  type RuleCondition,
  type RuleField,
  type RuleOp,
} from './rules';

export const LOCAL_RULES_NOTE =
  'Rules run on this device while Mail is open (your provider has no always-on server-side filtering). Copy-to-folder isn’t available on this device.';
export const NO_SERVER_RULES =
  "Mail rules need server-side filtering, which isn't enabled on this server. (Rules run on the mail server via Sieve; ask your administrator to enable ManageSieve.)";

export interface RulesEditorProps {
  local: boolean;
  load: () => Promise<MailRule[]>;
  save: (rules: MailRule[]) => Promise<MailRule[]>;
  folders: readonly { path: string; label: string }[];
  tags: readonly { keyword: string; displayName: string }[];
  /** Local mode: applies the saved rules to the Inbox and answers with the summary. */
  runNow?: () => Promise<string>;
  /** A rule to open in the form at once ("Create rule from this message…"). */
  draft?: MailRule | null;
  onClose: () => void;
}

const FIELDS = Object.keys(FIELD_LABELS) as RuleField[];

function message(e: unknown, fallback: string): string {
  return e instanceof Error && e.message ? e.message : fallback;
}

export function RulesEditor({ local, load, save, folders, tags, runNow, draft, onClose }: RulesEditorProps) {
  const [rules, setRules] = useState<MailRule[] | null>(null);
  const [dirty, setDirty] = useState(false);
  const [editing, setEditing] = useState<MailRule | null>(null);
  const [unsupported, setUnsupported] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [status, setStatus] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let live = true;
    load()
      .then((list) => {
        if (!live) return;
        setRules(renumber([...list].sort((a, b) => a.order - b.order)));
        if (draft) setEditing(draft);
      })
      .catch((e: unknown) => {
        if (!live) return;
        if (e instanceof MailRulesNotSupportedError) setUnsupported(true);
        else setError(message(e, 'Could not load your rules.'));
        setRules([]);
      });
    return () => {
      live = false;
    };
  }, [load, draft]);

  const change = (next: MailRule[]) => {
    setRules(next);
    setDirty(true);
    setStatus(null);
  };

  function accept(rule: MailRule) {
    const problem = validateRule(rule);
    if (problem) {
      setError(problem);
      return;
    }
    setError(null);
    const list = rules ?? [];
    const exists = list.some((r) => r.id === rule.id);
    // A rule made from a message goes first; a new one goes last.
    const next = exists ? list.map((r) => (r.id === rule.id ? rule : r)) : rule.order === 1 ? [rule, ...list] : [...list, rule];
    change(renumber(next));
    setEditing(null);
  }

  async function saveAll() {
    if (!rules) return;
    setBusy(true);
    setError(null);
    try {
      setRules(await save(rules));
      setDirty(false);
    } catch (e) {
      if (e instanceof MailRulesNotSupportedError) setUnsupported(true);
      else setError(message(e, 'Could not save your rules.'));
    } finally {
      setBusy(false);
    }
  }

  async function run() {
    if (!runNow) return;
    setBusy(true);
    setStatus(null);
    try {
      setStatus(await runNow());
    } catch (e) {
      setError(message(e, 'Running the rules failed.'));
    } finally {
      setBusy(false);
    }
  }

  if (unsupported) {
    return (
      <MailDialog title="Manage mail rules" onClose={onClose} testId="mail-rules">
        <p className="ow-mail__note">{NO_SERVER_RULES}</p>
      </MailDialog>
    );
  }

  return (
    <MailDialog title="Manage mail rules" onClose={onClose} testId="mail-rules" wide>
      {local && <p className="ow-mail__note">{LOCAL_RULES_NOTE}</p>}
      {editing ? (
        <RuleForm
          rule={editing}
          local={local}
          folders={folders}
          tags={tags}
          onChange={setEditing}
          onDone={() => accept(editing)}
          onCancel={() => {
            setEditing(null);
            setError(null);
          }}
        />
      ) : rules === null ? (
        <p className="ow-mail__empty">Loading…</p>
      ) : rules.length === 0 ? (
        <p className="ow-mail__empty">No rules yet. Create one below.</p>
      ) : (
        <ul className="ow-mail__rules" aria-label="Rules">
          {rules.map((rule, index) => (
            <li key={rule.id} className="ow-mail__rule">
              <input
                type="checkbox"
                aria-label={`Enable ${rule.name || '(unnamed rule)'}`}
                checked={rule.enabled}
                onChange={(e) => change(rules.map((r) => (r.id === rule.id ? { ...r, enabled: e.target.checked } : r)))}
              />
              <div className="ow-mail__rule-text">
                <strong>{rule.name.trim() || '(unnamed rule)'}</strong>
                <span className="ow-mail__rule-summary">{ruleSummary(rule)}</span>
              </div>
              <button type="button" disabled={index === 0} onClick={() => change(moveRule(rules, index, -1))}>
                Move up
              </button>
              <button type="button" disabled={index === rules.length - 1} onClick={() => change(moveRule(rules, index, 1))}>
                Move down
              </button>
              <button type="button" onClick={() => setEditing(rule)}>
                Edit
              </button>
              <button type="button" onClick={() => change(renumber(rules.filter((r) => r.id !== rule.id)))}>
                Delete
              </button>
            </li>
          ))}
        </ul>
      )}
      {error && (
        <p className="ow-mail__error" role="alert">
          {error}
        </p>
      )}
      {status && (
        <p className="ow-mail__status" role="status">
          {status}
        </p>
      )}
      {!editing && (
        <footer className="ow-mail__compose-foot">
          <button type="button" disabled={rules === null} onClick={() => setEditing(newRule(rules ?? []))}>
            + New rule
          </button>
          <span className="ow-mail__hint">{dirty ? 'Unsaved changes' : ''}</span>
          {local && runNow && (
            <button
              type="button"
              disabled={dirty || busy}
              title={dirty ? 'Save first' : 'Apply enabled rules to the Inbox now'}
              onClick={() => void run()}
            >
              Run rules now
            </button>
          )}
          <button type="button" className="ow-mail__primary" disabled={!dirty || busy} onClick={() => void saveAll()}>
            Save
          </button>
        </footer>
      )}
    </MailDialog>
  );
}

function RuleForm({
  rule,
  local,
  folders,
  tags,
  onChange,
  onDone,
  onCancel,
}: {
  rule: MailRule;
  local: boolean;
  folders: readonly { path: string; label: string }[];
  tags: readonly { keyword: string; displayName: string }[];
  onChange: (rule: MailRule) => void;
  onDone: () => void;
  onCancel: () => void;
}) {
  const setCondition = (i: number, c: RuleCondition) => onChange({ ...rule, conditions: rule.conditions.map((x, j) => (j === i ? c : x)) });
  const setAction = (i: number, a: RuleAction) => onChange({ ...rule, actions: rule.actions.map((x, j) => (j === i ? a : x)) });
  const actionTypes = (Object.keys(ACTION_LABELS) as ActionType[]).filter((t) => !(local && t === 'copyTo'));
  return (
    <div className="ow-mail__rule-form" data-testid="mail-rule-form">
      <label className="ow-mail__field">
        <span>Name</span>
        <input className="ow-mail__input" aria-label="Rule name" value={rule.name} onChange={(e) => onChange({ ...rule, name: e.target.value })} />
      </label>
      <label className="ow-mail__field">
        <span>Match</span>
        <select aria-label="Match" value={rule.match} onChange={(e) => onChange({ ...rule, match: e.target.value as 'all' | 'any' })}>
          <option value="all">all conditions</option>
          <option value="any">any condition</option>
        </select>
      </label>
      <fieldset className="ow-mail__fieldset">
        <legend>Conditions</legend>
        {rule.conditions.map((c, i) => (
          <div key={i} className="ow-mail__rule-line" data-testid="mail-rule-condition">
            <select aria-label="Field" value={c.field} onChange={(e) => setCondition(i, withField(c, e.target.value as RuleField))}>
              {FIELDS.map((f) => (
                <option key={f} value={f}>
                  {FIELD_LABELS[f]}
                </option>
              ))}
            </select>
            {c.field === 'header' && (
              <input
                className="ow-mail__input"
                aria-label="Header name"
                placeholder="Header name"
                value={c.header ?? ''}
                onChange={(e) => setCondition(i, { ...c, header: e.target.value })}
              />
            )}
            {c.field !== 'hasAttachment' && (
              <select aria-label="Operator" value={c.op} onChange={(e) => setCondition(i, { ...c, op: e.target.value as RuleOp })}>
                {(isTextField(c.field) ? TEXT_OPS : SIZE_OPS).map((op) => (
                  <option key={op} value={op}>
                    {OP_LABELS[op]}
                  </option>
                ))}
              </select>
            )}
            {c.field !== 'hasAttachment' && (
              <input
                className="ow-mail__input"
                aria-label="Value"
                placeholder={c.field === 'size' ? '5M' : ''}
                value={c.value}
                onChange={(e) => setCondition(i, { ...c, value: e.target.value })}
              />
            )}
            <button
              type="button"
              aria-label="Remove condition"
              onClick={() => onChange({ ...rule, conditions: rule.conditions.filter((_, j) => j !== i) })}
            >
              ✕
            </button>
          </div>
        ))}
        <button
          type="button"
          className="ow-mail__link"
          onClick={() => onChange({ ...rule, conditions: [...rule.conditions, { field: 'from', op: 'contains', value: '' }] })}
        >
          + Add condition
        </button>
      </fieldset>
      <fieldset className="ow-mail__fieldset">
        <legend>Actions</legend>
        {rule.actions.map((a, i) => (
          <div key={i} className="ow-mail__rule-line" data-testid="mail-rule-action">
            <select aria-label="Action" value={a.type} onChange={(e) => setAction(i, withActionType(a, e.target.value as ActionType))}>
              {actionTypes.map((t) => (
                <option key={t} value={t}>
                  {ACTION_LABELS[t]}
                </option>
              ))}
            </select>
            {VALUE_ACTIONS.has(a.type) &&
              (a.type === 'addKeyword' ? (
                <>
                  <input
                    className="ow-mail__input"
                    aria-label="Tag"
                    list="ow-mail-rule-tags"
                    value={a.value ?? ''}
                    onChange={(e) => setAction(i, { ...a, value: e.target.value.replace(/\s/g, '') })}
                  />
                  <datalist id="ow-mail-rule-tags">
                    {tags.map((t) => (
                      <option key={t.keyword} value={t.keyword}>
                        {t.displayName}
                      </option>
                    ))}
                  </datalist>
                </>
              ) : (
                <select aria-label="Folder" value={a.value ?? ''} onChange={(e) => setAction(i, { ...a, value: e.target.value })}>
                  <option value="">Choose a folder…</option>
                  {folders.map((f) => (
                    <option key={f.path} value={f.path}>
                      {f.label}
                    </option>
                  ))}
                </select>
              ))}
            <button type="button" aria-label="Remove action" onClick={() => onChange({ ...rule, actions: rule.actions.filter((_, j) => j !== i) })}>
              ✕
            </button>
          </div>
        ))}
        <button
          type="button"
          className="ow-mail__link"
          onClick={() => onChange({ ...rule, actions: [...rule.actions, { type: 'moveTo', value: '' }] })}
        >
          + Add action
        </button>
      </fieldset>
      <label className="ow-mail__check">
        <input type="checkbox" checked={rule.stopProcessing === true} onChange={(e) => onChange({ ...rule, stopProcessing: e.target.checked })} />
        Stop processing more rules
      </label>
      <p className="ow-mail__rule-summary">{ruleSummary(rule)}</p>
      <footer className="ow-mail__compose-foot">
        <span className="ow-mail__hint" />
        <button type="button" onClick={onCancel}>
          Cancel
        </button>
        <button type="button" className="ow-mail__primary" onClick={onDone}>
          Done
        </button>
      </footer>
    </div>
  );
}
