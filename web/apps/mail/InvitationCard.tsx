// The card of a calendar invitation: what it is, and answering it into one
// of the user's own calendars.
import { useEffect, useState } from 'react';
import { announceCalendarChanged, deleteEvent, importIcs, listCalendars, type CalendarInfo } from '../../shell/calendar';
import {
  ACTION_LABELS,
  actionResult,
  defaultCalendar,
  invitationTitle,
  inviteActions,
  inviteTime,
  NO_WRITABLE,
  PARTSTAT,
  writableCalendars,
  type Imip,
  type InviteAction,
} from './invitation';

export function InvitationCard({ imip, ownEmail }: { imip: Imip; ownEmail: string | null }) {
  const [calendars, setCalendars] = useState<CalendarInfo[] | null>(null);
  const [chosen, setChosen] = useState('');
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    listCalendars()
      .then((all) => {
        if (!live) return;
        const writable = writableCalendars(all);
        setCalendars(writable);
        setChosen(defaultCalendar(writable)?.id ?? '');
      })
      .catch(() => live && setCalendars([]));
    return () => {
      live = false;
    };
  }, []);

  async function act(action: InviteAction) {
    setBusy(true);
    setError(null);
    try {
      if (action === 'remove') {
        await Promise.all((calendars ?? []).map((c) => deleteEvent(c.id, imip.uid).catch(() => undefined)));
        setResult(actionResult(action, ''));
      } else {
        const partstat = PARTSTAT[action];
        const answer = await importIcs(chosen, imip.ics, partstat && ownEmail ? { partstat, userEmail: ownEmail } : {});
        setResult(actionResult(action, answer.status));
      }
      announceCalendarChanged();
    } catch (e) {
      setError(e instanceof Error && e.message ? e.message : 'The calendar could not be updated.');
    } finally {
      setBusy(false);
    }
  }

  const actions = inviteActions(imip.method);
  return (
    <section className="ow-mail__invite" aria-label={invitationTitle(imip.method)} data-testid="mail-invite">
      <h3>{invitationTitle(imip.method)}</h3>
      <p className="ow-mail__invite-summary">{imip.summary}</p>
      <dl className="ow-mail__headers">
        {imip.dtstart && (
          <>
            <dt>Starts: </dt>
            <dd>{inviteTime(imip.dtstart)}</dd>
          </>
        )}
        {imip.dtend && (
          <>
            <dt>Ends: </dt>
            <dd>{inviteTime(imip.dtend)}</dd>
          </>
        )}
        {imip.location && (
          <>
            <dt>Location: </dt>
            <dd>{imip.location}</dd>
          </>
        )}
        {imip.organizer && (
          <>
            <dt>Organizer: </dt>
            <dd>{imip.organizer.name ? `${imip.organizer.name} <${imip.organizer.email}>` : imip.organizer.email}</dd>
          </>
        )}
      </dl>
      {actions.length > 0 &&
        (result ? (
          <p className="ow-mail__sent" role="status">
            {result}
          </p>
        ) : calendars === null ? (
          <p className="ow-mail__note">Loading calendars…</p>
        ) : calendars.length === 0 ? (
          <p className="ow-mail__note">{NO_WRITABLE}</p>
        ) : (
          <div className="ow-mail__actions">
            {calendars.length > 1 && actions[0] !== 'remove' && (
              <select aria-label="Calendar" value={chosen} onChange={(e) => setChosen(e.target.value)}>
                {calendars.map((c) => (
                  <option key={c.id} value={c.id}>
                    {c.name}
                  </option>
                ))}
              </select>
            )}
            {actions.map((action) => (
              <button key={action} type="button" disabled={busy} onClick={() => void act(action)}>
                {ACTION_LABELS[action]}
              </button>
            ))}
          </div>
        ))}
      {error && (
        <p className="ow-mail__error" role="alert">
          {error}
        </p>
      )}
    </section>
  );
}
