// The state of one Files window and its operations. Every operation sets its
// result at once (listing, selection, message line), so the views only draw.
import { createStore, type StoreApi } from 'zustand/vanilla';
import { HANDOVER } from '../../shell/apps/handover';
import { localMediaUrl } from '../../shell/bridge';
import { fs } from '../../shell/sdk';
import {
  copyOnServer,
  createFolderViaServer,
  createOfficeDocumentFromTemplate,
  deleteOnServer,
  downloadFromServer,
  importOfficeDocumentToWorkspace,
  moveOnServer,
  NEXTCLOUD_ROOT,
  readFilePreferences,
  readResourceFromServer,
  renameOnServer,
  saveBinaryFileToWorkspace,
  saveFilePreferences,
  WORKSPACE_HOME,
  type FileEntry,
} from '../../shell/server/files';
import { readBool, readString, STORAGE_KEYS, writeBool, writeString } from '../../shell/storage';
import { itemsText, sortEntries, visibleEntries, type SortKey, type SortOrder, nextSort } from './listing';
import { importedOfficeName, isOfficeFile, officeDocumentName, pasteName, renameTarget, untitledDocumentName, untitledFolderName } from './naming';
import { openTargetFor } from './opening';
import { baseName, extensionOf, isInside, joinPath, parentPath, splitExtension, plainName } from '../../shell/paths';
import { clickSelection, EMPTY_SELECTION, selectedInOrder, type ClickModifiers, type Selection } from './selection';
import * as svc from './services';
import { ARCHIVE_LIMIT_BYTES, buildArchive, extractArchive, formatArchiveSize, type ArchiveFile } from './zip';

export type Source = svc.Source;
export type ViewMode = 'list' | 'icons';

export interface Clipboard {
  operation: 'copy' | 'cut';
  paths: string[];
  sourceFolder: string;
}

export interface Progress {
  label: string;
  done: number;
  total: number;
}

export interface FilesState {
  source: Source;
  path: string;
  home: string | null;
  entries: FileEntry[];
  /** The entries as shown: hidden ones filtered, sorted. */
  shown: FileEntry[];
  loading: boolean;
  error: string | null;
  message: string | null;
  sort: SortOrder;
  view: ViewMode;
  showHidden: boolean;
  selection: Selection;
  renaming: string | null;
  clipboard: Clipboard | null;
  favourites: string[];
  associations: Record<string, string>;
  progress: Progress | null;
  /** Paths hovering over the window from the desktop. */
  dropHover: string[] | null;
}

export interface FilesOperations {
  start(): Promise<void>;
  go(source: Source, path: string, select?: string | null): Promise<void>;
  reload(): Promise<void>;
  setSort(key: SortKey): void;
  setView(view: ViewMode): void;
  setShowHidden(on: boolean): void;
  click(index: number, mods: ClickModifiers): void;
  selectOnly(name: string | null): void;
  clearSelection(): void;
  setMessage(message: string | null): void;
  startRename(name: string): void;
  cancelRename(): void;
  rename(name: string, input: string): Promise<void>;
  remove(names: string[]): Promise<void>;
  createFolder(name: string): Promise<boolean>;
  createUntitledFolder(): Promise<void>;
  createOfficeDocument(input: string, extension: 'odt' | 'ods' | 'odp'): Promise<void>;
  createUntitledDocument(extension: 'odt' | 'ods' | 'odp'): Promise<void>;
  open(entry: FileEntry, appId?: string): Promise<void>;
  copy(names: string[], operation: 'copy' | 'cut'): void;
  clearClipboard(): void;
  paste(targetFolder?: string): Promise<void>;
  dropPaths(paths: string[], fromFolder: string, targetFolder: string, copy: boolean): Promise<void>;
  compress(names: string[], archiveName: string): Promise<void>;
  extract(name: string): Promise<void>;
  setDefaultApp(extension: string, appId: string, title: string): void;
  toggleFavourite(path: string): void;
  setDropHover(paths: string[] | null): void;
  handleDesktopDrop(paths: string[]): Promise<void>;
  openSelection(value: unknown): Promise<void>;
  thumbnailUrl(name: string): string | null;
}

export type FilesStore = StoreApi<FilesState & FilesOperations>;

function errorText(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : typeof error === 'string' && error ? error : fallback;
}

function shownOf(entries: FileEntry[], showHidden: boolean, sort: SortOrder): FileEntry[] {
  return sortEntries(visibleEntries(entries, showHidden), sort);
}

const SERVER_FOLDERS_NEEDED = 'Enable server-backed file reads/writes to create folders here.';

export function createFilesStore(): FilesStore {
  return createStore<FilesState & FilesOperations>((set, get) => {
    let loadToken = 0;

    const pathOf = (name: string) => joinPath(get().path, name);
    const entryOf = (name: string) => get().entries.find((e) => e.name === name);
    const names = () => new Set(get().entries.map((e) => e.name));

    const apply = (entries: FileEntry[]) => {
      const s = get();
      set({ entries, shown: shownOf(entries, s.showHidden, s.sort) });
    };

    const canWriteHere = (): boolean => (get().source === 'local' ? svc.inShell() : svc.serverReads());

    const load = async (select: string | null = null): Promise<void> => {
      const token = ++loadToken;
      const { source, path } = get();
      set({ loading: true, error: null });
      try {
        const entries = source === 'local' ? await svc.listLocal(path) : await svc.listWorkspace(path);
        if (token !== loadToken) return;
        apply(entries);
        const shown = get().shown;
        const index = select === null ? -1 : shown.findIndex((e) => e.name === select);
        set({ loading: false, selection: index < 0 ? EMPTY_SELECTION : { names: new Set([select!]), anchor: index } });
      } catch (error) {
        if (token !== loadToken) return;
        const fallback = source === 'local' ? 'Native file read failed.' : 'Server file read failed.';
        set({ loading: false, entries: [], shown: [], error: errorText(error, fallback) });
      }
    };

    const withProgress = async <T,>(label: string, total: number, work: (step: () => void) => Promise<T>): Promise<T> => {
      set({ progress: { label, done: 0, total } });
      try {
        return await work(() => {
          const p = get().progress;
          if (p) set({ progress: { ...p, done: p.done + 1 } });
        });
      } finally {
        set({ progress: null });
      }
    };

    /** Reads an office file from disk, brings it into Razadozaz and opens it there. */
    const importLocalOffice = async (path: string): Promise<void> => {
      if (!svc.inShell()) throw new Error('Local office import requires the native shell.');
      if (!svc.serverReads()) throw new Error('Enable server-backed file reads/writes to import local office documents into Razadozaz.');
      set({ message: 'Importing local office document into Razadozaz and opening Collabora…' });
      try {
        const bytes = await fs.readFileBytes(path, svc.APP_ID);
        const name = importedOfficeName(baseName(path), new Date());
        const imported = await importOfficeDocumentToWorkspace(NEXTCLOUD_ROOT, name, bytes);
        const importedName = baseName(imported.path);
        set({ source: 'workspace', path: parentPath(imported.path), renaming: null });
        await load(importedName);
        await svc.openInOfficeEditor(imported.path);
        set({ message: `Imported ${importedName} into Razadozaz and opened it.` });
      } catch (error) {
        set({ message: errorText(error, 'Failed to import local office document.') });
      }
    };

    const transfer = async (paths: string[], target: string, copy: boolean, failure: string): Promise<void> => {
      const taken = new Set(target === get().path ? names() : await listNames(target));
      const work = paths.filter((p) => copy || parentPath(p) !== target);
      if (!work.length) return;
      const verb = copy ? 'Copied' : 'Moved';
      try {
        await withProgress(copy ? 'Copying' : 'Moving', work.length, async (step) => {
          for (const source of work) {
            const name = pasteName(baseName(source), taken);
            taken.add(name);
            if (copy) await copyOnServer(source, joinPath(target, name));
            else await moveOnServer(source, joinPath(target, name));
            step();
          }
        });
        const what = itemsText(work.map(baseName));
        set({ message: `${verb} ${what}.` });
        svc.notify(verb, what);
      } catch (error) {
        set({ message: errorText(error, failure) });
      }
      await load();
    };

    const listNames = async (folder: string): Promise<string[]> => {
      try {
        return (await svc.listWorkspace(folder)).map((e) => e.name);
      } catch {
        return [];
      }
    };

    const savePreferences = (patch: Parameters<typeof saveFilePreferences>[0]) => {
      if (!svc.localMode() && svc.serverReads()) void saveFilePreferences(patch);
    };

    return {
      source: 'workspace',
      path: NEXTCLOUD_ROOT,
      home: null,
      entries: [],
      shown: [],
      loading: false,
      error: null,
      message: null,
      sort: { key: 'name', direction: 'asc' },
      view: readString(STORAGE_KEYS.fmView) === 'icons' ? 'icons' : 'list',
      showHidden: readBool(STORAGE_KEYS.fmShowHidden, false),
      selection: EMPTY_SELECTION,
      renaming: null,
      clipboard: null,
      favourites: [],
      associations: {},
      progress: null,
      dropHover: null,

      async start() {
        if (svc.inShell()) {
          set({ source: 'local', path: WORKSPACE_HOME });
          const home = await svc.homeDirectory();
          set({ home, path: home ?? WORKSPACE_HOME });
        }
        const loading = load();
        if (!svc.localMode() && svc.serverReads()) {
          void readFilePreferences().then((p) => set({ favourites: p.favouritePaths, associations: p.fileAssociations }));
        }
        await loading;
      },

      async go(source, path, select = null) {
        set({ source, path, selection: EMPTY_SELECTION, message: null, error: null, renaming: null });
        await load(select);
      },

      reload: () => load(),

      setSort(key) {
        const sort = nextSort(get().sort, key);
        set({ sort, shown: shownOf(get().entries, get().showHidden, sort) });
      },

      setView(view) {
        writeString(STORAGE_KEYS.fmView, view);
        set({ view });
      },

      setShowHidden(on) {
        writeBool(STORAGE_KEYS.fmShowHidden, on);
        set({ showHidden: on, shown: shownOf(get().entries, on, get().sort) });
      },

      click(index, mods) {
        set({ selection: clickSelection(get().selection, get().shown.map((e) => e.name), index, mods) });
      },

      selectOnly(name) {
        const index = name === null ? -1 : get().shown.findIndex((e) => e.name === name);
        set({ selection: index < 0 ? EMPTY_SELECTION : { names: new Set([name!]), anchor: index } });
      },

      clearSelection: () => set({ selection: EMPTY_SELECTION }),
      setMessage: (message) => set({ message }),
      startRename: (name) => set({ renaming: name }),
      cancelRename: () => set({ renaming: null }),

      async rename(name, input) {
        const entry = entryOf(name);
        set({ renaming: null });
        if (!entry) return;
        const target = renameTarget(name, input, entry.type === 'folder');
        if (target === null) return;
        try {
          if (get().source === 'local') await fs.rename(pathOf(name), target, svc.APP_ID);
          else await renameOnServer(pathOf(name), target);
          set({ message: `Renamed ${plainName(name)} to ${plainName(target)}.` });
          svc.notify('Renamed', `${name} → ${target}`);
          await load(target);
        } catch (error) {
          set({ message: errorText(error, 'Rename failed.') });
        }
      },

      async remove(list) {
        if (!list.length) return;
        const source = get().source;
        try {
          await withProgress('Deleting', list.length, async (step) => {
            for (const name of list) {
              if (source === 'local') await fs.delete(pathOf(name), svc.APP_ID);
              else await deleteOnServer(pathOf(name));
              step();
            }
          });
          const what = itemsText(list);
          set({ message: `Deleted ${what}.` });
          svc.notify('Deleted', `Removed ${what}`);
        } catch (error) {
          set({ message: errorText(error, 'Delete failed.') });
        }
        await load();
      },

      async createFolder(input) {
        const name = input.trim();
        if (!name) return false;
        if (!canWriteHere()) {
          set({ message: SERVER_FOLDERS_NEEDED });
          return false;
        }
        try {
          if (get().source === 'local') await fs.mkdir(pathOf(name), svc.APP_ID);
          else await createFolderViaServer(get().path, name);
          set({ message: `Created folder ${name}.` });
          svc.notify('Folder Created', name);
          await load(name);
          return true;
        } catch (error) {
          set({ message: errorText(error, 'Failed to create folder.') });
          return false;
        }
      },

      async createUntitledFolder() {
        if (!canWriteHere()) {
          set({ message: SERVER_FOLDERS_NEEDED });
          return;
        }
        const name = untitledFolderName(names());
        try {
          if (get().source === 'local') await fs.mkdir(pathOf(name), svc.APP_ID);
          else await createFolderViaServer(get().path, name);
          await load(name);
          set({ renaming: name });
        } catch (error) {
          set({ message: errorText(error, 'Failed to create folder.') });
        }
      },

      async createOfficeDocument(input, extension) {
        if (get().source !== 'workspace') {
          set({ message: 'New office documents are available from the Razadozaz source.' });
          return;
        }
        if (!svc.serverReads()) {
          set({ message: 'Enable server-backed file reads/writes to create office files.' });
          return;
        }
        const name = officeDocumentName(input, extension);
        try {
          const created = await createOfficeDocumentFromTemplate(get().path, name);
          await load(baseName(created.path));
          await svc.openInOfficeEditor(created.path);
          set({ message: `Created ${baseName(created.path)} in Razadozaz.` });
        } catch (error) {
          set({ message: errorText(error, 'Failed to open office document.') });
        }
      },

      async createUntitledDocument(extension) {
        if (get().source !== 'workspace' || !svc.serverReads()) {
          set({ message: get().source !== 'workspace' ? 'New office documents are available from the Razadozaz source.' : 'Enable server-backed file reads/writes to create office files.' });
          return;
        }
        const name = untitledDocumentName(extension, names());
        try {
          const created = await createOfficeDocumentFromTemplate(get().path, name);
          await load(baseName(created.path));
          set({ renaming: baseName(created.path) });
        } catch (error) {
          set({ message: errorText(error, 'Failed to open office document.') });
        }
      },

      async open(entry, appId) {
        const { source } = get();
        const path = pathOf(entry.name);
        if (entry.type === 'folder') {
          await get().go(source, path);
          return;
        }
        const associations = appId ? { ...get().associations, [extensionOf(entry.name)]: appId } : get().associations;
        const route = openTargetFor(entry.name, associations);
        if (!route) {
          set({ message: `No app opens ${plainName(entry.name)}.` });
          return;
        }
        const readable = source === 'local' ? svc.inShell() : svc.serverReads();
        const { target } = route;
        try {
          switch (target.kind) {
            case 'handover':
              if (!readable && target.needsServer) throw new Error(target.needsServer);
              svc.handOverTo(target.channel, target.channel === HANDOVER.pdfViewer || target.channel === HANDOVER.videoPlayer || target.channel === HANDOVER.musicPlayer || target.channel === HANDOVER.paint ? { path, filename: entry.name } : { path, filename: entry.name, source });
              break;
            case 'image': {
              const siblings = get()
                .shown.filter((e) => e.type === 'file' && openTargetFor(e.name, {})?.appId === 'image-viewer')
                .map((e) => pathOf(e.name));
              svc.handOverTo(target.channel, { path, filename: entry.name, imageUrl: '', siblings });
              break;
            }
            case 'calendar-ics': {
              if (!readable) throw new Error('Enable server-backed file reads to open .ics files.');
              try {
                let ics: string;
                if (source === 'local') ics = await fs.readFile(path, svc.APP_ID);
                else {
                  const resource = await readResourceFromServer(path);
                  if (resource.kind !== 'file') throw new Error('');
                  ics = resource.content;
                }
                svc.handOverTo(HANDOVER.calendarIcsImport, { ics, filename: entry.name });
              } catch {
                throw new Error('Failed to open .ics file.');
              }
              break;
            }
            case 'office':
              if (source === 'local') await importLocalOffice(path);
              else await svc.openInOfficeEditor(path);
              break;
          }
        } catch (error) {
          set({ message: errorText(error, target.kind === 'office' ? 'Failed to open office document.' : 'Failed to open file.') });
        }
      },

      copy(list, operation) {
        if (!list.length) return;
        set({ clipboard: { operation, paths: list.map(pathOf), sourceFolder: get().path } });
      },

      clearClipboard: () => set({ clipboard: null }),

      async paste(targetFolder) {
        const clip = get().clipboard;
        if (!clip || get().source !== 'workspace') return;
        const target = targetFolder ?? get().path;
        const copy = clip.operation === 'copy';
        // Cut and pasted back where it came from: nothing to do.
        if (!copy && clip.sourceFolder === target) return;
        await transfer(clip.paths, target, copy, 'Paste failed.');
        if (!copy) set({ clipboard: null });
      },

      async dropPaths(paths, fromFolder, targetFolder, copy) {
        if (get().source !== 'workspace') return;
        if (!copy && fromFolder === targetFolder) {
          set({ message: 'Already in this folder.' });
          return;
        }
        // A folder dropped into itself or below itself would never end.
        if (paths.some((p) => isInside(p, targetFolder))) {
          set({ message: 'Drop failed.' });
          return;
        }
        await transfer(paths, targetFolder, copy, 'Drop failed.');
      },

      async compress(list, archiveName) {
        if (!list.length) {
          set({ message: 'Nothing selected' });
          return;
        }
        const base = get().path;
        try {
          const files: Array<{ path: string; relative: string }> = [];
          const walk = async (path: string, relative: string): Promise<void> => {
            const resource = await readResourceFromServer(path);
            if (resource.kind === 'file') {
              files.push({ path, relative });
              return;
            }
            for (const e of resource.entries) {
              if (e.kind === 'folder') await walk(joinPath(path, e.name), `${relative}/${e.name}`);
              else files.push({ path: joinPath(path, e.name), relative: `${relative}/${e.name}` });
            }
          };
          for (const name of list) {
            const entry = entryOf(name);
            if (entry?.type === 'folder') await walk(pathOf(name), name);
            else files.push({ path: pathOf(name), relative: name });
          }
          if (!files.length) throw new Error('No files to compress');
          let total = 0;
          const packed: ArchiveFile[] = [];
          await withProgress(`Compressing ${archiveName}`, files.length, async (step) => {
            for (const f of files) {
              const bytes = await downloadFromServer(f.path);
              total += bytes.length;
              if (total > ARCHIVE_LIMIT_BYTES) throw new Error('Archive would exceed 1.00 GB. Use a server-side ZIP for large jobs.');
              packed.push({ path: isInside(base, f.path) ? f.path.slice(base === '/' ? 1 : base.length + 1) : baseName(f.path), bytes });
              step();
            }
          });
          const archive = buildArchive(packed);
          const target = pasteName(archiveName, names());
          await saveBinaryFileToWorkspace(joinPath(base, target), archive, svc.APP_ID);
          const summary = `${target} · ${packed.length} file(s) · ${formatArchiveSize(archive.length)}`;
          set({ message: `Created ${target}.` });
          svc.notify('Archive created', summary);
          await load(target);
        } catch (error) {
          set({ message: errorText(error, 'Compress failed.') });
        }
      },

      async extract(name) {
        const base = get().path;
        const archivePath = pathOf(name);
        const stem = splitExtension(name).stem || name;
        const targetRoot = joinPath(base, stem);
        const created: string[] = [];
        const written: string[] = [];
        try {
          const bytes = await downloadFromServer(archivePath);
          if (bytes.length > ARCHIVE_LIMIT_BYTES) throw new Error('Archive larger than 1.00 GB. Use a server-side extract.');
          // Every name and both limits are checked here, before anything is written.
          const { plan, contents } = extractArchive(bytes);
          const ensureFolder = async (parent: string, folder: string) => {
            try {
              const made = await createFolderViaServer(parent, folder);
              created.push(made.path);
            } catch (error) {
              const text = errorText(error, '');
              if (!/already exists|\(409\)/i.test(text)) throw error;
            }
          };
          await withProgress(`Extracting ${name}`, plan.files.length, async (step) => {
            await ensureFolder(base, stem);
            for (const folder of plan.folders) await ensureFolder(joinPath(targetRoot, parentPath(`/${folder}`).slice(1)), baseName(folder));
            for (const f of plan.files) {
              const target = joinPath(targetRoot, f.path);
              if (!isInside(targetRoot, target)) throw new Error(`Archive entry escapes target folder: ${f.name}`);
              await saveBinaryFileToWorkspace(target, contents.get(f.path) ?? new Uint8Array(), svc.APP_ID);
              written.push(target);
              step();
            }
          });
          let size = 0;
          for (const b of contents.values()) size += b.length;
          svc.notify('Archive extracted', `${plan.files.length} file(s) → ${stem}/ · ${formatArchiveSize(size)}`);
          set({ message: `Extracted ${plainName(name)}.` });
          await load(stem);
        } catch (error) {
          // A half-extracted folder is worse than none: take back what was written.
          for (const path of [...written].reverse()) await deleteOnServer(path).catch(() => {});
          for (const path of [...created].reverse()) await deleteOnServer(path).catch(() => {});
          set({ message: errorText(error, 'Extract failed.') });
          await load();
        }
      },

      setDefaultApp(extension, appId, title) {
        const associations = { ...get().associations, [extension]: appId };
        set({ associations });
        svc.notify('Default app updated', `.${extension} → ${title}`);
        savePreferences({ fileAssociations: associations });
      },

      toggleFavourite(path) {
        const list = get().favourites;
        const favourites = list.includes(path) ? list.filter((p) => p !== path) : [...list, path];
        set({ favourites });
        savePreferences({ favouritePaths: favourites });
      },

      setDropHover: (paths) => set({ dropHover: paths }),

      async handleDesktopDrop(paths) {
        set({ dropHover: null });
        const { resolveDroppedPaths } = await import('../../shell/apps/fileRouting');
        try {
          if (!paths.length) throw new Error('At least one dropped path is required.');
          const first = paths[0]!;
          let isDirectory = false;
          try {
            await fs.readDir(first, svc.APP_ID);
            isDirectory = true;
          } catch {
            isDirectory = false;
          }
          const resolution = resolveDroppedPaths(paths, { isDirectory, name: baseName(first), parent: parentPath(first) });
          await get().go('local', resolution.folder, resolution.selectName);
          if (!isDirectory && isOfficeFile(first)) {
            await importLocalOffice(first);
            return;
          }
          set({ message: resolution.message });
        } catch (error) {
          set({ message: errorText(error, 'Failed to handle dropped file.') });
        }
      },

      async openSelection(value) {
        if (typeof value !== 'object' || value === null) return;
        const v = value as Record<string, unknown>;
        if (typeof v.path !== 'string') return;
        const filename = typeof v.filename === 'string' ? v.filename : baseName(v.path);
        const folder = typeof v.directoryPath === 'string' ? v.directoryPath : parentPath(v.path);
        await get().go('local', folder, filename);
        if (isOfficeFile(filename)) await importLocalOffice(v.path);
        else set({ message: `Opened ${filename} from the native shell.` });
      },

      thumbnailUrl(name) {
        if (get().source !== 'local' || !svc.localMode()) return null;
        try {
          return localMediaUrl(pathOf(name));
        } catch {
          return null;
        }
      },
    };
  });
}

export function selectedNames(state: FilesState): string[] {
  return selectedInOrder(state.selection, state.shown.map((e) => e.name));
}

export function rootLabel(state: Pick<FilesState, 'source' | 'home'>): { label: string; path: string } {
  if (state.source === 'local') return state.home ? { label: '~', path: state.home } : { label: 'Local', path: '/' };
  return { label: '~', path: WORKSPACE_HOME };
}
