// "Away / vacation auto-reply" (server mode): replies inside and outside the
// organisation, and how often one person is answered.
import { useEffect, useState } from 'react';
import { MailDialog } from './MailDialog';
import { canSaveVacation, clampDays, MailVacationNotSupportedError, type Vacation, type VacationPart } from './mailServerApi';

export const NO_SERVER_AWAY =
  'Automatic replies aren’t available on this server. If your mail provider has its own vacation/away setting, use that instead.';

const SECTIONS = [
  ['internal', 'Reply to people inside my organisation', 'Sent to colleagues whose address is on your own mail domain.'],
  ['external', 'Reply to people outside my organisation', 'Sent to everyone else (customers, partners, the public).'],
] as const;

export function AwayDialog({
  load,
  save,
  onSaved,
  onClose,
}: {
  load: () => Promise<Vacation>;
  save: (v: Vacation) => Promise<Vacation>;
  onSaved: (v: Vacation) => void;
  onClose: () => void;
}) {
  const [value, setValue] = useState<Vacation | null>(null);
  const [days, setDays] = useState('7');
  const [state, setState] = useState<'loading' | 'ready' | 'unsupported' | 'failed'>('loading');
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    let live = true;
    load()
      .then((v) => {
        if (!live) return;
        setValue(v);
        setDays(String(v.days));
        setState('ready');
      })
      .catch((e: unknown) => {
        if (live) setState(e instanceof MailVacationNotSupportedError ? 'unsupported' : 'failed');
      });
    return () => {
      live = false;
    };
  }, [load]);

  const setPart = (key: 'internal' | 'external', patch: Partial<VacationPart>) =>
    setValue((v) => (v ? { ...v, [key]: { ...v[key], ...patch } } : v));

  async function submit() {
    if (!value) return;
    setSaving(true);
    setError(null);
    try {
      const saved = await save({ ...value, days: clampDays(days) });
      onSaved(saved);
      onClose();
    } catch (e) {
      if (e instanceof MailVacationNotSupportedError) setState('unsupported');
      else setError(e instanceof Error && e.message ? e.message : 'Could not save your away settings.');
    } finally {
      setSaving(false);
    }
  }

  return (
    <MailDialog title="Away / vacation auto-reply" onClose={onClose} testId="mail-away">
      {state === 'loading' && <p className="ow-mail__empty">Loading…</p>}
      {state === 'unsupported' && <p className="ow-mail__note">{NO_SERVER_AWAY}</p>}
      {state === 'failed' && (
        <p className="ow-mail__error" role="alert">
          Could not load your away settings.
        </p>
      )}
      {state === 'ready' && value && (
        <>
          {SECTIONS.map(([key, title, hint]) => (
            <fieldset key={key} className="ow-mail__fieldset">
              <label className="ow-mail__check">
                <input type="checkbox" checked={value[key].enabled} onChange={(e) => setPart(key, { enabled: e.target.checked })} />
                <strong>{title}</strong>
              </label>
              <p className="ow-mail__note">{hint}</p>
              {value[key].enabled && (
                <>
                  <label className="ow-mail__field">
                    <span>Subject</span>
                    <input
                      className="ow-mail__input"
                      maxLength={200}
                      placeholder="Out of office"
                      value={value[key].subject}
                      onChange={(e) => setPart(key, { subject: e.target.value })}
                    />
                  </label>
                  <label className="ow-mail__field">
                    <span>Message</span>
                    <textarea
                      className="ow-mail__input"
                      maxLength={4000}
                      rows={4}
                      value={value[key].message}
                      onChange={(e) => setPart(key, { message: e.target.value })}
                    />
                  </label>
                </>
              )}
            </fieldset>
          ))}
          <label className="ow-mail__check">
            Don’t reply to the same person more than once every
            <input
              className="ow-mail__input ow-mail__days"
              type="number"
              min={1}
              max={365}
              aria-label="Days"
              value={days}
              onChange={(e) => setDays(e.target.value)}
              onBlur={() => setDays(String(clampDays(days)))}
            />
            day(s)
          </label>
          {error && (
            <p className="ow-mail__error" role="alert">
              {error}
            </p>
          )}
          <footer className="ow-mail__compose-foot">
            <span className="ow-mail__hint" />
            <button type="button" onClick={onClose}>
              Cancel
            </button>
            <button type="button" className="ow-mail__primary" disabled={saving || !canSaveVacation(value)} onClick={() => void submit()}>
              Save
            </button>
          </footer>
        </>
      )}
    </MailDialog>
  );
}
