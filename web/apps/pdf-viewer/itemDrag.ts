// Moving a placed signature or stamp with the pointer (also onto another page
// or a page's thumbnail), and sizing a signature from its corner. The gesture
// is held by the editor's body rather than by the item: an item moved onto
// another page is drawn anew there, and the drag must outlive that.
import { clamp, resizedSignature, unrotateFraction, updateSignature, updateText } from './editState';
import { sizeOfPage, type EditorStore } from './editorStore';
import { usePointerDrag, type DragTravel, type PointerDragHandlers } from '../../shell/ui/usePointerDrag';

/** What a press on an item starts; the item says so with `data-drag` on the pressed element. */
export type DragKind = 'move' | 'resize';

type DragSession = { kind: 'move'; id: string; what: 'signature' | 'text' } | { kind: 'resize'; id: string; imageAspect: number };

interface Gesture {
  session: DragSession;
  grab: { x: number; y: number };
  group: string;
}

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

/** The session a press starts, read from the pressed element and the item around it. */
function sessionOf(store: EditorStore, target: EventTarget): DragSession | null {
  if (!(target instanceof Element)) return null;
  const handle = target.closest<HTMLElement>('[data-drag]');
  const itemId = handle?.closest<HTMLElement>('[data-item-id]')?.dataset.itemId;
  if (!handle || !itemId) return null;
  const state = store.getState().history.present;
  if (handle.dataset.drag === 'resize') {
    const sig = state.signatures.find((s) => s.id === itemId);
    const page = state.pages.find((p) => p.id === sig?.pageId);
    if (!sig || !page) return null;
    const size = sizeOfPage(store.getState(), page);
    return { kind: 'resize', id: itemId, imageAspect: (sig.w * size.width) / (sig.h * size.height) };
  }
  if (state.signatures.some((s) => s.id === itemId)) return { kind: 'move', id: itemId, what: 'signature' };
  if (state.texts.some((t) => t.id === itemId)) return { kind: 'move', id: itemId, what: 'text' };
  return null;
}

export function useItemDrag(store: EditorStore): PointerDragHandlers {
  /** The item follows the pointer, within the page under it. */
  const follow = ({ session, grab, group }: Gesture, travel: DragTravel) => {
    const at = pageAt(store, travel.x, travel.y);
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
  return usePointerDrag<Gesture>({
    start(e) {
      const session = sessionOf(store, e.target);
      if (!session) return null;
      e.preventDefault();
      const state = store.getState().history.present;
      const item = session.kind === 'resize' || session.what === 'signature' ? state.signatures.find((s) => s.id === session.id) : state.texts.find((t) => t.id === session.id);
      const at = pageAt(store, e.clientX, e.clientY);
      if (!item || !at) return null;
      const group = `${session.kind === 'move' && session.what === 'text' ? 'text' : 'sig'}:${session.id}`;
      return { session, grab: { x: at.x - item.x, y: at.y - item.y }, group };
    },
    move: follow,
    end(gesture, travel) {
      const { session, group } = gesture;
      if (session.kind !== 'move') return;
      // Dropped on a thumbnail: onto that page, keeping its place on the page.
      const target = thumbnailAt(travel.x, travel.y);
      if (!target) return;
      const s = store.getState();
      s.change((st) => (session.what === 'signature' ? updateSignature(st, session.id, { pageId: target }) : updateText(st, session.id, { pageId: target })), group);
      s.set({ selectedPageId: target });
    },
  });
}
