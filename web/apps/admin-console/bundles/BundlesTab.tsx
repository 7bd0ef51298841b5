import { useCallback, useEffect, useState } from 'react';
import { errorText, send, seg } from '../api';

interface Bundle {
  id: string;
  name: string;
  description?: string;
  appIds: string[];
}
interface Assignment {
  id: string;
  bundleId: string;
  subjectType: 'group' | 'user';
  subjectId: string;
}

async function ask(operation: string, method: string, path: string, body?: unknown, withText = false) {
  const a = await send(method, path, body);
  if (!a.ok) throw new Error(`${operation} failed (${a.status})${withText && a.text ? `: ${a.text}` : ''}`);
  return a.body;
}

export default function BundlesTab() {
  const [bundles, setBundles] = useState<Bundle[]>([]);
  const [assignments, setAssignments] = useState<Assignment[]>([]);
  const [groups, setGroups] = useState<string[]>([]);
  const [catalog, setCatalog] = useState<{ id: string; title?: string }[]>([]);
  const [note, setNote] = useState<string | null>(null);
  const [draft, setDraft] = useState<Bundle>({ id: '', name: '', description: '', appIds: [] });
  const [assign, setAssign] = useState<Omit<Assignment, 'id'>>({ bundleId: '', subjectType: 'group', subjectId: '' });

  const load = useCallback(async () => {
    const [b, a, c] = await Promise.all([
      ask('List bundles', 'GET', '/api/app-bundles'),
      ask('List assignments', 'GET', '/api/app-bundles/assignments'),
      ask('List catalog', 'GET', '/api/app-registry/catalog'),
    ]);
    setBundles(Array.isArray(b?.bundles) ? b.bundles : []);
    setAssignments(Array.isArray(a?.assignments) ? a.assignments : Array.isArray(a) ? a : []);
    setCatalog(Array.isArray(c?.entries) ? c.entries : []);
    const g = await send('GET', '/api/keycloak/groups');
    setGroups(g.ok && Array.isArray(g.body?.groups) ? g.body.groups.map((x: unknown) => (typeof x === 'string' ? x : String((x as { path?: string }).path ?? ''))).filter(Boolean) : []);
  }, []);
  useEffect(() => void load().catch((e) => setNote(errorText(e))), [load]);
  const run = (f: () => Promise<unknown>, done: string) => void f().then(() => (setNote(done), void load()), (e) => setNote(errorText(e)));

  const saveBundle = () => {
    if (!draft.id.trim() || !draft.name.trim()) return setNote('Bundle id and name are required');
    const exists = bundles.some((b) => b.id === draft.id.trim());
    const body = { ...draft, id: draft.id.trim(), name: draft.name.trim() };
    run(() => (exists ? ask('Upsert bundle', 'PUT', `/api/app-bundles/${seg(body.id)}`, body, true) : ask('Create bundle', 'POST', '/api/app-bundles', body, true)), `Saved bundle ${body.id}.`);
  };
  const saveAssignment = () => {
    if (!assign.bundleId || !assign.subjectId.trim()) return setNote('Bundle and subject are required');
    run(() => ask('Create assignment', 'POST', '/api/app-bundles/assignments', { ...assign, subjectId: assign.subjectId.trim() }), 'Assignment created.');
  };

  return (
    <section className="ow-admin__panel" aria-label="App Bundles">
      {note && <p className="ow-admin__note" role="status">{note}</p>}
      <table className="ow-admin__table">
        <tbody>
          {bundles.map((b) => (
            <tr key={b.id}>
              <td>
                <strong>{b.name}</strong> <span className="ow-admin__hint">{b.id}</span>
                <div className="ow-admin__hint">{b.description}</div>
              </td>
              <td>{b.appIds.join(', ')}</td>
              <td className="ow-admin__row-actions">
                <button type="button" onClick={() => setDraft({ ...b, description: b.description ?? '' })}>Edit</button>
                <button type="button" className="ow-admin__danger" onClick={() => run(() => ask('Delete bundle', 'DELETE', `/api/app-bundles/${seg(b.id)}`), `Deleted bundle ${b.id}.`)}>Delete</button>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      <fieldset className="ow-admin__form">
        <legend>Bundle</legend>
        <label>Id<input value={draft.id} onChange={(e) => setDraft({ ...draft, id: e.target.value })} /></label>
        <label>Name<input value={draft.name} onChange={(e) => setDraft({ ...draft, name: e.target.value })} /></label>
        <label>Description<input value={draft.description} onChange={(e) => setDraft({ ...draft, description: e.target.value })} /></label>
        <div className="ow-admin__actions">
          {catalog.map((c) => (
            <label key={c.id} className="ow-admin__check">
              <input type="checkbox" checked={draft.appIds.includes(c.id)} onChange={(e) => setDraft({ ...draft, appIds: e.target.checked ? [...draft.appIds, c.id] : draft.appIds.filter((x) => x !== c.id) })} />
              {c.title ?? c.id}
            </label>
          ))}
        </div>
        <button type="button" className="ow-admin__primary" onClick={saveBundle}>Save Bundle</button>
      </fieldset>
      <fieldset className="ow-admin__form">
        <legend>Assignments</legend>
        <ul className="ow-admin__audit">
          {assignments.map((a) => (
            <li key={a.id}>
              {a.bundleId} → {a.subjectType} {a.subjectId}{' '}
              <button type="button" onClick={() => run(() => ask('Delete assignment', 'DELETE', `/api/app-bundles/assignments/${seg(a.id)}`), 'Assignment deleted.')}>Remove</button>
            </li>
          ))}
        </ul>
        <select aria-label="Bundle" value={assign.bundleId} onChange={(e) => setAssign({ ...assign, bundleId: e.target.value })}>
          <option value="">Choose a bundle</option>
          {bundles.map((b) => (
            <option key={b.id} value={b.id}>{b.name}</option>
          ))}
        </select>
        <select aria-label="Subject type" value={assign.subjectType} onChange={(e) => setAssign({ ...assign, subjectType: e.target.value as 'group' | 'user' })}>
          <option value="group">Group</option>
          <option value="user">User</option>
        </select>
        {assign.subjectType === 'group' && groups.length > 0 ? (
          <select aria-label="Group" value={assign.subjectId} onChange={(e) => setAssign({ ...assign, subjectId: e.target.value })}>
            <option value="">Choose a group</option>
            {groups.map((g) => (
              <option key={g}>{g}</option>
            ))}
          </select>
        ) : (
          <input aria-label="Subject" placeholder={assign.subjectType === 'group' ? '/group/path' : 'user id'} value={assign.subjectId} onChange={(e) => setAssign({ ...assign, subjectId: e.target.value })} />
        )}
        <button type="button" onClick={saveAssignment}>Create Assignment</button>
      </fieldset>
    </section>
  );
}
