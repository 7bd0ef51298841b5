import { useState } from 'react';
import { POLICY_GROUPS, type PolicyGroup } from '../access';
import { copyText, errorText, send } from '../api';
import type { Access } from '../useAccess';
import { clampInactivity, inactivityHint, postureJson, type PosturePolicy } from './posture';

const GROUP_LABELS: Record<PolicyGroup, string> = {
  securityAdmin: 'Security administration',
  recoveryExport: 'Recovery export',
  recoveryImport: 'Recovery import',
  sessionRevocation: 'Session revocation',
  quarantine: 'Quarantine',
  auditExport: 'Audit export',
};

export default function PostureTab({ access }: { access: Access & { policy: PosturePolicy } }) {
  const [draft, setDraft] = useState<PosturePolicy>(access.policy);
  const [minutes, setMinutes] = useState(String(access.policy.idleTimeoutMinutes));
  const [note, setNote] = useState<string | null>(null);
  const toggle = (g: PolicyGroup, k: 'requireMfa' | 'requireSmartcard') => setDraft((d) => ({ ...d, [g]: { ...d[g], [k]: !d[g][k] } }));
  const idle = clampInactivity(minutes);

  const save = async () => {
    const policy = { ...draft, idleTimeoutMinutes: idle };
    setMinutes(String(idle));
    try {
      const a = await send('POST', '/api/auth/policy', policy);
      if (!a.ok) throw new Error();
      access.setPolicy(policy);
      setDraft(policy);
      setNote('Auth assurance policy saved.');
    } catch {
      setNote('Auth assurance policy update failed.');
    }
  };
  const copy = async () => {
    const text = postureJson({ now: Date.now(), ...access.session, providerCapabilities: access.providerCapabilities, authPolicy: { ...draft, idleTimeoutMinutes: idle } });
    setNote((await copyText(text)) ? 'Posture JSON copied.' : 'Clipboard unavailable.');
  };

  return (
    <section className="ow-admin__panel" aria-label="Auth Posture">
      <table className="ow-admin__table">
        <thead>
          <tr>
            <th>Action group</th>
            <th>Require MFA</th>
            <th>Require smart card</th>
          </tr>
        </thead>
        <tbody>
          {POLICY_GROUPS.map((g) => (
            <tr key={g}>
              <td>{GROUP_LABELS[g]}</td>
              {(['requireMfa', 'requireSmartcard'] as const).map((k) => (
                <td key={k}>
                  <input type="checkbox" aria-label={`${GROUP_LABELS[g]}: ${k === 'requireMfa' ? 'MFA' : 'smart card'}`} checked={draft[g][k]} onChange={() => toggle(g, k)} />
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
      <label className="ow-admin__field">
        Inactivity logout
        <input type="number" min={0} max={240} step={1} value={minutes} onChange={(e) => setMinutes(e.target.value)} onBlur={() => setMinutes(String(idle))} />
        <span className="ow-admin__hint">{idle === 0 ? inactivityHint(0) : `${idle} min, ${inactivityHint(idle)}`}</span>
      </label>
      <div className="ow-admin__actions">
        <button type="button" className="ow-admin__primary" onClick={() => void save().catch((e) => setNote(errorText(e)))}>
          Save Policy
        </button>
        <button type="button" onClick={() => void copy()}>
          Copy Posture JSON
        </button>
      </div>
      {note && <p className="ow-admin__note" role="status">{note}</p>}
    </section>
  );
}
