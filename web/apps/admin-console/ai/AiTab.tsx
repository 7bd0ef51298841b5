import { useCallback, useEffect, useState } from 'react';
import { copyText, errorText, send, seg } from '../api';
import { analytics, maskedKey, tokensOf, type AuditEvent, type Period } from './analytics';
import { MODEL_STATUSES, registeredModels, type ModelStatus, type RegisteredModel } from './models';

type ModelDraft = Omit<RegisteredModel, 'id'>;

const SUBTABS = ['Providers', 'Models', 'Policy', 'Audit Log', 'Analytics', 'Health'] as const;
type SubTab = (typeof SUBTABS)[number];

interface Provider {
  id: string;
  type: string;
  providerClass: string;
  baseUrl: string;
  enabled: boolean;
  /** The server may say a key is stored; the key itself never reaches this page's view. */
  hasApiKey?: boolean;
  apiKey?: string;
}

async function api(method: string, path: string, body?: unknown) {
  const a = await send(method, path, body, { base: 'page' });
  if (!a.ok) throw new Error(`API ${a.status}: ${a.text}`);
  return a.body;
}

const CLASSES = ['local', 'orlinde_hosted', 'external_public'] as const;

function Providers({ onNote }: { onNote(t: string): void }) {
  const [list, setList] = useState<Provider[]>([]);
  const [draft, setDraft] = useState({ id: '', type: 'ollama', providerClass: 'local', baseUrl: 'http://127.0.0.1:11434', apiKey: '', enabled: true });
  const load = useCallback(() => api('GET', '/api/ai/providers').then((b) => setList(Array.isArray(b?.providers) ? b.providers : []), (e) => onNote(errorText(e))), [onNote]);
  useEffect(() => void load(), [load]);
  const run = (f: () => Promise<unknown>) => void f().then(() => load(), (e) => onNote(errorText(e)));
  return (
    <>
      <table className="ow-admin__table">
        <tbody>
          {list.map((p) => (
            <tr key={p.id}>
              <td>{p.id}</td>
              <td>{p.type}</td>
              <td>{p.providerClass}</td>
              <td>{p.baseUrl}</td>
              <td>{maskedKey(Boolean(p.hasApiKey || p.apiKey))}</td>
              <td className="ow-admin__row-actions">
                <label className="ow-admin__check">
                  <input type="checkbox" checked={p.enabled} onChange={(e) => run(() => api('PUT', `/api/ai/providers/${seg(p.id)}`, { enabled: e.target.checked }))} />
                  Enabled
                </label>
                <button type="button" className="ow-admin__danger" onClick={() => run(() => api('DELETE', `/api/ai/providers/${seg(p.id)}`))}>Delete</button>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      <form className="ow-admin__form" onSubmit={(e) => (e.preventDefault(), run(async () => (await api('POST', '/api/ai/providers/register', draft), setDraft({ ...draft, id: '', apiKey: '' }))))}>
        <legend>Register provider</legend>
        <label>Id<input required value={draft.id} onChange={(e) => setDraft({ ...draft, id: e.target.value })} /></label>
        <label>
          Type
          <select value={draft.type} onChange={(e) => setDraft({ ...draft, type: e.target.value })}>
            {['ollama', 'openai', 'anthropic', 'custom'].map((t) => <option key={t}>{t}</option>)}
          </select>
        </label>
        <label>
          Class
          <select value={draft.providerClass} onChange={(e) => setDraft({ ...draft, providerClass: e.target.value })}>
            {CLASSES.map((t) => <option key={t}>{t}</option>)}
          </select>
        </label>
        <label>Base URL<input value={draft.baseUrl} onChange={(e) => setDraft({ ...draft, baseUrl: e.target.value })} /></label>
        <label>API key<input type="password" autoComplete="off" value={draft.apiKey} onChange={(e) => setDraft({ ...draft, apiKey: e.target.value })} /></label>
        <button type="submit" className="ow-admin__primary">Register</button>
      </form>
    </>
  );
}

function Models({ onNote }: { onNote(t: string): void }) {
  const [list, setList] = useState<RegisteredModel[]>([]);
  const [draft, setDraft] = useState<ModelDraft>({ modelId: '', displayName: '', provider: '', providerClass: 'local', status: 'pending' });
  const load = useCallback(() => api('GET', '/api/ai/models').then((b) => setList(registeredModels(b)), (e) => onNote(errorText(e))), [onNote]);
  useEffect(() => void load(), [load]);
  const run = (f: () => Promise<unknown>) => void f().then(() => load(), (e) => onNote(errorText(e)));
  const key = (m: RegisteredModel) => m.id;
  return (
    <>
      <table className="ow-admin__table">
        <tbody>
          {list.map((m) => (
            <tr key={key(m)}>
              <td>{m.displayName || m.modelId}</td>
              <td>{m.provider}</td>
              <td>{m.providerClass}</td>
              <td>
                <select aria-label={`Status of ${m.modelId}`} value={m.status} onChange={(e) => run(() => api('PUT', `/api/ai/models/${seg(key(m))}`, { ...m, status: e.target.value as ModelStatus }))}>
                  {MODEL_STATUSES.map((s) => <option key={s}>{s}</option>)}
                </select>
              </td>
              <td><button type="button" className="ow-admin__danger" onClick={() => run(() => api('DELETE', `/api/ai/models/${seg(key(m))}`))}>Delete</button></td>
            </tr>
          ))}
        </tbody>
      </table>
      <form className="ow-admin__form" onSubmit={(e) => (e.preventDefault(), run(() => api('POST', '/api/ai/models/register', draft)))}>
        <legend>Register model</legend>
        <label>Model id<input required value={draft.modelId} onChange={(e) => setDraft({ ...draft, modelId: e.target.value })} /></label>
        <label>Display name<input value={draft.displayName} onChange={(e) => setDraft({ ...draft, displayName: e.target.value })} /></label>
        <label>Provider<input value={draft.provider} onChange={(e) => setDraft({ ...draft, provider: e.target.value })} /></label>
        <label>
          Class
          <select value={draft.providerClass} onChange={(e) => setDraft({ ...draft, providerClass: e.target.value })}>
            {CLASSES.map((t) => <option key={t}>{t}</option>)}
          </select>
        </label>
        <button type="submit" className="ow-admin__primary">Register</button>
      </form>
    </>
  );
}

function Policy({ onNote }: { onNote(t: string): void }) {
  const [policy, setPolicy] = useState<Record<string, unknown> | null>(null);
  useEffect(() => void api('GET', '/api/ai/policy').then((b) => setPolicy(b?.policy ?? b ?? {}), (e) => onNote(errorText(e))), [onNote]);
  if (!policy) return <p className="ow-admin__hint">Loading…</p>;
  const set = (k: string, v: unknown) => setPolicy({ ...policy, [k]: v });
  const bool = (k: string, label: string) => (
    <label className="ow-admin__check"><input type="checkbox" checked={policy[k] === true} onChange={(e) => set(k, e.target.checked)} />{label}</label>
  );
  const num = (k: string, label: string) => (
    <label>{label}<input type="number" min={0} value={typeof policy[k] === 'number' ? (policy[k] as number) : ''} onChange={(e) => set(k, e.target.value === '' ? null : Number(e.target.value))} /></label>
  );
  const classes = Array.isArray(policy.allowedProviderClasses) ? (policy.allowedProviderClasses as string[]) : [];
  const list = (k: string) => (Array.isArray(policy[k]) ? (policy[k] as string[]).join(', ') : '');
  return (
    <form className="ow-admin__form" onSubmit={(e) => (e.preventDefault(), void api('PUT', '/api/ai/policy', policy).then(() => onNote('Policy saved successfully.'), (x) => onNote(errorText(x))))}>
      {bool('externalAiEnabled', 'External AI enabled')}
      <fieldset>
        <legend>Allowed provider classes</legend>
        {CLASSES.map((c) => (
          <label key={c} className="ow-admin__check"><input type="checkbox" checked={classes.includes(c)} onChange={(e) => set('allowedProviderClasses', e.target.checked ? [...classes, c] : classes.filter((x) => x !== c))} />{c}</label>
        ))}
      </fieldset>
      <label>
        Sensitivity ceiling
        <select value={String(policy.sensitivityCeiling ?? 'internal')} onChange={(e) => set('sensitivityCeiling', e.target.value)}>
          {['public', 'internal', 'confidential', 'restricted'].map((s) => <option key={s}>{s}</option>)}
        </select>
      </label>
      {num('maxTokensPerRequest', 'Max tokens per request')}
      {num('maxRequestsPerMinute', 'Max requests per minute')}
      {bool('costCapsEnabled', 'Cost caps enabled')}
      {num('orgMonthlyUsdCap', 'Organisation monthly cap (USD)')}
      {num('defaultUserMonthlyUsdCap', 'Default user monthly cap (USD)')}
      {bool('allowUserKeys', 'Allow personal keys')}
      {bool('auditPromptContent', 'Audit prompt content')}
      <label>Disabled users<input value={list('disabledUsers')} onChange={(e) => set('disabledUsers', e.target.value.split(',').map((x) => x.trim()).filter(Boolean))} /></label>
      <button type="submit" className="ow-admin__primary">Save Policy</button>
    </form>
  );
}

function useAudit(onNote: (t: string) => void) {
  const [data, setData] = useState<{ events: AuditEvent[]; stats: Record<string, number> } | null>(null);
  useEffect(() => void api('GET', '/api/ai/audit').then((b) => setData({ events: Array.isArray(b?.events) ? b.events : [], stats: b?.stats ?? {} }), (e) => onNote(errorText(e))), [onNote]);
  return data;
}

function AuditLog({ onNote }: { onNote(t: string): void }) {
  const data = useAudit(onNote);
  if (!data) return <p className="ow-admin__hint">Loading…</p>;
  const copy = async () => onNote((await copyText(JSON.stringify({ exportedAt: new Date().toISOString(), events: data.events, stats: data.stats }, null, 2))) ? 'Audit JSON copied.' : 'Clipboard unavailable.');
  return (
    <>
      <div className="ow-admin__actions">
        <span>Requests {data.stats.totalRequests ?? 0}</span>
        <span>Tokens {data.stats.totalTokens ?? 0}</span>
        <span>Denied {data.stats.deniedRequests ?? 0}</span>
        <button type="button" onClick={() => void copy()}>Copy JSON</button>
      </div>
      <table className="ow-admin__table">
        <tbody>
          {data.events.map((e, i) => (
            <tr key={i}>
              <td>{e.timestamp ? new Date(e.timestamp).toLocaleString() : ''}</td>
              <td>{e.userId}</td>
              <td>{e.appId}</td>
              <td>{e.model} · {e.provider}</td>
              <td>{e.policyDecision}</td>
              <td>{tokensOf(e)}</td>
              <td>{e.durationMs ?? ''} ms</td>
            </tr>
          ))}
        </tbody>
      </table>
    </>
  );
}

function Analytics({ onNote }: { onNote(t: string): void }) {
  const data = useAudit(onNote);
  const [period, setPeriod] = useState<Period>('7d');
  if (!data) return <p className="ow-admin__hint">Loading…</p>;
  const a = analytics(data.events, period, Date.now());
  const maxDay = Math.max(1, ...a.tokensPerDay.map((d) => d.tokens));
  const maxHour = Math.max(1, ...a.requestsPerHour.map((h) => h.requests));
  const top = (title: string, rows: { name: string; tokens: number }[]) => (
    <div>
      <h4>{title}</h4>
      <ol className="ow-admin__audit">{rows.map((r) => <li key={r.name}>{r.name}: {r.tokens}</li>)}</ol>
    </div>
  );
  return (
    <>
      <select aria-label="Period" value={period} onChange={(e) => setPeriod(e.target.value as Period)}>
        <option value="24h">24 hours</option>
        <option value="7d">7 days</option>
        <option value="30d">30 days</option>
        <option value="all">All</option>
      </select>
      <div className="ow-admin__actions">
        <span>Requests {a.totalRequests}</span>
        <span>Tokens {a.totalTokens}</span>
        <span>Denied {a.deniedRequests}</span>
        <span>Average latency {Math.round(a.averageLatencyMs)} ms</span>
        <span>Estimated cost ${a.estimatedCostUsd.toFixed(4)}</span>
        <span>Active users {a.activeUsers}</span>
      </div>
      <h4>Tokens per day</h4>
      <div className="ow-admin__bars" aria-label="Tokens per day">{a.tokensPerDay.map((d) => <span key={d.day} title={`${d.day}: ${d.tokens}`} style={{ height: `${(d.tokens / maxDay) * 100}%` }} />)}</div>
      <h4>Requests per hour</h4>
      <div className="ow-admin__bars" aria-label="Requests per hour">{a.requestsPerHour.map((h) => <span key={h.hour} title={`${new Date(h.hour).toLocaleTimeString()}: ${h.requests}`} style={{ height: `${(h.requests / maxHour) * 100}%` }} />)}</div>
      <div className="ow-admin__actions">
        {top('Top users', a.topUsers)}
        {top('Top apps', a.topApps)}
        {top('Top models', a.topModels)}
        <div>
          <h4>Policy decisions</h4>
          <ul className="ow-admin__audit">{a.decisions.map((d) => <li key={d.decision}>{d.decision}: {d.count}</li>)}</ul>
        </div>
      </div>
    </>
  );
}

function Health({ onNote }: { onNote(t: string): void }) {
  const [rows, setRows] = useState<{ id: string; status: string; error?: string; models: number; ms: number }[]>([]);
  const check = useCallback(async () => {
    const b = await api('GET', '/api/ai/providers');
    const providers: Provider[] = Array.isArray(b?.providers) ? b.providers : [];
    setRows(
      await Promise.all(
        providers.map(async (p) => {
          const t0 = performance.now();
          const a = await send('GET', `/api/ai/providers/${seg(p.id)}/health`, undefined, { base: 'page' }).catch(() => null);
          const ms = Math.round(performance.now() - t0);
          if (!a || !a.ok) return { id: p.id, status: 'unreachable', error: a ? `API ${a.status}` : 'network error', models: 0, ms };
          return { id: p.id, status: String(a.body?.status ?? 'unknown'), error: a.body?.error ?? undefined, models: Array.isArray(a.body?.availableModels) ? a.body.availableModels.length : 0, ms };
        }),
      ),
    );
  }, []);
  useEffect(() => {
    const run = () => void check().catch((e) => onNote(errorText(e)));
    run();
    const t = setInterval(run, 30_000);
    return () => clearInterval(t);
  }, [check, onNote]);
  return (
    <table className="ow-admin__table">
      <tbody>
        {rows.map((r) => (
          <tr key={r.id}>
            <td>{r.id}</td>
            <td>{r.status}</td>
            <td>{r.error ?? ''}</td>
            <td>{r.models} models</td>
            <td>{r.ms} ms</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

export default function AiTab() {
  const [tab, setTab] = useState<SubTab>('Providers');
  const [note, setNote] = useState<string | null>(null);
  const onNote = useCallback((t: string) => setNote(t), []);
  return (
    <section className="ow-admin__panel" aria-label="AI">
      <div className="ow-admin__actions" role="tablist">
        {SUBTABS.map((t) => (
          <button key={t} type="button" role="tab" aria-selected={t === tab} onClick={() => (setTab(t), setNote(null))}>
            {t}
          </button>
        ))}
      </div>
      {note && <p className="ow-admin__note" role="status">{note}</p>}
      {tab === 'Providers' && <Providers onNote={onNote} />}
      {tab === 'Models' && <Models onNote={onNote} />}
      {tab === 'Policy' && <Policy onNote={onNote} />}
      {tab === 'Audit Log' && <AuditLog onNote={onNote} />}
      {tab === 'Analytics' && <Analytics onNote={onNote} />}
      {tab === 'Health' && <Health onNote={onNote} />}
    </section>
  );
}
