// Moving a placed signature or stamp with the pointer (also onto another page
// or a page's thumbnail), and sizing a signature from its corner.
import { useCallback, useEffect, useRef } from 'react';
import { clamp, resizedSignature, unrotateFraction, updateSignature, updateText } from './editState';
import type { EditorStore } from './editorStore';

export type DragSession = { kind: 'move'; id: string; what: 'signature' | 'text' } | { kind: 'resize'; id: string; imageAspect: number };

interface PagePoint {
  pageId: string;
  x: number;
  y: number;
  aspect: number;
}

/** The page under a viewport point and where on it, as fractions of the page before its extra turn. */
function pageAt(store: EditorStore, clientX: number, clientY: number): PagePoint | null {
  for (const el of document.elementsFromPoint(clientX, clientY)) {
    const page = el.closest<HTMLElement>('[data-page-id]');
    if (!page) continue;
    const pageId = page.dataset.pageId!;
    const rect = page.getBoundingClientRect();
    const extra = store.getState().history.present.rotations[pageId] ?? 0;
    const at = unrotateFraction((clientX - rect.left) / rect.width, (clientY - rect.top) / rect.height, extra);
    const turned = extra % 180 !== 0;
    return { pageId, ...at, aspect: turned ? rect.height / rect.width : rect.width / rect.height };
  }
  return null;
}

function thumbnailAt(clientX: number, clientY: number): string | null {
  for (const el of document.elementsFromPoint(clientX, clientY)) {
    const thumb = el.closest<HTMLElement>('[data-thumb-page-id]');
    if (thumb) return thumb.dataset.thumbPageId!;
  }
  return null;
}

export function useItemDrag(store: EditorStore): (session: DragSession, e: React.PointerEvent) => void {
  const stop = useRef<(() => void) | null>(null);
  useEffect(() => () => stop.current?.(), []);

  return useCallback(
    (session: DragSession, e: React.PointerEvent) => {
      stop.current?.();
      e.preventDefault();
      const state = store.getState().history.present;
      const item = session.kind === 'resize' || session.what === 'signature' ? state.signatures.find((s) => s.id === session.id) : state.texts.find((t) => t.id === session.id);
      const start = pageAt(store, e.clientX, e.clientY);
      if (!item || !start) return;
      const grab = { x: start.x - item.x, y: start.y - item.y };
      const group = `${session.kind === 'move' && session.what === 'text' ? 'text' : 'sig'}:${session.id}`;
      let frame: number | null = null;
      let last = { x: e.clientX, y: e.clientY };

      const apply = () => {
        frame = null;
        const at = pageAt(store, last.x, last.y);
        if (!at) return;
        const s = store.getState();
        if (session.kind === 'resize') {
          const sig = s.history.present.signatures.find((g) => g.id === session.id);
          if (!sig || at.pageId !== sig.pageId) return;
          const size = resizedSignature(sig, at.x - sig.x, at.aspect, session.imageAspect);
          s.change((st) => updateSignature(st, sig.id, size), group);
          return;
        }
        if (session.what === 'signature') {
          const sig = s.history.present.signatures.find((g) => g.id === session.id);
          if (!sig) return;
          const x = clamp(at.x - grab.x, 0, Math.max(0, 1 - sig.w));
          const y = clamp(at.y - grab.y, 0, Math.max(0, 1 - sig.h));
          s.change((st) => updateSignature(st, sig.id, { pageId: at.pageId, x, y }), group);
        } else {
          s.change((st) => updateText(st, session.id, { pageId: at.pageId, x: clamp(at.x - grab.x, 0, 1), y: clamp(at.y - grab.y, 0, 1) }), group);
        }
        s.set({ selectedPageId: at.pageId });
      };
      const onMove = (ev: PointerEvent) => {
        last = { x: ev.clientX, y: ev.clientY };
        frame ??= requestAnimationFrame(apply);
      };
      const onUp = (ev: PointerEvent) => {
        cleanup();
        if (session.kind !== 'move') return;
        // Dropped on a thumbnail: onto that page, keeping its place on the page.
        const target = thumbnailAt(ev.clientX, ev.clientY);
        if (!target) return;
        const s = store.getState();
        s.change((st) => (session.what === 'signature' ? updateSignature(st, session.id, { pageId: target }) : updateText(st, session.id, { pageId: target })), group);
        s.set({ selectedPageId: target });
      };
      const cleanup = () => {
        if (frame !== null) cancelAnimationFrame(frame);
        window.removeEventListener('pointermove', onMove);
        window.removeEventListener('pointerup', onUp);
        window.removeEventListener('pointercancel', cleanup);
        stop.current = null;
      };
      window.addEventListener('pointermove', onMove);
      window.addEventListener('pointerup', onUp);
      window.addEventListener('pointercancel', cleanup);
      stop.current = cleanup;
    },
    [store],
  );
}
