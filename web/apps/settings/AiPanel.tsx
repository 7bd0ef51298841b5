import { useCallback, useEffect, useState } from 'react';
import { ai, type AiPrefs, type AiUsage, type ModelSource, type UserKeys } from '../../shell/sdk';
import { formatUsd, parseCap } from './aiSettings';

const SOURCE_LABELS: Record<ModelSource, string> = { personal: 'My key', company: 'Company', local: 'Local (free)' };
const PROVIDERS = [
  { value: 'openai', label: 'OpenAI' },
  { value: 'anthropic', label: 'Anthropic (Claude)' },
  { value: 'custom', label: 'Custom (OpenAI-compatible)' },
];

function AddKey({ onSaved }: { onSaved: () => void }) {
  const [provider, setProvider] = useState('openai');
  const [apiKey, setApiKey] = useState('');
  const [label, setLabel] = useState('');
  const [baseUrl, setBaseUrl] = useState('');
  const [saving, setSaving] = useState(false);
  const [message, setMessage] = useState<{ ok: boolean; text: string } | null>(null);
  const save = async () => {
    setSaving(true);
    setMessage(null);
    try {
      // The key goes to the server in this request's body only; the field is cleared at once.
      await ai.setUserKey({ provider, apiKey: apiKey.trim(), ...(label.trim() ? { label: label.trim() } : {}), ...(provider === 'custom' ? { baseUrl: baseUrl.trim() } : {}) });
      setApiKey('');
      setMessage({ ok: true, text: 'Key saved.' });
      onSaved();
    } catch (e) {
      setMessage({ ok: false, text: e instanceof Error && e.message ? e.message : 'Failed to save key.' });
    }
    setSaving(false);
  };
  return (
    <form
      onSubmit={(e) => {
        e.preventDefault();
        void save();
      }}
    >
      <label className="ow-settings__field">
        <span style={{ width: 80 }}>Provider</span>
        <select value={provider} onChange={(e) => setProvider(e.target.value)}>
          {PROVIDERS.map((p) => (
            <option key={p.value} value={p.value}>
              {p.label}
            </option>
          ))}
        </select>
      </label>
      {provider === 'custom' && (
        <label className="ow-settings__field">
          <span style={{ width: 80 }}>Base URL</span>
          <input type="url" value={baseUrl} onChange={(e) => setBaseUrl(e.target.value)} />
        </label>
      )}
      <label className="ow-settings__field">
        <span style={{ width: 80 }}>API key</span>
        <input type="password" autoComplete="off" value={apiKey} onChange={(e) => setApiKey(e.target.value)} data-testid="ai-key" />
      </label>
      <label className="ow-settings__field">
        <span style={{ width: 80 }}>Label</span>
        <input type="text" value={label} placeholder="Optional" onChange={(e) => setLabel(e.target.value)} />
      </label>
      <button type="submit" className="ow-settings__primary" disabled={saving || !apiKey.trim()}>
        {saving ? 'Saving…' : 'Add key'}
      </button>
      {message && <p className={message.ok ? 'ow-settings__ok' : 'ow-settings__error'}>{message.text}</p>}
    </form>
  );
}

export default function AiPanel() {
  const [loaded, setLoaded] = useState<{ usage: AiUsage | null; keys: UserKeys; prefs: AiPrefs } | null>(null);
  const [capText, setCapText] = useState('');
  const [capMessage, setCapMessage] = useState<{ ok: boolean; text: string } | null>(null);
  const load = useCallback(async () => {
    const [usage, keys, prefs] = await Promise.all([ai.getUsage(), ai.listUserKeys(), ai.getPrefs()]);
    setLoaded({ usage, keys, prefs });
    setCapText(prefs.personalMonthlyUsdCap === null ? '' : String(prefs.personalMonthlyUsdCap));
  }, []);
  useEffect(() => {
    void load();
  }, [load]);
  if (!loaded) {
    return (
      <section>
        <h2>AI</h2>
        <p className="ow-settings__status">Loading…</p>
      </section>
    );
  }
  const { usage, keys, prefs } = loaded;
  const savePrefs = async (next: AiPrefs, done: string | null) => {
    try {
      await ai.setPrefs(next);
      setLoaded((l) => (l ? { ...l, prefs: next } : l));
      if (done) setCapMessage({ ok: true, text: done });
    } catch (e) {
      setCapMessage({ ok: false, text: e instanceof Error ? e.message : String(e) });
    }
  };
  return (
    <section>
      <h2>AI</h2>
      {usage && (
        <>
          <h3>{`This month (${usage.period})`}</h3>
          <div className="ow-settings__row">
            <span>Total spend</span>
            <span>{formatUsd(usage.costUsd)}</span>
          </div>
          {(Object.keys(SOURCE_LABELS) as ModelSource[]).map((source) => (
            <div className="ow-settings__row" key={source}>
              <span>{SOURCE_LABELS[source]}</span>
              <span>{`${usage.bySource?.[source]?.requests ?? 0} requests · ${formatUsd(usage.bySource?.[source]?.costUsd ?? 0)}`}</span>
            </div>
          ))}
          {usage.capsEnabled && <p className="ow-settings__note">{`Company allowance: ${formatUsd(usage.bySource?.company?.costUsd ?? 0)} of ${formatUsd(usage.capUsd)} used.`}</p>}
        </>
      )}
      <h3>Your AI accounts</h3>
      {keys.enabled ? (
        <>
          <ul className="ow-settings__list-items" data-testid="ai-keys">
            {keys.keys.map((k) => (
              <li key={k.provider} className="ow-settings__row">
                <span className="ow-settings__item-main">
                  {k.label || k.provider} ·····{k.last4}
                  <br />
                  <span className="ow-settings__note">{`${k.provider}${k.baseUrl ? ` · ${k.baseUrl}` : ''}`}</span>
                </span>
                <button type="button" className="ow-settings__choice" onClick={() => void ai.removeUserKey(k.provider).then(load)}>
                  Remove
                </button>
              </li>
            ))}
          </ul>
          <AddKey onSaved={() => void load()} />
        </>
      ) : (
        <p className="ow-settings__note">
          Bring-your-own-key isn’t enabled on this deployment. Ask your administrator to turn on per-user AI keys, or use the models your organization provides.
        </p>
      )}
      <h3>Spending limit (your key)</h3>
      <form
        className="ow-settings__field"
        onSubmit={(e) => {
          e.preventDefault();
          const cap = parseCap(capText);
          if (!cap.ok) setCapMessage({ ok: false, text: cap.error });
          else void savePrefs({ ...prefs, personalMonthlyUsdCap: cap.cap }, 'Spending limit saved.');
        }}
      >
        <span>$</span>
        <input type="text" inputMode="decimal" aria-label="Dollars per month" placeholder="No limit" value={capText} onChange={(e) => setCapText(e.target.value)} />
        <button type="submit" className="ow-settings__choice">
          Save
        </button>
      </form>
      {capMessage && <p className={capMessage.ok ? 'ow-settings__ok' : 'ow-settings__error'}>{capMessage.text}</p>}
      <p className="ow-settings__note">When you reach this, the workspace switches to a free local model if one is available, otherwise it pauses AI until next month.</p>
      <h3>Default when no model is picked</h3>
      <div className="ow-settings__field">
        <select
          aria-label="Default when no model is picked"
          value={prefs.defaultSource ?? ''}
          onChange={(e) => void savePrefs({ ...prefs, defaultSource: (e.target.value || null) as ModelSource | null }, null)}
        >
          <option value="">Automatic (deployment default)</option>
          <option value="personal">My key</option>
          <option value="company">Company</option>
          <option value="local">Local (free)</option>
        </select>
      </div>
    </section>
  );
}
