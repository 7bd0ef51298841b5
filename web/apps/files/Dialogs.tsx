// The app's own dialogs, drawn inside its window: confirm, ask for a name,
// show information, and manage shares.
import { useEffect, useState, type KeyboardEvent, type ReactNode } from 'react';
import { searchDirectory, type DirectoryEntry } from '../../shell/contacts/directory';
import { plainName } from '../../shell/paths';
import { createShare, listShares, revokeShare, type Share, type SharePermission, type ShareScope } from '../../shell/server/files';
import { Dialog as DesktopDialog } from '../../shell/ui/Dialog';
import { PERMISSION_TEXT, shareTitle, shareWithOf, suggestsRecipients } from './sharing';

export type DialogRequest =
  | { kind: 'confirm'; title: string; text: string; confirm: string; onConfirm(): void }
  | { kind: 'prompt'; title: string; label: string; value: string; validate(value: string): string | null; onConfirm(value: string): void }
  | { kind: 'info'; title: string; rows: Array<[string, string]> }
  | { kind: 'share'; path: string; name: string; isFolder: boolean };

function Frame({ title, children, buttons, onClose }: { title: string; children: ReactNode; buttons: ReactNode; onClose(): void }) {
  return (
    <DesktopDialog title={title} onClose={onClose} className="ow-files__dialog" buttons={buttons} closeOnPressOutside initialFocus="input, select, .ow-dialog__buttons .ow-files__primary">
      {children}
    </DesktopDialog>
  );
}

function Prompt({ request, onClose }: { request: Extract<DialogRequest, { kind: 'prompt' }>; onClose(): void }) {
  const [value, setValue] = useState(request.value);
  const [error, setError] = useState<string | null>(null);
  const submit = () => {
    const problem = request.validate(value);
    if (problem) {
      setError(problem);
      return;
    }
    onClose();
    request.onConfirm(value);
  };
  return (
    <Frame title={request.title} onClose={onClose} buttons={<>
        <button type="button" onClick={onClose}>Cancel</button>
        <button type="button" className="ow-files__primary" onClick={submit}>OK</button>
      </>}>
      <label className="ow-files__field">
        <span>{request.label}</span>
        <input value={value} onChange={(e) => setValue(e.target.value)} onKeyDown={(e) => e.key === 'Enter' && submit()} />
      </label>
      {error && <p className="ow-files__dialog-error" role="alert">{error}</p>}
    </Frame>
  );
}

/** Directory people matching the typed text, asked 200 ms after the last key; a failed search suggests nobody. */
function useRecipientSuggestions(text: string, enabled: boolean): DirectoryEntry[] {
  const [found, setFound] = useState<DirectoryEntry[]>([]);
  useEffect(() => {
    const asked = text.trim();
    if (!enabled || !asked) {
      setFound([]);
      return;
    }
    let live = true;
    const timer = setTimeout(() => {
      searchDirectory(asked).then(
        (list) => live && setFound(list),
        () => live && setFound([]),
      );
    }, SUGGESTION_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [text, enabled]);
  return found;
}

const SUGGESTION_DELAY_MS = 200;

function RecipientField({ scope, value, onChange }: { scope: ShareScope; value: string; onChange(value: string): void }) {
  // Choosing a suggestion fills the field; the list stays closed until the user types again.
  const [typed, setTyped] = useState('');
  const [open, setOpen] = useState(true);
  const [highlight, setHighlight] = useState(0);
  const found = useRecipientSuggestions(value ? typed : '', suggestsRecipients(scope));
  const shown = open ? found : [];
  useEffect(() => setHighlight(0), [found]);
  const choose = (entry: DirectoryEntry) => {
    onChange(entry.email);
    setOpen(false);
  };
  const onKeyDown = (e: KeyboardEvent) => {
    if (!shown.length) return;
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      const step = e.key === 'ArrowDown' ? 1 : shown.length - 1;
      setHighlight((h) => (h + step) % shown.length);
    } else if (e.key === 'Enter') {
      e.preventDefault();
      choose(shown[highlight] ?? shown[0]!);
    } else if (e.key === 'Escape') {
      e.stopPropagation();
      setOpen(false);
    }
  };
  return (
    <div className="ow-files__field ow-files__recipient">
      <label htmlFor="ow-files-share-recipient">Recipient</label>
      <input
        id="ow-files-share-recipient"
        role="combobox"
        aria-autocomplete="list"
        aria-expanded={shown.length > 0}
        aria-controls="ow-files-share-suggestions"
        aria-activedescendant={shown.length ? `ow-files-share-suggestion-${highlight}` : undefined}
        autoComplete="off"
        value={value}
        onChange={(e) => {
          onChange(e.target.value);
          setTyped(e.target.value);
          setOpen(true);
        }}
        onKeyDown={onKeyDown}
      />
      {shown.length > 0 && (
        <ul id="ow-files-share-suggestions" className="ow-files__suggestions" role="listbox" aria-label="Suggested recipients">
          {shown.map((entry, i) => (
            <li
              key={`${entry.uid}:${entry.email}`}
              id={`ow-files-share-suggestion-${i}`}
              role="option"
              aria-selected={i === highlight}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => choose(entry)}
            >
              <span className="ow-files__suggestion-name">{entry.formattedName}</span>
              <span className="ow-files__suggestion-email">{entry.email}</span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function ShareDialog({ request, onClose }: { request: Extract<DialogRequest, { kind: 'share' }>; onClose(): void }) {
  const [shares, setShares] = useState<Share[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [scope, setScope] = useState<ShareScope>('user');
  const [recipient, setRecipient] = useState('');
  const [permissions, setPermissions] = useState<SharePermission>('read');
  const [password, setPassword] = useState('');
  const [expireAt, setExpireAt] = useState('');
  const reload = () =>
    listShares(request.path).then(
      (list) => setShares(list),
      () => setError('Failed to load shares'),
    );
  useEffect(() => {
    listShares(request.path).then(setShares, () => setError('Failed to load shares'));
  }, [request.path]);
  const create = async () => {
    if (permissions === 'create-only' && !request.isFolder) {
      setError('"Create only" can only be used on folders.');
      return;
    }
    const shareWith = shareWithOf(scope, recipient);
    if (shareWith === '') {
      setError('Pick a recipient.');
      return;
    }
    setError(null);
    try {
      await createShare({
        path: request.path,
        scope,
        permissions,
        shareWith,
        password: scope === 'public-link' && password ? password : null,
        expireAt: expireAt || null,
      });
      setRecipient('');
      setPassword('');
      await reload();
    } catch {
      setError('Failed to create share');
    }
  };
  return (
    <Frame title={`Share "${plainName(request.name)}"`} onClose={onClose} buttons={<>
        <button type="button" onClick={onClose}>Close</button>
        <button type="button" className="ow-files__primary" onClick={() => void create()}>Share</button>
      </>}>
      <ul className="ow-files__shares">
        {shares.map((s) => (
          <li key={s.id}>
            <span>{shareTitle(s)}{PERMISSION_TEXT[s.permissions]}</span>
            {s.url && <a href={s.url} target="_blank" rel="noreferrer noopener">{s.url}</a>}
            {s.passwordProtected && <span title="Password protected"> 🔒</span>}
            {s.expireAt && <span> Expires {s.expireAt.slice(0, 10)}</span>}
            <button type="button" onClick={() => revokeShare(s.id).then(reload, () => setError('Failed to revoke share'))}>Revoke</button>
          </li>
        ))}
      </ul>
      <label className="ow-files__field">
        <span>Share with</span>
        <select value={scope} onChange={(e) => setScope(e.target.value as ShareScope)}>
          <option value="user">A user</option>
          <option value="group">A group</option>
          <option value="public-link">Public link (anyone with the URL)</option>
          <option value="email">Email a link</option>
        </select>
      </label>
      {scope !== 'public-link' && <RecipientField scope={scope} value={recipient} onChange={setRecipient} />}
      <label className="ow-files__field">
        <span>Permission</span>
        <select value={permissions} onChange={(e) => setPermissions(e.target.value as SharePermission)}>
          <option value="read">Read</option>
          <option value="read-write">Read + write</option>
          {request.isFolder && <option value="create-only">Create only (file drop)</option>}
        </select>
      </label>
      {scope === 'public-link' && (
        <label className="ow-files__field">
          <span>Password</span>
          <input type="password" value={password} onChange={(e) => setPassword(e.target.value)} />
        </label>
      )}
      <label className="ow-files__field">
        <span>Expires</span>
        <input type="date" value={expireAt} onChange={(e) => setExpireAt(e.target.value)} />
      </label>
      {error && <p className="ow-files__dialog-error" role="alert">{error}</p>}
    </Frame>
  );
}

export function Dialog({ request, onClose }: { request: DialogRequest; onClose(): void }) {
  switch (request.kind) {
    case 'confirm':
      return (
        <Frame title={request.title} onClose={onClose} buttons={<>
            <button type="button" onClick={onClose}>Cancel</button>
            <button type="button" className="ow-files__primary ow-files__danger" onClick={() => (onClose(), request.onConfirm())}>{request.confirm}</button>
          </>}>
          <p>{request.text}</p>
        </Frame>
      );
    case 'prompt':
      return <Prompt request={request} onClose={onClose} />;
    case 'info':
      return (
        <Frame title={request.title} onClose={onClose} buttons={<>
            <button type="button" className="ow-files__primary" onClick={onClose}>Close</button>
          </>}>
          <dl className="ow-files__info">
            {request.rows.map(([k, v]) => (
              <div key={k}><dt>{k}</dt><dd>{v}</dd></div>
            ))}
          </dl>
        </Frame>
      );
    case 'share':
      return <ShareDialog request={request} onClose={onClose} />;
  }
}
