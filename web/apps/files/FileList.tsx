// The listing: a virtualised list or icon grid, so that a folder of ten
// thousand entries draws only the rows on screen.
import { memo, useEffect, useLayoutEffect, useRef, useState, type DragEvent, type KeyboardEvent, type MouseEvent } from 'react';
import { useStore } from 'zustand';
import { DRIVE_FILE_DRAG_TYPE, encodeDriveFileDrag, encodeFileDrag, FILE_DRAG_TYPE } from '../../shell/apps/contracts';
import { fetchThumbnail, type FileEntry } from '../../shell/server/files';
import { EntryIcon } from '../../shell/widgets/filePicker';
import { formatModified } from './listing';
import { renameSelection } from './naming';
import { isImage } from './opening';
import { joinPath, plainName } from '../../shell/paths';
import { selectedNames, type FilesStore } from './filesStore';
import { useDropTarget } from './dragDrop';

export const ROW_HEIGHT = 28;
const ICON_CELL = { width: 104, height: 100 };
const OVERSCAN = 6;

function Thumbnail({ store, entry, size }: { store: FilesStore; entry: FileEntry; size: number }) {
  const source = useStore(store, (s) => s.source);
  const path = useStore(store, (s) => s.path);
  const [url, setUrl] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);
  const image = entry.type === 'file' && isImage(entry.name);
  useEffect(() => {
    setFailed(false);
    setUrl(null);
    if (!image) return;
    const local = store.getState().thumbnailUrl(entry.name);
    if (local) {
      setUrl(local);
      return;
    }
    if (source !== 'workspace') return;
    const abort = new AbortController();
    let objectUrl: string | null = null;
    fetchThumbnail(joinPath(path, entry.name), size * 2, abort.signal).then(
      (blob) => {
        objectUrl = URL.createObjectURL(blob);
        setUrl(objectUrl);
      },
      () => setFailed(true),
    );
    return () => {
      abort.abort();
      if (objectUrl) URL.revokeObjectURL(objectUrl);
    };
  }, [store, source, path, entry.name, image, size]);
  if (!image || !url || failed) return <EntryIcon name={entry.name} type={entry.type} size={size} />;
  return <img className="ow-files__thumb" src={url} alt="" width={size} height={size} onError={() => setFailed(true)} draggable={false} />;
}

function RenameField({ store, entry }: { store: FilesStore; entry: FileEntry }) {
  const ref = useRef<HTMLInputElement>(null);
  const done = useRef(false);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    el.focus();
    el.setSelectionRange(...renameSelection(entry.name, entry.type === 'folder'));
  }, [entry]);
  const commit = () => {
    if (done.current) return;
    done.current = true;
    void store.getState().rename(entry.name, ref.current?.value ?? '');
  };
  return (
    <input
      ref={ref}
      className="ow-files__rename"
      aria-label="New name"
      defaultValue={entry.name}
      onClick={(e) => e.stopPropagation()}
      onDoubleClick={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === 'Enter') commit();
        if (e.key === 'Escape') {
          done.current = true;
          store.getState().cancelRename();
        }
      }}
      onBlur={commit}
    />
  );
}

interface ItemProps {
  store: FilesStore;
  entry: FileEntry;
  index: number;
  selected: boolean;
  renaming: boolean;
  view: 'list' | 'icons';
  onContextMenu(e: MouseEvent, entry: FileEntry): void;
  style: React.CSSProperties;
}

const RENAME_DELAY_MS = 400;

const Item = memo(function Item({ store, entry, index, selected, renaming, view, onContextMenu, style }: ItemProps) {
  const renameTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const folderPath = joinPath(store.getState().path, entry.name);
  const drop = useDropTarget(store, entry.type === 'folder' ? folderPath : null, () => void store.getState().open(entry));
  useEffect(() => () => clearTimeout(renameTimer.current), []);

  const onClick = (e: MouseEvent) => {
    e.stopPropagation();
    const s = store.getState();
    const onlySelected = s.selection.names.size === 1 && s.selection.names.has(entry.name);
    const plain = !(e.ctrlKey || e.metaKey || e.shiftKey);
    s.click(index, { toggle: e.ctrlKey || e.metaKey, range: e.shiftKey });
    clearTimeout(renameTimer.current);
    if (plain && onlySelected && e.detail === 1) renameTimer.current = setTimeout(() => store.getState().startRename(entry.name), RENAME_DELAY_MS);
  };
  const onDoubleClick = (e: MouseEvent) => {
    e.stopPropagation();
    clearTimeout(renameTimer.current);
    void store.getState().open(entry);
  };
  const onDragStart = (e: DragEvent) => {
    const s = store.getState();
    const path = joinPath(s.path, entry.name);
    const group = s.selection.names.has(entry.name) ? selectedNames(s) : [entry.name];
    if (s.source === 'workspace') e.dataTransfer.setData(FILE_DRAG_TYPE, encodeFileDrag({ paths: group.map((n) => joinPath(s.path, n)), fromFolder: s.path }));
    if (entry.type === 'file') e.dataTransfer.setData(DRIVE_FILE_DRAG_TYPE, encodeDriveFileDrag({ source: s.source, path, name: entry.name }));
    e.dataTransfer.effectAllowed = 'copyMove';
  };
  const className = `ow-files__item ow-files__item--${view}${selected ? ' is-selected' : ''}${drop.over ? ' is-drop-target' : ''}`;
  const common = {
    className,
    style,
    role: 'row',
    'aria-selected': selected,
    'data-name': entry.name,
    'data-type': entry.type,
    draggable: !renaming,
    onClick,
    onDoubleClick,
    onContextMenu: (e: MouseEvent) => onContextMenu(e, entry),
    onDragStart,
    ...drop.handlers,
  };
  if (view === 'icons') {
    return (
      <div {...common}>
        <Thumbnail store={store} entry={entry} size={64} />
        {renaming ? <RenameField store={store} entry={entry} /> : <span className="ow-files__icon-name" title={plainName(entry.name)}>{plainName(entry.name)}</span>}
      </div>
    );
  }
  return (
    <div {...common}>
      <span className="ow-files__cell ow-files__cell--name" role="gridcell">
        <Thumbnail store={store} entry={entry} size={20} />
        {renaming ? <RenameField store={store} entry={entry} /> : <span className="ow-files__name" title={plainName(entry.name)}>{plainName(entry.name)}</span>}
      </span>
      <span className="ow-files__cell ow-files__cell--modified" role="gridcell">{formatModified(entry.modified)}</span>
      <span className="ow-files__cell ow-files__cell--size" role="gridcell">{entry.size}</span>
    </div>
  );
});

function useViewport(ref: React.RefObject<HTMLDivElement | null>) {
  const [box, setBox] = useState({ top: 0, height: 400, width: 600 });
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => setBox({ top: el.scrollTop, height: el.clientHeight, width: el.clientWidth });
    measure();
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    el.addEventListener('scroll', measure, { passive: true });
    return () => {
      ro.disconnect();
      el.removeEventListener('scroll', measure);
    };
  }, [ref]);
  return box;
}

export function FileList({ store, onContextMenu, onBackgroundMenu }: { store: FilesStore; onContextMenu(e: MouseEvent, entry: FileEntry): void; onBackgroundMenu(e: MouseEvent): void }) {
  const shown = useStore(store, (s) => s.shown);
  const selection = useStore(store, (s) => s.selection);
  const renaming = useStore(store, (s) => s.renaming);
  const view = useStore(store, (s) => s.view);
  const path = useStore(store, (s) => s.path);
  const scroller = useRef<HTMLDivElement>(null);
  const box = useViewport(scroller);
  const drop = useDropTarget(store, path, null);

  useEffect(() => {
    if (scroller.current) scroller.current.scrollTop = 0;
  }, [path]);

  // Keep the keyboard's row in view.
  useEffect(() => {
    const el = scroller.current;
    const anchor = selection.anchor;
    if (!el || anchor === null || view !== 'list') return;
    const top = anchor * ROW_HEIGHT;
    if (top < el.scrollTop) el.scrollTop = top;
    else if (top + ROW_HEIGHT > el.scrollTop + el.clientHeight) el.scrollTop = top + ROW_HEIGHT - el.clientHeight;
  }, [selection.anchor, view]);

  const onKeyDown = (e: KeyboardEvent) => {
    const s = store.getState();
    if (s.renaming || !s.shown.length) return;
    const current = s.selection.anchor ?? -1;
    const columns = view === 'icons' ? Math.max(1, Math.floor(box.width / ICON_CELL.width)) : 1;
    const step = e.key === 'ArrowDown' ? columns : e.key === 'ArrowUp' ? -columns : e.key === 'ArrowRight' && view === 'icons' ? 1 : e.key === 'ArrowLeft' && view === 'icons' ? -1 : 0;
    if (step) {
      e.preventDefault();
      s.click(Math.max(0, Math.min(s.shown.length - 1, current + step)), { toggle: false, range: e.shiftKey });
    } else if (e.key === 'Enter' && current >= 0) {
      e.preventDefault();
      void s.open(s.shown[current]!);
    }
  };

  let body;
  if (view === 'icons') {
    const columns = Math.max(1, Math.floor(box.width / ICON_CELL.width));
    const rows = Math.ceil(shown.length / columns);
    const first = Math.max(0, Math.floor(box.top / ICON_CELL.height) - 2);
    const last = Math.min(rows, Math.ceil((box.top + box.height) / ICON_CELL.height) + 2);
    const items = [];
    for (let i = first * columns; i < Math.min(shown.length, last * columns); i++) {
      const e = shown[i]!;
      items.push(
        <Item key={e.name} store={store} entry={e} index={i} view="icons" selected={selection.names.has(e.name)} renaming={renaming === e.name} onContextMenu={onContextMenu}
          style={{ position: 'absolute', top: Math.floor(i / columns) * ICON_CELL.height, left: (i % columns) * ICON_CELL.width, width: ICON_CELL.width, height: ICON_CELL.height }} />,
      );
    }
    body = <div className="ow-files__canvas" style={{ height: rows * ICON_CELL.height }}>{items}</div>;
  } else {
    const first = Math.max(0, Math.floor(box.top / ROW_HEIGHT) - OVERSCAN);
    const last = Math.min(shown.length, Math.ceil((box.top + box.height) / ROW_HEIGHT) + OVERSCAN);
    const items = [];
    for (let i = first; i < last; i++) {
      const e = shown[i]!;
      items.push(
        <Item key={e.name} store={store} entry={e} index={i} view="list" selected={selection.names.has(e.name)} renaming={renaming === e.name} onContextMenu={onContextMenu}
          style={{ position: 'absolute', top: i * ROW_HEIGHT, left: 0, right: 0, height: ROW_HEIGHT }} />,
      );
    }
    body = <div className="ow-files__canvas" style={{ height: shown.length * ROW_HEIGHT }}>{items}</div>;
  }

  return (
    <div
      ref={scroller}
      className={`ow-files__scroller${drop.over ? ' is-drop-target' : ''}`}
      role="grid"
      aria-label="Files"
      aria-rowcount={shown.length}
      tabIndex={0}
      data-testid="files-list"
      onKeyDown={onKeyDown}
      onClick={() => store.getState().clearSelection()}
      onContextMenu={onBackgroundMenu}
      {...drop.handlers}
    >
      {body}
    </div>
  );
}
