// The event editor: a dialog over the calendar that creates, edits or shows
// one event, and asks which occurrences a change of a series applies to.
import { useEffect, useRef, useState } from 'react';
import {
  describeRecurrence,
  freeBusy,
  type CalendarEvent,
  type CalendarInfo,
  type EventAttendee,
  type RecurrenceEnd,
  type RecurrenceSpec,
  type Weekday,
} from '../../shell/calendar';
import { isLocalMode } from '../../shell/bridge';
import { searchDirectory } from '../../shell/contacts/directory';
import { callRoomName, EMAIL_PATTERN, isoDate, localDate } from './calendarViews';
import { ConfirmDialog, Dialog } from '../../shell/ui/Dialog';
import { FilePicker } from '../../shell/widgets/filePicker';
import { ATTACHMENT_EXTENSIONS, formToEvent, withAllDay, withAttachment, withStart, type EditorForm, type Scope } from './editorModel';

const WEEKDAYS: Weekday[] = ['MO', 'TU', 'WE', 'TH', 'FR', 'SA', 'SU'];
const WEEKDAY_LONG = ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday'];
const UNITS = { daily: 'day(s)', weekly: 'week(s)', monthly: 'month(s)', yearly: 'year(s)' } as const;
const RESPONSES: Record<string, string> = {
  accepted: 'Accepted',
  declined: 'Declined',
  tentative: 'Tentative',
  delegated: 'Delegated',
  'needs-action': 'Awaiting response',
};

export interface EditorProps {
  form: EditorForm;
  calendars: readonly CalendarInfo[];
  onSave(event: CalendarEvent, scope?: Scope): Promise<void>;
  onDelete(scope?: Scope): Promise<void>;
  onClose(): void;
  onJoinCall(room: string): void;
  /** Makes a calendar when the user has none to write to. */
  onCreateCalendar?(name: string): Promise<CalendarInfo>;
}

/** In place of an empty calendar list: a name and a button that makes the calendar. */
function NewCalendarField({ onCreate, onCreated }: { onCreate(name: string): Promise<CalendarInfo>; onCreated(c: CalendarInfo): void }) {
  const [name, setName] = useState('Personal');
  const [state, setState] = useState<{ busy: boolean; error: string | null }>({ busy: false, error: null });
  const create = async () => {
    setState({ busy: true, error: null });
    try {
      onCreated(await onCreate(name.trim() || 'Personal'));
      setState({ busy: false, error: null });
    } catch (e) {
      setState({ busy: false, error: e instanceof Error && e.message ? e.message : 'Failed to create the calendar.' });
    }
  };
  return (
    <div className="ow-cal-editor__new-calendar">
      <p className="ow-cal-editor__notice">You have no calendar to write to yet.</p>
      <input aria-label="New calendar name" value={name} onChange={(e) => setName(e.target.value)} />
      <button type="button" disabled={state.busy} onClick={() => void create()}>
        {state.busy ? 'Creating…' : 'Create calendar'}
      </button>
      {state.error && <p className="ow-cal-editor__error">{state.error}</p>}
    </div>
  );
}

const clamp = (n: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, Math.floor(n) || lo));

function startWeekday(date: string): Weekday {
  return WEEKDAYS[(localDate(date).getDay() + 6) % 7]!;
}

function RecurrenceFields({ spec, startDate, onChange }: { spec: RecurrenceSpec; startDate: string; onChange(s: RecurrenceSpec): void }) {
  const [customText, setCustomText] = useState(spec.kind === 'custom' ? spec.rrule : 'FREQ=WEEKLY');
  const endsAt: RecurrenceEnd = spec.kind !== 'none' && spec.kind !== 'custom' ? spec.endsAt : { kind: 'never' };
  const interval = spec.kind !== 'none' && spec.kind !== 'custom' ? spec.interval : 1;
  const choose = (kind: string) => {
    if (kind === 'none') onChange({ kind: 'none' });
    else if (kind === 'custom') onChange({ kind: 'custom', rrule: customText || 'FREQ=WEEKLY' });
    else if (kind === 'weekly') onChange({ kind: 'weekly', interval, endsAt, weekdays: [startWeekday(startDate)] });
    else onChange({ kind: kind as 'daily' | 'monthly' | 'yearly', interval, endsAt });
  };
  const setEnd = (end: RecurrenceEnd) => spec.kind !== 'none' && spec.kind !== 'custom' && onChange({ ...spec, endsAt: end });
  const missingStartDay = spec.kind === 'weekly' && spec.weekdays.length > 0 && !spec.weekdays.includes(startWeekday(startDate));
  return (
    <div className="ow-cal-editor__group">
      <select aria-label="Repeats" value={spec.kind} onChange={(e) => choose(e.target.value)}>
        <option value="none">Never</option>
        <option value="daily">Daily</option>
        <option value="weekly">Weekly</option>
        <option value="monthly">Monthly</option>
        <option value="yearly">Yearly</option>
        <option value="custom">Custom (RRULE)</option>
      </select>
      {spec.kind !== 'none' && spec.kind !== 'custom' && (
        <>
          <label className="ow-cal-editor__inline">
            Every
            <input
              type="number"
              min={1}
              max={99}
              value={spec.interval}
              onChange={(e) => onChange({ ...spec, interval: clamp(Number(e.target.value), 1, 99) })}
            />
            {UNITS[spec.kind]}
          </label>
          {spec.kind === 'weekly' && (
            <div className="ow-cal-editor__weekdays" role="group" aria-label="Weekdays">
              {WEEKDAYS.map((d, i) => (
                <button
                  key={d}
                  type="button"
                  aria-pressed={spec.weekdays.includes(d)}
                  title={WEEKDAY_LONG[i]}
                  onClick={() =>
                    onChange({ ...spec, weekdays: spec.weekdays.includes(d) ? spec.weekdays.filter((x) => x !== d) : WEEKDAYS.filter((x) => x === d || spec.weekdays.includes(x)) })
                  }
                >
                  {WEEKDAY_LONG[i]!.slice(0, 2)}
                </button>
              ))}
            </div>
          )}
          {missingStartDay && (
            <p className="ow-cal-editor__hint">
              Your event starts on {WEEKDAY_LONG[WEEKDAYS.indexOf(startWeekday(startDate))]} — selected weekdays don't include it, so the first occurrence will fall on the
              next matching weekday after the start date.
            </p>
          )}
          <label className="ow-cal-editor__inline">
            Ends
            <select
              aria-label="Ends"
              value={endsAt.kind}
              onChange={(e) =>
                setEnd(e.target.value === 'on' ? { kind: 'on', date: isoDate(new Date()) } : e.target.value === 'after' ? { kind: 'after', count: 10 } : { kind: 'never' })
              }
            >
              <option value="never">Never</option>
              <option value="on">On date</option>
              <option value="after">After…</option>
            </select>
            {endsAt.kind === 'on' && <input type="date" aria-label="End date" value={endsAt.date} onChange={(e) => setEnd({ kind: 'on', date: e.target.value })} />}
            {endsAt.kind === 'after' && (
              <>
                <input
                  type="number"
                  aria-label="Occurrences"
                  min={1}
                  max={999}
                  value={endsAt.count}
                  onChange={(e) => setEnd({ kind: 'after', count: clamp(Number(e.target.value), 1, 999) })}
                />
                occurrences
              </>
            )}
          </label>
        </>
      )}
      {spec.kind === 'custom' && (
        <input
          aria-label="Rule"
          placeholder="FREQ=WEEKLY;BYDAY=MO,WE,FR"
          value={spec.rrule}
          onChange={(e) => {
            setCustomText(e.target.value);
            onChange({ kind: 'custom', rrule: e.target.value });
          }}
        />
      )}
      <p className="ow-cal-editor__hint" data-testid="recurrence-description">
        {describeRecurrence(spec)}
      </p>
    </div>
  );
}

interface Suggestion {
  email: string;
  name?: string;
}

async function findPeople(q: string): Promise<Suggestion[]> {
  const found = await searchDirectory(q, 8, 'Lookup failed');
  return found.map((p) => ({ email: p.email, ...(p.formattedName ? { name: p.formattedName } : {}) }));
}

type Busy = 'pending' | 'free' | 'busy' | 'unknown';

function AttendeeFields({ form, set }: { form: EditorForm; set(next: Partial<EditorForm>): void }) {
  const [text, setText] = useState('');
  const [suggestions, setSuggestions] = useState<Suggestion[]>([]);
  const [highlight, setHighlight] = useState(0);
  const [lookupError, setLookupError] = useState<string | null>(null);
  const [busy, setBusy] = useState<Record<string, { state: Busy; hint?: string }>>({});
  const present = new Set(form.attendees.map((a) => a.email.toLowerCase()));
  // The people directory and everyone's availability live on the workspace
  // server: without one joined, nothing is asked and the field says so.
  const [joined] = useState(() => !isLocalMode());

  useEffect(() => {
    const q = text.trim();
    if (!q || !joined) {
      setSuggestions([]);
      return;
    }
    let live = true;
    const timer = setTimeout(() => {
      findPeople(q).then(
        (list) => live && (setSuggestions(list.filter((s) => !present.has(s.email.toLowerCase()))), setLookupError(null), setHighlight(0)),
        (e: unknown) => live && (setSuggestions([]), setLookupError(e instanceof Error && e.message ? e.message : 'Lookup failed')),
      );
    }, 200);
    return () => {
      live = false;
      clearTimeout(timer);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [text]);

  const emails = form.attendees.map((a) => a.email).join('\n');
  useEffect(() => {
    const range = form.allDay
      ? { start: `${form.startDate}T00:00:00Z`, end: `${form.endDate || form.startDate}T23:59:59Z` }
      : (() => {
          const s = localDate(form.startDate, form.startTime);
          const e = localDate(form.endDate, form.endTime);
          return e > s ? { start: s.toISOString(), end: e.toISOString() } : null;
        })();
    if (!range || !emails || !joined) return;
    const list = emails.split('\n');
    setBusy(Object.fromEntries(list.map((e) => [e, { state: 'pending' as Busy }])));
    let live = true;
    const timer = setTimeout(() => {
      freeBusy(list, range).then(
        (answer) => {
          if (!live) return;
          const out: Record<string, { state: Busy; hint?: string }> = {};
          for (const email of list) {
            const intervals = answer.find((a) => a.email.toLowerCase() === email.toLowerCase())?.intervals ?? [];
            out[email] = intervals.length
              ? { state: 'busy', hint: `Busy ${intervals[0]!.start} → ${intervals[0]!.end}${intervals.length > 1 ? ` (+${intervals.length - 1} more)` : ''}` }
              : { state: 'free', hint: 'No conflicts in the proposed slot' };
          }
          setBusy(out);
        },
        () => live && setBusy(Object.fromEntries(list.map((e) => [e, { state: 'unknown' as Busy, hint: 'lookup failed' }]))),
      );
    }, 350);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [emails, form.allDay, form.startDate, form.startTime, form.endDate, form.endTime, joined]);

  const add = (s: Suggestion) => {
    if (!present.has(s.email.toLowerCase())) {
      set({ attendees: [...form.attendees, { email: s.email, ...(s.name ? { name: s.name } : {}), role: 'required', partstat: 'needs-action', rsvp: true }] });
    }
    setText('');
    setSuggestions([]);
  };
  const typed = text.trim();
  const offerTyped = EMAIL_PATTERN.test(typed) && suggestions.length === 0 && !present.has(typed.toLowerCase());
  return (
    <div className="ow-cal-editor__group">
      <ul className="ow-cal-editor__attendees">
        {form.attendees.map((a, i) => {
          const b = busy[a.email];
          return (
            <li key={a.email}>
              <span className={`ow-cal-editor__response ow-cal-editor__response--${a.partstat ?? 'needs-action'}`} title={RESPONSES[a.partstat ?? 'needs-action']} />
              <span className="ow-cal-editor__who">
                {a.name ? `${a.name} ` : ''}
                <span className="ow-muted">{a.email}</span>
              </span>
              {b && b.state !== 'unknown' && (
                <span className={`ow-cal-editor__busy ow-cal-editor__busy--${b.state}`} title={b.state === 'pending' ? 'Checking availability' : b.hint}>
                  {b.state === 'pending' ? '…' : b.state}
                </span>
              )}
              <select
                aria-label={`Role of ${a.email}`}
                value={a.role ?? 'required'}
                onChange={(e) =>
                  set({ attendees: form.attendees.map((x, j) => (j === i ? { ...x, role: e.target.value as EventAttendee['role'] & string } : x)) })
                }
              >
                <option value="required">Required</option>
                <option value="optional">Optional</option>
                <option value="chair">Chair</option>
              </select>
              <button type="button" aria-label={`Remove ${a.email}`} onClick={() => set({ attendees: form.attendees.filter((_, j) => j !== i) })}>
                ×
              </button>
            </li>
          );
        })}
      </ul>
      <input
        aria-label="Add attendee"
        placeholder={joined ? 'Add people by name or address' : 'Add people by address'}
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'ArrowDown') {
            e.preventDefault();
            setHighlight((h) => Math.min(suggestions.length - 1, h + 1));
          } else if (e.key === 'ArrowUp') {
            e.preventDefault();
            setHighlight((h) => Math.max(0, h - 1));
          } else if (e.key === 'Enter') {
            e.preventDefault();
            const s = suggestions[highlight];
            if (s) add(s);
            else if (EMAIL_PATTERN.test(typed)) add({ email: typed });
          } else if (e.key === 'Backspace' && !text && form.attendees.length) {
            set({ attendees: form.attendees.slice(0, -1) });
          } else if (e.key === 'Escape' && suggestions.length) {
            e.stopPropagation();
            setSuggestions([]);
          }
        }}
      />
      {lookupError && <p className="ow-cal-editor__error">{lookupError}</p>}
      {!joined && (
        <p className="ow-cal-editor__hint" data-testid="attendee-server-note">
          Finding people by name and checking their availability need the workspace server.
        </p>
      )}
      {(suggestions.length > 0 || offerTyped) && (
        <ul className="ow-cal-editor__suggestions" role="listbox">
          {suggestions.map((s, i) => (
            <li key={s.email} role="option" aria-selected={i === highlight} onMouseDown={(e) => (e.preventDefault(), add(s))}>
              {s.name ? `${s.name} ` : ''}
              <span className="ow-muted">{s.email}</span>
            </li>
          ))}
          {offerTyped && (
            <li role="option" aria-selected onMouseDown={(e) => (e.preventDefault(), add({ email: typed }))}>
              Add {typed} <span className="ow-muted">Not in your address book</span>
            </li>
          )}
        </ul>
      )}
    </div>
  );
}

function ScopeDialog({ title, onPick, onCancel }: { title: string; onPick(scope: Scope): void; onCancel(): void }) {
  return (
    <Dialog
      title={title}
      onClose={onCancel}
      buttons={
        <>
          <button type="button" onClick={() => onPick('instance')}>
            This event only
          </button>
          <button type="button" title="Split the series at this occurrence — keeps earlier ones, creates a new series with your edits from here" onClick={() => onPick('this-and-following')}>
            This and following
          </button>
          <button type="button" onClick={() => onPick('series')}>
            All events
          </button>
          <button type="button" onClick={onCancel}>
            Cancel
          </button>
        </>
      }
    />
  );
}

export function EventEditor({ form: initial, calendars, onSave, onDelete, onClose, onJoinCall, onCreateCalendar }: EditorProps) {
  const [form, setForm] = useState(initial);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [ask, setAsk] = useState<null | 'save' | 'delete' | 'confirm-delete'>(null);
  const [picking, setPicking] = useState(false);
  const titleRef = useRef<HTMLInputElement>(null);
  const set = (next: Partial<EditorForm>) => setForm((f) => ({ ...f, ...next }));
  const original = form.original;
  const calendar = calendars.find((c) => c.id === (original?.calendarId ?? form.calendarId));
  const readOnly = !!original && !!calendar?.readOnly;
  const occurrence = !!original?.recurrenceId;
  useEffect(() => titleRef.current?.focus(), []);
  // The calendars may arrive after the editor opened (a hand-over read at start): the calendar still unchosen takes the default.
  useEffect(() => {
    if (initial.calendarId) setForm((f) => (f.calendarId ? f : { ...f, calendarId: initial.calendarId }));
  }, [initial.calendarId]);

  const save = async (scope?: Scope) => {
    const event = formToEvent(form);
    if (typeof event === 'string') return setError(event);
    if (occurrence && !scope) return setAsk('save');
    setAsk(null);
    setSaving(true);
    try {
      await onSave(event, scope);
    } catch (e) {
      setError(e instanceof Error && e.message ? e.message : 'Failed to save.');
      setSaving(false);
    }
  };
  const remove = async (scope?: Scope) => {
    setAsk(null);
    try {
      await onDelete(scope);
    } catch (e) {
      setError(e instanceof Error && e.message ? e.message : 'Failed to delete.');
    }
  };
  const heading = readOnly ? 'Event' : original ? 'Edit event' : 'New event';
  const actions = (
    <>
      {original && (
        <button type="button" onClick={() => onJoinCall(callRoomName(original.uid))}>
          📞 Join call
        </button>
      )}
      {original && !readOnly && (
        <button type="button" className="ow-cal-editor__danger" onClick={() => setAsk(occurrence ? 'delete' : 'confirm-delete')}>
          Delete
        </button>
      )}
      <span className="ow-cal-editor__spacer" />
      <button type="button" onClick={onClose}>
        {readOnly ? 'Close' : 'Cancel'}
      </button>
      {!readOnly && (
        <button type="submit" className="ow-cal-editor__primary" disabled={saving}>
          {saving ? 'Saving…' : original ? 'Save' : 'Create'}
        </button>
      )}
    </>
  );
  return (
    <>
      <Dialog
        title={heading}
        onClose={onClose}
        escapeDisabled={picking}
        onSubmit={() => {
          if (!readOnly) void save();
        }}
        className="ow-cal-editor"
        bodyClassName="ow-cal-editor__body"
        testId="event-editor"
        initialFocus="fieldset input"
        buttons={actions}
      >
        {readOnly && <p className="ow-cal-editor__notice">Read-only — events from subscribed calendars can't be edited here. Manage the subscription from the sidebar.</p>}
        {occurrence && !readOnly && (
          <p className="ow-cal-editor__notice">
            Recurring event — this is one occurrence of a series. When you click Save or Delete you'll be asked whether the change applies to just this date or to all
            events. Recurrence-pattern edits only take effect when applied to all events.
          </p>
        )}
        <fieldset disabled={readOnly || saving}>
          <label>
            Title
            <input ref={titleRef} value={form.title} onChange={(e) => set({ title: e.target.value })} />
          </label>
          {!original && onCreateCalendar && !calendars.some((c) => !c.readOnly) && (
            <NewCalendarField onCreate={onCreateCalendar} onCreated={(c) => set({ calendarId: c.id })} />
          )}
          <label>
            Calendar
            <select value={form.calendarId} onChange={(e) => set({ calendarId: e.target.value })} disabled={!!original}>
              {calendars.map((c) => (
                <option key={c.id} value={c.id} disabled={c.readOnly}>
                  {c.name}
                  {c.readOnly ? ' (read-only)' : ''}
                </option>
              ))}
            </select>
          </label>
          <label className="ow-cal-editor__inline">
            <input type="checkbox" checked={form.allDay} onChange={(e) => setForm((f) => withAllDay(f, e.target.checked))} />
            All day
          </label>
          <div className="ow-cal-editor__inline">
            <label>
              Start
              <input type="date" value={form.startDate} onChange={(e) => setForm((f) => withStart(f, e.target.value, f.startTime))} />
            </label>
            {!form.allDay && <input type="time" aria-label="Start time" value={form.startTime} onChange={(e) => setForm((f) => withStart(f, f.startDate, e.target.value))} />}
          </div>
          <div className="ow-cal-editor__inline">
            <label>
              End
              <input type="date" value={form.endDate} onChange={(e) => set({ endDate: e.target.value })} />
            </label>
            {!form.allDay && <input type="time" aria-label="End time" value={form.endTime} onChange={(e) => set({ endTime: e.target.value })} />}
          </div>
          <div className="ow-cal-editor__field">
            <span>Repeats</span>
            <RecurrenceFields spec={form.recurrence} startDate={form.startDate} onChange={(recurrence) => set({ recurrence })} />
          </div>
          <div className="ow-cal-editor__field">
            <span>Reminders</span>
            <div className="ow-cal-editor__group">
              {form.reminders.map((r, i) => (
                <div key={i} className="ow-cal-editor__inline">
                  <input
                    type="number"
                    aria-label="Minutes before"
                    min={0}
                    max={10080}
                    value={r.minutes}
                    onChange={(e) => set({ reminders: form.reminders.map((x, j) => (j === i ? { ...x, minutes: clamp(Number(e.target.value), 0, 10080) } : x)) })}
                  />
                  minutes before
                  <select
                    aria-label="Reminder kind"
                    value={r.action}
                    onChange={(e) => set({ reminders: form.reminders.map((x, j) => (j === i ? { ...x, action: e.target.value as 'display' | 'email' } : x)) })}
                  >
                    <option value="display">Notification</option>
                    <option value="email">Email</option>
                  </select>
                  <button type="button" aria-label="Remove reminder" onClick={() => set({ reminders: form.reminders.filter((_, j) => j !== i) })}>
                    ×
                  </button>
                </div>
              ))}
              <button type="button" onClick={() => set({ reminders: [...form.reminders, { minutes: 15, action: 'display' }] })}>
                Add reminder
              </button>
            </div>
          </div>
          <div className="ow-cal-editor__field">
            <span>Attendees</span>
            <AttendeeFields form={form} set={set} />
          </div>
          <div className="ow-cal-editor__field">
            <span>Attachments</span>
            <div className="ow-cal-editor__group">
              {form.attachments.length === 0 ? (
                <span className="ow-muted">None</span>
              ) : (
                <ul className="ow-cal-editor__attachments">
                  {form.attachments.map((a) => (
                    <li key={a.url}>
                      <span title={a.url}>{a.filename || a.url}</span>
                      <button type="button" aria-label={`Remove ${a.filename || a.url}`} onClick={() => set({ attachments: form.attachments.filter((x) => x.url !== a.url) })}>
                        ×
                      </button>
                    </li>
                  ))}
                </ul>
              )}
              <button type="button" onClick={() => setPicking(true)}>
                Attach file…
              </button>
            </div>
          </div>
          <label>
            Location
            <input value={form.location} onChange={(e) => set({ location: e.target.value })} />
          </label>
          <label>
            Notes
            <textarea rows={3} value={form.notes} onChange={(e) => set({ notes: e.target.value })} />
          </label>
        </fieldset>
        {error && (
          <p className="ow-cal-editor__error" role="alert">
            {error}
          </p>
        )}
      </Dialog>
      {ask === 'save' && <ScopeDialog title="Save changes to:" onPick={(s) => void save(s)} onCancel={() => setAsk(null)} />}
      {ask === 'delete' && <ScopeDialog title="Delete recurring event:" onPick={(s) => void remove(s)} onCancel={() => setAsk(null)} />}
      {ask === 'confirm-delete' && (
        <ConfirmDialog title="Delete" text={`Delete "${original?.summary}"?`} confirm="Delete" danger onConfirm={() => void remove()} onClose={() => setAsk(null)} />
      )}
      {picking && (
        <FilePicker
          mode="open"
          stateKey="calendar-attach"
          title="Attach a Razadozaz file"
          extensions={ATTACHMENT_EXTENSIONS}
          onCancel={() => setPicking(false)}
          onConfirm={(path) => {
            setPicking(false);
            setForm((f) => ({ ...f, attachments: withAttachment(f.attachments, path) }));
          }}
        />
      )}
    </>
  );
}
