// Shortcut icons on the desktop: dragged on a grid, opened by double click,
// renamed in place, sorted and added from the desktop's menu.
import { useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { getApp } from '../apps/appRegistry';
import { openApp } from '../windows/windowStore';
import { AppIcon } from './AppIcon';
import { openContextMenu } from './ContextMenu';
import { ADD_DESKTOP_ICON_EVENT, DESKTOP_ICON_APPS, useDesktopIcons, type AddDesktopIconDetail, type DesktopIcon } from './desktopIcons';

function openIcon(icon: DesktopIcon): void {
  if (icon.type === 'folder') openApp('files');
  else if (icon.appId) openApp(icon.appId);
}

/** Takes desktop-icon requests from any part of the page. */
export function useDesktopIconRequests(): void {
  useEffect(() => {
    const onRequest = (e: Event) => {
      const d = (e as CustomEvent<Partial<AddDesktopIconDetail>>).detail;
      if (typeof d?.appId !== 'string' || !d.appId) return;
      useDesktopIcons.getState().addShortcut(d.appId, typeof d.label === 'string' && d.label ? d.label : (getApp(d.appId)?.title ?? d.appId));
    };
    window.addEventListener(ADD_DESKTOP_ICON_EVENT, onRequest);
    return () => window.removeEventListener(ADD_DESKTOP_ICON_EVENT, onRequest);
  }, []);
}

interface Drag {
  id: string;
  dx: number;
  dy: number;
  x: number;
  y: number;
}

function IconLabel({ icon, editing, onDone }: { icon: DesktopIcon; editing: boolean; onDone: () => void }) {
  const [text, setText] = useState(icon.label);
  const done = useRef(false);
  useEffect(() => {
    if (editing) {
      setText(icon.label);
      done.current = false;
    }
  }, [editing, icon.label]);
  if (!editing) return <span className="ow-desktop-icon__label">{icon.label}</span>;
  const finish = (commit: boolean) => {
    if (done.current) return;
    done.current = true;
    if (commit) useDesktopIcons.getState().renameIcon(icon.id, text);
    onDone();
  };
  return (
    <input
      className="ow-desktop-icon__input"
      aria-label="Icon name"
      autoFocus
      value={text}
      onChange={(e) => setText(e.target.value)}
      onMouseDown={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        if (e.key === 'Enter') finish(true);
        else if (e.key === 'Escape') finish(false);
      }}
      onBlur={() => finish(true)}
    />
  );
}

export function DesktopIcons() {
  const icons = useDesktopIcons((s) => s.icons);
  const [selected, setSelected] = useState<string | null>(null);
  const [editing, setEditing] = useState<string | null>(null);
  const [drag, setDrag] = useState<Drag | null>(null);
  const dragRef = useRef<Drag | null>(null);

  // A press anywhere but on an icon clears the selection.
  useEffect(() => {
    const onPress = (e: MouseEvent) => {
      if (!(e.target as Element | null)?.closest?.('.ow-desktop-icon')) setSelected(null);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, []);

  useEffect(() => {
    if (!drag) return;
    const onMove = (e: MouseEvent) => {
      const d = dragRef.current;
      if (!d) return;
      dragRef.current = { ...d, x: e.clientX - d.dx, y: e.clientY - d.dy };
      setDrag(dragRef.current);
    };
    const onUp = () => {
      const d = dragRef.current;
      dragRef.current = null;
      setDrag(null);
      if (!d) return;
      const icon = useDesktopIcons.getState().icons.find((i) => i.id === d.id);
      if (icon && (icon.x !== d.x || icon.y !== d.y)) useDesktopIcons.getState().moveIcon(d.id, d.x, d.y);
    };
    document.addEventListener('mousemove', onMove);
    document.addEventListener('mouseup', onUp);
    return () => {
      document.removeEventListener('mousemove', onMove);
      document.removeEventListener('mouseup', onUp);
    };
  }, [drag !== null]);

  const press = (e: ReactMouseEvent, icon: DesktopIcon) => {
    e.stopPropagation();
    if (e.button !== 0 || editing === icon.id) return;
    e.preventDefault();
    setSelected(icon.id);
    const d = { id: icon.id, dx: e.clientX - icon.x, dy: e.clientY - icon.y, x: icon.x, y: icon.y };
    dragRef.current = d;
    setDrag(d);
  };

  return (
    <div className="ow-desktop-icons">
      {icons.map((icon) => {
        const dragging = drag?.id === icon.id;
        const own = icon.type === 'app-shortcut' && !!icon.appId && DESKTOP_ICON_APPS.includes(icon.appId);
        return (
          <div
            key={icon.id}
            className={`ow-desktop-icon${selected === icon.id ? ' ow-desktop-icon--selected' : ''}`}
            data-testid={`desktop-icon-${icon.id}`}
            data-icon-label={icon.label}
            style={{ left: dragging ? drag.x : icon.x, top: dragging ? drag.y : icon.y, zIndex: dragging ? 9999 : 2 }}
            onMouseDown={(e) => press(e, icon)}
            onClick={(e) => e.stopPropagation()}
            onDoubleClick={() => openIcon(icon)}
            onContextMenu={(e) => {
              setSelected(icon.id);
              openContextMenu(e, [
                { label: 'Open', action: () => openIcon(icon) },
                { label: 'Rename', action: () => setEditing(icon.id) },
                'divider',
                { label: 'Remove from Desktop', danger: true, action: () => useDesktopIcons.getState().removeIcon(icon.id) },
              ]);
            }}
          >
            <AppIcon appId={icon.appId ?? ''} size={40} folder={!own} />
            <IconLabel icon={icon} editing={editing === icon.id} onDone={() => setEditing(null)} />
          </div>
        );
      })}
    </div>
  );
}
