import { useCallback, useEffect, useState } from 'react';
import { stepUpRefusal } from '../access';
import { call, copyText, errorText, seg } from '../api';
import type { Access } from '../useAccess';

interface Session {
  id: string;
  username?: string | null;
  userId?: string;
  authProvider?: string | null;
  issuedAt?: string;
  mfaSatisfied?: boolean;
  smartcardSatisfied?: boolean;
  webauthnSatisfied?: boolean;
}

export default function SessionsTab({ access }: { access: Access }) {
  const [sessions, setSessions] = useState<Session[] | null>(null);
  const [events, setEvents] = useState<{ type: string; at?: string; actor?: string }[]>([]);
  const [note, setNote] = useState<string | null>(null);
  const load = useCallback(() => {
    Promise.all([call('List sessions', 'GET', '/api/auth/sessions'), call('Auth audit query', 'GET', '/api/auth/audit?limit=20')]).then(
      ([s, a]) => (setSessions(Array.isArray(s?.sessions) ? s.sessions : []), setEvents(Array.isArray(a?.events) ? a.events : [])),
      (e) => setNote(errorText(e)),
    );
  }, []);
  useEffect(load, [load]);

  const guarded = async (run: () => Promise<string>) => {
    const refusal = stepUpRefusal(access.policy, access.session, 'sessionRevocation', 'revoking sessions.');
    if (refusal) return setNote(refusal);
    try {
      setNote(await run());
    } catch (e) {
      setNote(errorText(e));
    }
    load();
  };
  const revoke = (s: Session) =>
    guarded(async () => (await call('Revoke session', 'DELETE', `/api/auth/sessions/${seg(s.id)}`, undefined, { accept: [404] }), 'Session revoked.'));
  const revokeUser = (username: string) =>
    guarded(async () => {
      const b = await call('Revoke user sessions', 'DELETE', `/api/auth/sessions/user/${seg(username)}`);
      return `Revoked ${typeof b?.revoked === 'number' ? b.revoked : 0} sessions of ${username}.`;
    });
  const exportJson = async () => {
    const refusal = stepUpRefusal(access.policy, access.session, 'auditExport', 'exporting audit data.');
    if (refusal) return setNote(refusal);
    const b = await call('Auth audit export', 'GET', '/api/auth/audit/export?limit=200');
    setNote((await copyText(JSON.stringify(b, null, 2))) ? 'Audit export copied.' : 'Clipboard unavailable.');
  };

  const groups = new Map<string, Session[]>();
  for (const s of sessions ?? []) {
    const k = s.username ?? s.userId ?? 'unknown';
    groups.set(k, [...(groups.get(k) ?? []), s]);
  }
  return (
    <section className="ow-admin__panel" aria-label="Sessions">
      <div className="ow-admin__actions">
        <button type="button" onClick={load}>
          Refresh
        </button>
        <button type="button" onClick={() => void exportJson().catch((e) => setNote(errorText(e)))}>
          Copy Export JSON
        </button>
      </div>
      {note && <p className="ow-admin__note" role="status">{note}</p>}
      {[...groups].map(([user, list]) => (
        <div key={user} className="ow-admin__form" data-user={user}>
          <div className="ow-admin__actions">
            <strong>{user}</strong>
            <button type="button" className="ow-admin__danger" onClick={() => void revokeUser(user)}>
              Revoke User Sessions
            </button>
          </div>
          {list.map((s) => (
            <div key={s.id} className="ow-admin__actions">
              <span className="ow-admin__chip">{s.authProvider ?? 'password'}</span>
              {s.mfaSatisfied && <span className="ow-admin__chip">MFA</span>}
              {s.smartcardSatisfied && <span className="ow-admin__chip">Smart card</span>}
              {s.webauthnSatisfied && <span className="ow-admin__chip">WebAuthn</span>}
              <span className="ow-admin__hint">{s.issuedAt ? new Date(s.issuedAt).toLocaleString() : ''}</span>
              <button type="button" onClick={() => void revoke(s)}>
                Revoke
              </button>
            </div>
          ))}
        </div>
      ))}
      <h4>Recent events</h4>
      <ul className="ow-admin__audit">
        {events.map((e, i) => (
          <li key={i}>
            {e.at ? new Date(e.at).toLocaleString() : ''} {e.type} {e.actor ? `· ${e.actor}` : ''}
          </li>
        ))}
      </ul>
    </section>
  );
}
