// Shortcut icons on the desktop: dragged on a grid, opened by double click,
// renamed in place, sorted and added from the desktop's menu.
import { useEffect, useRef, useState } from 'react';
import { getApp } from '../apps/appRegistry';
import { openApp } from '../windows/windowStore';
import { AppIcon } from '../ui/AppIcon';
import { openContextMenu } from '../ui/ContextMenu';
import { usePointerDrag } from '../ui/usePointerDrag';
import { usePressOutside } from '../ui/usePressOutside';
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

interface IconItemProps {
  icon: DesktopIcon;
  selected: boolean;
  editing: boolean;
  onSelect: () => void;
  onRename: () => void;
  onRenamed: () => void;
}

function DesktopIconItem({ icon, selected, editing, onSelect, onRename, onRenamed }: IconItemProps) {
  const [dragAt, setDragAt] = useState<{ x: number; y: number } | null>(null);
  const drag = usePointerDrag<{ x: number; y: number }>({
    start: (e) => {
      e.stopPropagation();
      if (editing) return null;
      onSelect();
      return { x: icon.x, y: icon.y };
    },
    move: (origin, travel) => setDragAt({ x: origin.x + travel.dx, y: origin.y + travel.dy }),
    end: (origin, travel, moved) => {
      setDragAt(null);
      if (!moved || (travel.dx === 0 && travel.dy === 0)) return;
      useDesktopIcons.getState().moveIcon(icon.id, origin.x + travel.dx, origin.y + travel.dy);
    },
    cancel: () => setDragAt(null),
  });
  const own = icon.type === 'app-shortcut' && !!icon.appId && DESKTOP_ICON_APPS.includes(icon.appId);
  return (
    <div
      className={`ow-desktop-icon${selected ? ' ow-desktop-icon--selected' : ''}`}
      data-testid={`desktop-icon-${icon.id}`}
      data-icon-label={icon.label}
      style={{ left: dragAt?.x ?? icon.x, top: dragAt?.y ?? icon.y, zIndex: dragAt ? 9999 : 2 }}
      {...drag}
      onClick={(e) => e.stopPropagation()}
      onDoubleClick={() => openIcon(icon)}
      onContextMenu={(e) => {
        onSelect();
        openContextMenu(e, [
          { label: 'Open', action: () => openIcon(icon) },
          { label: 'Rename', action: onRename },
          'divider',
          { label: 'Remove from Desktop', danger: true, action: () => useDesktopIcons.getState().removeIcon(icon.id) },
        ]);
      }}
    >
      <AppIcon appId={icon.appId ?? ''} size={40} folder={!own} />
      <IconLabel icon={icon} editing={editing} onDone={onRenamed} />
    </div>
  );
}

export function DesktopIcons() {
  const icons = useDesktopIcons((s) => s.icons);
  const [selected, setSelected] = useState<string | null>(null);
  const [editing, setEditing] = useState<string | null>(null);
  const ref = useRef<HTMLDivElement>(null);
  usePressOutside(ref, () => setSelected(null));

  return (
    <div ref={ref} className="ow-desktop-icons">
      {icons.map((icon) => (
        <DesktopIconItem
          key={icon.id}
          icon={icon}
          selected={selected === icon.id}
          editing={editing === icon.id}
          onSelect={() => setSelected(icon.id)}
          onRename={() => setEditing(icon.id)}
          onRenamed={() => setEditing(null)}
        />
      ))}
    </div>
  );
}
