// The Files app: sources and places on the left, the folder on the right,
// with its toolbar, message line and status bar.
import { useEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { useStore } from 'zustand';
import type { AppViewProps } from '../../shell/apps/appRecord';
import { appsForExtension, openingAppFor } from '../../shell/apps/fileOpening';
import { HANDOVER, useHandover } from '../../shell/apps/handover';
import { isNativeShell, listen } from '../../shell/bridge';
import { openContextMenu, type MenuItem } from '../../shell/ui/ContextMenu';
import { NEXTCLOUD_ROOT, type FileEntry } from '../../shell/server/files';
import { HiddenFilesIcon } from '../../shell/widgets/filePicker';
import { Dialog, type DialogRequest } from './Dialogs';
import { FileList } from './FileList';
import { createFilesStore, rootLabel, selectedNames, type FilesStore } from './filesStore';
import { useDropTarget } from './dragDrop';
import { formatModified, itemCountText, itemsText, kindText, selectionText } from './listing';
import { checkArchiveName, defaultArchiveName } from './naming';
import { baseName, extensionOf, joinPath, parentPath, pathSegments, plainName } from '../../shell/paths';
import { inShell, localMode, serverReads } from './services';
import './files.css';

const DROP_EVENTS = ['orlinde://drag-enter', 'orlinde://drag-over', 'orlinde://drag-leave', 'orlinde://drag-drop'] as const;

interface DropPayload {
  paths?: unknown;
  position?: { x?: unknown; y?: unknown };
}

/** Files dragged from the desktop onto this window: a banner while they hover, then the drop. */
function useDesktopDrops(store: FilesStore, root: React.RefObject<HTMLDivElement | null>) {
  useEffect(() => {
    if (!isNativeShell()) return;
    let stopped = false;
    const offs: Array<() => void> = [];
    const overWindow = (p: DropPayload) => {
      const el = root.current;
      const x = Number(p.position?.x);
      const y = Number(p.position?.y);
      if (!el || !Number.isFinite(x) || !Number.isFinite(y)) return false;
      const scale = window.devicePixelRatio || 1;
      const r = el.getBoundingClientRect();
      const cx = x / scale;
      const cy = y / scale;
      return cx >= r.left && cx <= r.right && cy >= r.top && cy <= r.bottom;
    };
    const pathsOf = (p: DropPayload) => (Array.isArray(p.paths) ? p.paths.filter((x): x is string => typeof x === 'string' && x.trim() !== '') : []);
    for (const name of DROP_EVENTS) {
      listen<DropPayload>(name, (payload) => {
        const p = payload ?? {};
        const s = store.getState();
        if (name === 'orlinde://drag-leave') s.setDropHover(null);
        else if (!overWindow(p)) s.setDropHover(null);
        else if (name === 'orlinde://drag-drop') void s.handleDesktopDrop(pathsOf(p));
        else s.setDropHover(pathsOf(p));
      }).then(
        (off) => (stopped ? off() : offs.push(off)),
        () => {},
      );
    }
    return () => {
      stopped = true;
      offs.forEach((off) => off());
    };
  }, [store, root]);
}

function Sidebar({ store }: { store: FilesStore }) {
  const source = useStore(store, (s) => s.source);
  const path = useStore(store, (s) => s.path);
  const home = useStore(store, (s) => s.home);
  const favourites = useStore(store, (s) => s.favourites);
  const places: Array<{ label: string; source: 'local' | 'workspace'; path: string }> = [];
  if (!localMode()) places.push({ label: 'Nextcloud', source: 'workspace', path: NEXTCLOUD_ROOT });
  if (inShell()) places.push({ label: 'Local Files', source: 'local', path: home ?? '/' });
  return (
    <nav className="ow-files__sidebar" aria-label="Places">
      {!localMode() && favourites.length > 0 && (
        <>
          <h3>Favourites</h3>
          {favourites.map((f) => <Place key={f} store={store} label={baseName(f) || f} target={{ source: 'workspace', path: f }} active={source === 'workspace' && path === f} />)}
        </>
      )}
      <h3>Locations</h3>
      {places.map((p) => <Place key={p.label} store={store} label={p.label} target={p} active={source === p.source && path === p.path} />)}
    </nav>
  );
}

function Place({ store, label, target, active }: { store: FilesStore; label: string; target: { source: 'local' | 'workspace'; path: string }; active: boolean }) {
  const open = () => void store.getState().go(target.source, target.path);
  const drop = useDropTarget(store, target.source === 'workspace' ? target.path : null, open);
  return (
    <button type="button" className={`ow-files__place${active ? ' is-active' : ''}${drop.over ? ' is-drop-target' : ''}`} aria-current={active || undefined} onClick={open} {...drop.handlers}>
      {label}
    </button>
  );
}

function Crumb({ store, label, path }: { store: FilesStore; label: string; path: string }) {
  const source = store.getState().source;
  const open = () => void store.getState().go(source, path);
  const drop = useDropTarget(store, path, open);
  return (
    <button type="button" className={`ow-files__crumb${drop.over ? ' is-drop-target' : ''}`} onClick={open} {...drop.handlers}>{label}</button>
  );
}

function Breadcrumb({ store }: { store: FilesStore }) {
  const path = useStore(store, (s) => s.path);
  const source = useStore(store, (s) => s.source);
  const home = useStore(store, (s) => s.home);
  const root = rootLabel({ source, home });
  const inside = path === root.path || path.startsWith(`${root.path === '/' ? '' : root.path}/`);
  const rest = inside ? pathSegments(path).filter((seg) => seg.path.length > root.path.length) : pathSegments(path);
  return (
    <div className="ow-files__breadcrumb" aria-label="Folder path">
      {inside ? <Crumb store={store} label={root.label} path={root.path} /> : <Crumb store={store} label="/" path="/" />}
      {rest.map((seg) => (
        <span key={seg.path} className="ow-files__crumb-wrap">
          <span className="ow-files__crumb-sep" aria-hidden="true">›</span>
          <Crumb store={store} label={plainName(seg.name)} path={seg.path} />
        </span>
      ))}
    </div>
  );
}

function Toolbar({ store, onNewFolder, onNewDocument }: { store: FilesStore; onNewFolder(): void; onNewDocument(): void }) {
  const path = useStore(store, (s) => s.path);
  const source = useStore(store, (s) => s.source);
  const home = useStore(store, (s) => s.home);
  const view = useStore(store, (s) => s.view);
  const showHidden = useStore(store, (s) => s.showHidden);
  const atRoot = path === rootLabel({ source, home }).path || path === '/';
  const back = () => void store.getState().go(source, parentPath(path));
  const drop = useDropTarget(store, atRoot ? null : parentPath(path), back);
  return (
    <div className="ow-files__toolbar" role="toolbar" aria-label="Files">
      <button type="button" className={drop.over ? 'is-drop-target' : ''} onClick={back} disabled={atRoot} aria-label="Back" title="Back" {...drop.handlers}>‹</button>
      <button type="button" disabled aria-label="Forward" title="Forward">›</button>
      <button type="button" onClick={() => void store.getState().reload()} aria-label="Reload" title="Reload">↻</button>
      <Breadcrumb store={store} />
      <span className="ow-files__spacer" />
      <button type="button" onClick={onNewFolder}>New Folder</button>
      {source === 'workspace' && <button type="button" onClick={onNewDocument}>New Document</button>}
      <button type="button" aria-pressed={showHidden} title="Show hidden files" aria-label="Show hidden files" onClick={() => store.getState().setShowHidden(!showHidden)}>
        <HiddenFilesIcon shown={showHidden} />
      </button>
      <div className="ow-files__segmented" role="group" aria-label="View">
        <button type="button" aria-pressed={view === 'list'} onClick={() => store.getState().setView('list')} aria-label="List view" title="List view">List</button>
        <button type="button" aria-pressed={view === 'icons'} onClick={() => store.getState().setView('icons')} aria-label="Icon view" title="Icon view">Icons</button>
      </div>
    </div>
  );
}

function InlineForm({ label, initial, choices, onSubmit, onCancel }: { label: string; initial: string; choices?: Array<[string, string]>; onSubmit(value: string, choice: string): void; onCancel(): void }) {
  const [value, setValue] = useState(initial);
  const [choice, setChoice] = useState(choices?.[0]?.[0] ?? '');
  return (
    <form className="ow-files__inline-form" onSubmit={(e) => (e.preventDefault(), onSubmit(value, choice))}>
      {choices && (
        <select aria-label="Type" value={choice} onChange={(e) => setChoice(e.target.value)}>
          {choices.map(([v, l]) => <option key={v} value={v}>{l}</option>)}
        </select>
      )}
      <input autoFocus aria-label={label} placeholder={label} value={value} onChange={(e) => setValue(e.target.value)} onKeyDown={(e) => e.key === 'Escape' && onCancel()} />
      <button type="submit">Create</button>
      <button type="button" onClick={onCancel}>Cancel</button>
    </form>
  );
}

function SortHeader({ store }: { store: FilesStore }) {
  const sort = useStore(store, (s) => s.sort);
  const column = (key: 'name' | 'modified' | 'size', label: string) => (
    <button type="button" role="columnheader" className={`ow-files__cell ow-files__cell--${key}`} aria-sort={sort.key === key ? (sort.direction === 'asc' ? 'ascending' : 'descending') : 'none'} onClick={() => store.getState().setSort(key)}>
      {label}
      {sort.key === key ? (sort.direction === 'asc' ? ' ▲' : ' ▼') : ''}
    </button>
  );
  return <div className="ow-files__header" role="row">{column('name', 'Name')}{column('modified', 'Modified')}{column('size', 'Size')}</div>;
}

function StatusBar({ store }: { store: FilesStore }) {
  const count = useStore(store, (s) => s.shown.length);
  const source = useStore(store, (s) => s.source);
  const selection = useStore(store, (s) => s.selection);
  const shown = useStore(store, (s) => s.shown);
  const progress = useStore(store, (s) => s.progress);
  const names = selection.names.size ? shown.filter((e) => selection.names.has(e.name)).map((e) => e.name) : [];
  return (
    <div className="ow-files__status" data-testid="files-status">
      <span>{itemCountText(count)}</span>
      <span>{source === 'local' ? 'Local' : 'Razadozaz'}</span>
      <span>{selectionText(names)}</span>
      {progress && (
        <span className="ow-files__progress" role="status" data-testid="files-progress">
          {progress.label} {progress.done}/{progress.total}
          <progress max={progress.total} value={progress.done} />
        </span>
      )}
    </div>
  );
}

export default function FilesApp(_props: AppViewProps) {
  const [store] = useState(createFilesStore);
  const root = useRef<HTMLDivElement>(null);
  const [dialog, setDialog] = useState<DialogRequest | null>(null);
  const [form, setForm] = useState<'folder' | 'document' | null>(null);
  const loading = useStore(store, (s) => s.loading);
  const error = useStore(store, (s) => s.error);
  const message = useStore(store, (s) => s.message);
  const count = useStore(store, (s) => s.shown.length);
  const view = useStore(store, (s) => s.view);
  const dropHover = useStore(store, (s) => s.dropHover);
  const source = useStore(store, (s) => s.source);

  useEffect(() => {
    void store.getState().start();
  }, [store]);
  useDesktopDrops(store, root);
  useHandover(HANDOVER.filesSelection, (value) => void store.getState().openSelection(value));

  const confirmDelete = (names: string[]) => {
    const s = store.getState();
    const one = names.length === 1 ? s.entries.find((e) => e.name === names[0]) : undefined;
    setDialog({
      kind: 'confirm',
      title: one ? (one.type === 'folder' ? 'Delete folder?' : 'Delete file?') : `Delete ${names.length} items?`,
      text: `Are you sure you want to delete ${itemsText(names)}? This action cannot be undone.`,
      confirm: 'Delete',
      onConfirm: () => void store.getState().remove(names),
    });
  };

  const askArchive = (names: string[]) => {
    if (!names.length) return store.getState().setMessage('Nothing selected');
    setDialog({
      kind: 'prompt',
      title: names.length === 1 ? 'Compress to .zip' : `Compress ${names.length} items to .zip`,
      label: 'Archive name',
      value: defaultArchiveName(names, new Date()),
      validate: (v) => {
        const r = checkArchiveName(v);
        return r && 'error' in r ? r.error : null;
      },
      onConfirm: (v) => {
        const r = checkArchiveName(v);
        if (r && 'name' in r) void store.getState().compress(names, r.name);
      },
    });
  };

  const entryMenu = (e: MouseEvent, entry: FileEntry) => {
    const s = store.getState();
    if (!s.selection.names.has(entry.name)) s.selectOnly(entry.name);
    const selected = selectedNames(store.getState());
    const group = selected.length ? selected : [entry.name];
    const workspace = s.source === 'workspace';
    const ext = extensionOf(entry.name);
    const apps = entry.type === 'file' && ext ? appsForExtension(ext) : [];
    const current = ext ? openingAppFor(ext, s.associations) : undefined;
    const path = joinPath(s.path, entry.name);
    const items: MenuItem[] = [{ label: 'Open', action: () => void s.open(entry) }];
    if (apps.length) {
      items.push({ label: 'Open with', submenu: apps.map((a) => ({ label: a.id === current ? `${a.title} (default)` : a.title, action: () => void s.open(entry, a.id) })) });
      items.push({ label: `Set default for .${ext}`, submenu: apps.map((a) => ({ label: a.title, active: a.id === current, action: () => s.setDefaultApp(ext, a.id, a.title) })) });
    }
    items.push('divider');
    if (workspace) {
      items.push({ label: group.length > 1 ? `Copy ${group.length} items` : 'Copy', action: () => s.copy(group, 'copy') });
      items.push({ label: group.length > 1 ? `Cut ${group.length} items` : 'Cut', action: () => s.copy(group, 'cut') });
      const clip = s.clipboard;
      if (clip && entry.type === 'folder') items.push({ label: `Paste into ${plainName(entry.name)}`, action: () => void s.paste(path) });
    }
    items.push({ label: 'Rename', action: () => s.startRename(entry.name) });
    items.push({ label: 'Delete', danger: true, action: () => confirmDelete(group) });
    if (entry.type === 'folder' && workspace) {
      const fav = s.favourites.includes(path);
      items.push({ label: fav ? 'Remove from Favourites' : 'Add to Favourites', action: () => s.toggleFavourite(path) });
    }
    if (workspace) {
      items.push('divider');
      items.push({ label: 'Share…', action: () => setDialog({ kind: 'share', path, name: entry.name, isFolder: entry.type === 'folder' }) });
      items.push({ label: group.length > 1 ? `Compress ${group.length} items to .zip` : 'Compress to .zip', action: () => askArchive(group) });
      if (ext === 'zip' && entry.type === 'file') items.push({ label: 'Extract here', action: () => void s.extract(entry.name) });
    }
    items.push('divider');
    items.push({
      label: 'Get Info',
      action: () =>
        setDialog({ kind: 'info', title: entry.name, rows: [['Kind', kindText(entry)], ['Size', entry.size], ['Modified', formatModified(entry.modified)], ['Location', s.path]] }),
    });
    openContextMenu(e, items);
  };

  const backgroundMenu = (e: MouseEvent) => {
    const s = store.getState();
    s.clearSelection();
    const items: MenuItem[] = [];
    if (s.clipboard && s.source === 'workspace') {
      const n = s.clipboard.paths.length;
      items.push({ label: n === 1 ? 'Paste 1 item' : `Paste ${n} items`, action: () => void s.paste() });
      items.push('divider');
    }
    items.push({ label: 'New Folder', action: () => void s.createUntitledFolder() });
    if (s.source === 'workspace') {
      items.push({ label: 'New Document', action: () => void s.createUntitledDocument('odt') });
      items.push({ label: 'New Spreadsheet', action: () => void s.createUntitledDocument('ods') });
      items.push({ label: 'New Presentation', action: () => void s.createUntitledDocument('odp') });
    }
    openContextMenu(e, items);
  };

  const onKeyDown = (e: KeyboardEvent) => {
    const s = store.getState();
    const target = e.target as HTMLElement;
    if (s.renaming || target.closest('input, textarea, select, .ow-files__dialog')) return;
    if (s.source !== 'workspace' || !serverReads()) return;
    const mod = e.ctrlKey || e.metaKey;
    const key = e.key.toLowerCase();
    if (mod && (key === 'c' || key === 'x')) {
      e.preventDefault();
      s.copy(selectedNames(s), key === 'c' ? 'copy' : 'cut');
    } else if (mod && key === 'v') {
      e.preventDefault();
      void s.paste();
    } else if (e.key === 'Escape') s.clearClipboard();
  };

  const hoverCount = dropHover?.length ?? 0;
  return (
    <div ref={root} className="ow-files" data-testid="files-app" onKeyDown={onKeyDown}>
      <Sidebar store={store} />
      <div className="ow-files__main">
        <Toolbar store={store} onNewFolder={() => setForm('folder')} onNewDocument={() => setForm('document')} />
        {form === 'folder' && (
          <InlineForm label="Folder name" initial="" onCancel={() => setForm(null)} onSubmit={(v) => void store.getState().createFolder(v).then((ok) => ok && setForm(null))} />
        )}
        {form === 'document' && (
          <InlineForm
            label="Name"
            initial="Untitled.odt"
            choices={[['odt', 'Document (.odt)'], ['ods', 'Spreadsheet (.ods)'], ['odp', 'Presentation (.odp)']]}
            onCancel={() => setForm(null)}
            onSubmit={(v, c) => {
              setForm(null);
              void store.getState().createOfficeDocument(v, c as 'odt' | 'ods' | 'odp');
            }}
          />
        )}
        {hoverCount > 0 && (
          <div className="ow-files__banner" data-testid="files-drop-banner">
            {hoverCount === 1 ? `Drop to open ${baseName(dropHover![0]!)} in Local Files` : `Drop to open ${hoverCount} items in Local Files`}
          </div>
        )}
        {(message || error) && (
          <div className={`ow-files__message${error ? ' is-error' : ''}`} role="status" data-testid="files-message">
            {error ?? message}
          </div>
        )}
        {view === 'list' && <SortHeader store={store} />}
        <div className="ow-files__body">
          <FileList store={store} onContextMenu={entryMenu} onBackgroundMenu={backgroundMenu} />
          {!loading && !error && count === 0 && (
            <div className="ow-files__empty">This folder is empty</div>
          )}
          {loading && count === 0 && <div className="ow-files__empty">Loading folder…</div>}
        </div>
        <StatusBar store={store} />
      </div>
      {dialog && <Dialog request={dialog} onClose={() => setDialog(null)} />}
      <span hidden data-testid="files-source">{source}</span>
    </div>
  );
}
