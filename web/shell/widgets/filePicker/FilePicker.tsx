// The workspace file picker: the open, save and choose-folder dialog that apps
// embed. In local mode it browses the disk through the shell; otherwise the
// workspace server's files.
import { useEffect, useMemo, useState } from 'react';
import { getRuntimeContext, isLocalMode } from '../../bridge';
import { invoke } from '../../bridge/invoke';
import { joinPath, plainName } from '../../paths';
import { fromNativeEntries } from '../../sdk/fs';
import { NEXTCLOUD_ROOT, readFilePreferences, readResourceFromServer } from '../../server/files';
import { readBool, STORAGE_KEYS, writeBool } from '../../storage';
import { Dialog } from '../../ui/Dialog';
import {
  breadcrumb,
  checkSaveName,
  confirmLabel,
  emptyText,
  formatOfName,
  initialFormat,
  isWithin,
  localStartFolder,
  nameForFormat,
  pickerEntries,
  pickerTitle,
  readLastDir,
  readRecent,
  rememberLastDir,
  rememberRecent,
  savedName,
  startFolder,
  upFrom,
  type PickerEntry,
  type PickerMode,
  type SaveFormat,
} from './pickerModel';
import { EntryIcon, HiddenFilesIcon } from './fileIcons';
import './filePicker.css';

export type { PickerMode, SaveFormat } from './pickerModel';

export interface FilePickerProps {
  mode: PickerMode;
  /** Keeps the last and recent folders apart per purpose. */
  stateKey: string;
  /** The files listed, by extension; `NO_EXTENSION` lists those without one. */
  extensions?: readonly string[];
  defaultFilename?: string;
  saveFormats?: readonly SaveFormat[];
  title?: string;
  /** The picker never leaves this folder. */
  rootDir?: string;
  onCancel(): void;
  onConfirm(path: string): void;
}

async function listFolder(path: string, local: boolean): Promise<PickerEntry[]> {
  if (local) return fromNativeEntries(await invoke('native_list_directory', { path }));
  const resource = await readResourceFromServer(path);
  if (resource.kind !== 'folder') throw new Error(`${path} is not a folder`);
  return resource.entries.map((e) => ({ name: e.name, type: e.kind }));
}

async function isFolder(path: string, local: boolean): Promise<boolean> {
  try {
    await listFolder(path, local);
    return true;
  } catch {
    return false;
  }
}

interface Place {
  label: string;
  path: string;
  group: 'Favourites' | 'Locations' | 'Recent';
}

export function FilePicker(props: FilePickerProps) {
  const { mode, stateKey, rootDir } = props;
  const local = isLocalMode();
  const formats = props.saveFormats ?? [];
  const [folder, setFolder] = useState<string | null>(null);
  const [entries, setEntries] = useState<PickerEntry[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const [selected, setSelected] = useState<string | null>(null);
  const [showHidden, setShowHidden] = useState(() => readBool(STORAGE_KEYS.fmShowHidden, false));
  const [filename, setFilename] = useState(props.defaultFilename ?? '');
  const [format, setFormat] = useState(() => initialFormat(props.defaultFilename ?? '', formats));
  const [saveError, setSaveError] = useState<string | null>(null);
  const [places, setPlaces] = useState<Place[]>([]);

  // The start folder: stored, else home; in local mode the real home.
  useEffect(() => {
    let gone = false;
    const stored = readLastDir(stateKey);
    if (!local) {
      setFolder(startFolder(stored, rootDir));
      return;
    }
    getRuntimeContext().then(
      (ctx) => !gone && setFolder(ctx.homeDirectory ? localStartFolder(stored, ctx.homeDirectory, rootDir) : startFolder(stored, rootDir)),
      () => !gone && setFolder(startFolder(stored, rootDir)),
    );
    return () => {
      gone = true;
    };
  }, [stateKey, rootDir, local]);

  useEffect(() => {
    if (folder === null) return;
    let gone = false;
    setLoading(true);
    setError(null);
    setSelected(null);
    listFolder(folder, local).then(
      (list) => {
        if (gone) return;
        setEntries(list);
        setLoading(false);
        rememberLastDir(stateKey, folder);
      },
      (e: unknown) => {
        if (gone) return;
        setEntries([]);
        setLoading(false);
        setError(e instanceof Error && e.message ? e.message : 'Failed to load folder.');
      },
    );
    return () => {
      gone = true;
    };
  }, [folder, local, stateKey]);

  // Places are shown only once a read proves each is a folder (and inside the root).
  useEffect(() => {
    let gone = false;
    const recent = readRecent(stateKey).map((p): Place => ({ label: p.slice(p.lastIndexOf('/') + 1) || p, path: p, group: 'Recent' }));
    const build = async (): Promise<Place[]> => {
      if (local) {
        const home = (await getRuntimeContext().catch(() => null))?.homeDirectory;
        return [...(home ? [{ label: 'Home', path: home, group: 'Locations' as const }] : []), ...recent];
      }
      const prefs = await readFilePreferences();
      return [
        ...prefs.favouritePaths.map((p): Place => ({ label: p.slice(p.lastIndexOf('/') + 1) || p, path: p, group: 'Favourites' })),
        { label: 'Nextcloud', path: NEXTCLOUD_ROOT, group: 'Locations' },
        ...recent,
      ];
    };
    void build().then(async (candidates) => {
      const inside = candidates.filter((p) => !rootDir || isWithin(rootDir, p.path));
      const checks = await Promise.all(inside.map((p) => isFolder(p.path, local)));
      if (!gone) setPlaces(inside.filter((_, i) => checks[i]));
    });
    return () => {
      gone = true;
    };
  }, [stateKey, rootDir, local]);

  const shown = useMemo(() => pickerEntries(entries, { extensions: props.extensions, showHidden }), [entries, props.extensions, showHidden]);

  const confirm = (path: string) => {
    if (folder) rememberRecent(stateKey, folder);
    props.onConfirm(path);
  };

  const onConfirmButton = () => {
    if (!folder) return;
    if (mode === 'folder') return confirm(folder);
    if (mode === 'open') {
      if (selected) confirm(joinPath(folder, selected));
      return;
    }
    const checked = checkSaveName(filename);
    if ('error' in checked) return setSaveError(checked.error);
    confirm(joinPath(folder, savedName(checked.name, format, formats)));
  };

  const up = folder ? upFrom(folder, { serverMode: !local, rootDir }) : null;
  const title = props.title ?? pickerTitle(mode, local);
  const status = mode === 'open' ? (selected ? `Selected: ${selected}` : 'Double-click a file to open') : null;
  const group = (g: Place['group']) => places.filter((p) => p.group === g);

  return (
    <Dialog
      title={title}
      onClose={props.onCancel}
      overDesktop
      closeOnPressOutside
      className="ow-picker"
      bodyClassName="ow-picker__content"
      testId="file-picker"
      headerExtra={
        <button type="button" className="ow-picker__hidden" aria-pressed={showHidden} title="Show hidden files" aria-label="Show hidden files" onClick={() => (writeBool(STORAGE_KEYS.fmShowHidden, !showHidden), setShowHidden(!showHidden))}>
          <HiddenFilesIcon shown={showHidden} />
        </button>
      }
      buttons={
        <>
          <span className="ow-picker__status">{status}</span>
          <button type="button" onClick={props.onCancel}>Cancel</button>
          <button type="button" className="ow-picker__confirm" disabled={mode === 'open' && !selected} onClick={onConfirmButton}>
            {confirmLabel(mode)}
          </button>
        </>
      }
    >
        <div className="ow-picker__body">
          <nav className="ow-picker__places" aria-label="Places">
            {places.length === 0 && <p className="ow-picker__hint">No locations yet. Star a folder in Files to add it here.</p>}
            {(['Favourites', 'Locations', 'Recent'] as const).map((g) =>
              group(g).length ? (
                <div key={g}>
                  <h3>{g}</h3>
                  {group(g).map((p) => (
                    <button key={`${g}:${p.path}`} type="button" className={folder === p.path ? 'is-active' : ''} onClick={() => setFolder(p.path)} title={p.path}>
                      {p.label}
                    </button>
                  ))}
                </div>
              ) : null,
            )}
          </nav>
          <div className="ow-picker__main">
            <div className="ow-picker__path">
              <button type="button" aria-label="Up" title="Up" disabled={up === null} onClick={() => up && setFolder(up)}>↑</button>
              {folder &&
                breadcrumb(folder, rootDir).map((b, i) => (
                  <span key={b.path}>
                    {i > 0 && <span className="ow-picker__sep">›</span>}
                    <button type="button" onClick={() => setFolder(b.path)}>{b.label}</button>
                  </span>
                ))}
            </div>
            <ul className="ow-picker__list" role="listbox" aria-label="Entries" data-testid="file-picker-list">
              {error && <li className="ow-picker__note is-error">{error}</li>}
              {!error && loading && <li className="ow-picker__note">Loading folder…</li>}
              {!error && !loading && shown.length === 0 && <li className="ow-picker__note">{emptyText(entries)}</li>}
              {shown.map((e) => (
                <li
                  key={e.name}
                  role="option"
                  aria-selected={selected === e.name}
                  data-name={e.name}
                  className={selected === e.name ? 'is-selected' : ''}
                  onClick={() => (e.type === 'folder' ? setSelected(null) : (setSelected(e.name), mode === 'save' && setFilename(e.name)))}
                  onDoubleClick={() => (e.type === 'folder' ? setFolder(joinPath(folder!, e.name)) : mode === 'open' ? confirm(joinPath(folder!, e.name)) : undefined)}
                >
                  <EntryIcon name={e.name} type={e.type} size={18} /> {plainName(e.name)}
                </li>
              ))}
            </ul>
          </div>
        </div>
        {mode === 'save' && (
          <div className="ow-picker__save">
            <label>
              Filename:
              <input
                value={filename}
                placeholder="Untitled.txt"
                onChange={(e) => {
                  // The format follows an extension typed into the name, so what is written is what the name says.
                  const typed = formatOfName(e.target.value, formats);
                  if (typed) setFormat(typed);
                  setFilename(e.target.value);
                  setSaveError(null);
                }}
                onKeyDown={(e) => e.key === 'Enter' && onConfirmButton()}
              />
            </label>
            {formats.length > 0 && (
              <label>
                Format:
                <select
                  value={format}
                  onChange={(e) => {
                    setFormat(e.target.value);
                    setFilename(nameForFormat(filename, e.target.value, formats));
                  }}
                >
                  {formats.map((f) => <option key={f.extension} value={f.extension}>{f.label}</option>)}
                </select>
              </label>
            )}
            {saveError && <p className="ow-picker__note is-error" role="alert">{saveError}</p>}
          </div>
        )}
    </Dialog>
  );
}
