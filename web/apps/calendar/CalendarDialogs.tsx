// The Calendar's small dialogs: adding a subscription, and choosing the
// calendar a handed-over file is imported into.
import { useState, type ReactNode } from 'react';
import { addSubscription, type CalendarInfo } from '../../shell/calendar';
import { plainName } from '../../shell/paths';
import { Dialog } from '../../shell/ui/Dialog';
import { message } from './calendarStore';

/** A small dialog's buttons: Cancel, then its own action on the right. */
function CancelAnd({ onClose, children }: { onClose(): void; children: ReactNode }) {
  return (
    <>
      <span className="ow-cal-editor__spacer" />
      <button type="button" onClick={onClose}>
        Cancel
      </button>
      {children}
    </>
  );
}

export function SubscriptionDialog({ onAdded, onClose }: { onAdded(): void; onClose(): void }) {
  const [name, setName] = useState('');
  const [url, setUrl] = useState('');
  const [color, setColor] = useState('#888888');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const submit = async () => {
    if (!name.trim()) return setError('Name is required.');
    if (!url.trim()) return setError('Feed URL is required.');
    if (!/^(https?|webcals?):\/\//i.test(url.trim())) return setError('Feed URL must start with http://, https://, webcal://, or webcals://');
    setBusy(true);
    try {
      await addSubscription({ name: name.trim(), feedUrl: url.trim(), color });
      onAdded();
    } catch (e) {
      setError(message(e, 'Failed to add subscription.'));
      setBusy(false);
    }
  };
  return (
    <Dialog
      title="Add a subscription"
      onClose={onClose}
      onSubmit={() => void submit()}
      className="ow-cal-editor ow-cal-editor--small"
      bodyClassName="ow-cal-editor__body"
      buttons={
        <CancelAnd onClose={onClose}>
          <button type="submit" className="ow-cal-editor__primary" disabled={busy}>
            {busy ? 'Adding…' : 'Add subscription'}
          </button>
        </CancelAnd>
      }
    >
      <label>
        Name
        <input value={name} onChange={(e) => setName(e.target.value)} />
      </label>
      <label>
        Feed URL
        <input value={url} onChange={(e) => setUrl(e.target.value)} />
      </label>
      <label>
        Colour
        <input type="color" value={color} onChange={(e) => setColor(e.target.value)} />
      </label>
      {error && <p className="ow-cal-editor__error">{error}</p>}
    </Dialog>
  );
}

export function ImportDialog({ filename, calendars, onImport, onClose }: { filename: string; calendars: CalendarInfo[]; onImport(id: string): Promise<void>; onClose(): void }) {
  const [choice, setChoice] = useState(() => (calendars.find((c) => /personal|primary/i.test(c.name)) ?? calendars[0])?.id ?? '');
  const [busy, setBusy] = useState(false);
  return (
    <Dialog
      title={`Importing ${plainName(filename)}`}
      onClose={onClose}
      className="ow-cal-editor ow-cal-editor--small"
      bodyClassName="ow-cal-editor__body"
      buttons={
        <CancelAnd onClose={onClose}>
          <button type="button" className="ow-cal-editor__primary" disabled={busy} onClick={() => (setBusy(true), void onImport(choice).finally(onClose))}>
            {busy ? 'Importing…' : 'Import'}
          </button>
        </CancelAnd>
      }
    >
      <label>
        Calendar
        <select value={choice} onChange={(e) => setChoice(e.target.value)}>
          {calendars.map((c) => (
            <option key={c.id} value={c.id}>
              {c.name}
            </option>
          ))}
        </select>
      </label>
    </Dialog>
  );
}
