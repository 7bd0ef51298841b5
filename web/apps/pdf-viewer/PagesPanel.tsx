// The pages panel: a thumbnail per page, reordered by dragging, each with a
// remove button, and the menu that adds pages.
import { memo, useRef, useState, type RefObject } from 'react';
import { useStore } from 'zustand';
import { movePage, removePage, type PageEntry } from './editState';
import { sizeOfPage, type EditorStore } from './editorStore';
import { recordPageSize, sourceOf, THUMBNAIL_PRIORITY, useNearView, usePdfCanvas } from './PageView';

const THUMB_WIDTH = 104;

interface PagesPanelProps {
  store: EditorStore;
  onAddBlank(): void;
  onAddImage(): void;
  onMerge(): void;
}

export function PagesPanel({ store, onAddBlank, onAddImage, onMerge }: PagesPanelProps) {
  const pages = useStore(store, (s) => s.history.present.pages);
  const [menu, setMenu] = useState(false);
  const [dragged, setDragged] = useState<string | null>(null);
  const root = useRef<HTMLDivElement>(null);

  const dropAt = (index: number) => {
    if (dragged) store.getState().change((s) => movePage(s, dragged, index));
    setDragged(null);
  };

  return (
    <aside className="ow-pdf__pages" aria-label="Pages">
      <div className="ow-pdf__pages-head">
        <span>Pages</span>
        <div className="ow-pdf__add">
          <button type="button" title="Add pages" aria-label="Add pages" aria-haspopup="menu" aria-expanded={menu} onClick={() => setMenu((m) => !m)}>
            {/* The full-width plus, drawn: few fonts carry the character. */}
            <svg viewBox="0 0 16 16" width="14" height="14" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinecap="round">
              <path d="M8 3v10M3 8h10" />
            </svg>
          </button>
          {menu ? (
            <div className="ow-pdf__menu" role="menu" onMouseLeave={() => setMenu(false)}>
              {(
                [
                  ['Blank page', onAddBlank],
                  ['Image as page…', onAddImage],
                  ['Merge a PDF…', onMerge],
                ] as const
              ).map(([label, run]) => (
                <button
                  key={label}
                  type="button"
                  role="menuitem"
                  onClick={() => {
                    setMenu(false);
                    run();
                  }}
                >
                  {label}
                </button>
              ))}
            </div>
          ) : null}
        </div>
      </div>
      <div ref={root} className="ow-pdf__thumbs">
        {pages.map((page, i) => (
          <Thumbnail
            key={page.id}
            store={store}
            page={page}
            number={i + 1}
            last={pages.length === 1}
            root={root}
            onDragStart={() => setDragged(page.id)}
            onDrop={(before) => dropAt(before ? i : i + 1)}
          />
        ))}
      </div>
    </aside>
  );
}

interface ThumbnailProps {
  store: EditorStore;
  page: PageEntry;
  number: number;
  last: boolean;
  root: RefObject<HTMLDivElement | null>;
  onDragStart(): void;
  onDrop(before: boolean): void;
}

const Thumbnail = memo(function Thumbnail({ store, page, number, last, root, onDragStart, onDrop }: ThumbnailProps) {
  const selected = useStore(store, (s) => s.selectedPageId === page.id);
  const width = useStore(store, (s) => sizeOfPage(s, page).width);
  const height = useStore(store, (s) => sizeOfPage(s, page).height);
  const size = { width, height };
  const extra = useStore(store, (s) => s.history.present.rotations[page.id] ?? 0);
  useStore(store, (s) => (page.kind === 'pdf' ? s.merged.get(page.docKey) : null));
  const box = useRef<HTMLButtonElement>(null);
  const host = useRef<HTMLDivElement>(null);
  const near = useNearView(box, root, '200px 0px');
  const turned = extra % 180 !== 0;
  const scale = THUMB_WIDTH / (turned ? size.height : size.width);
  usePdfCanvas(host, sourceOf(store, page), scale, near, THUMBNAIL_PRIORITY, (p) => recordPageSize(store, page, p));
  const w = size.width * scale;
  const h = size.height * scale;

  const select = () => {
    store.getState().set({ selectedPageId: page.id, selectedItemId: null });
    document.querySelector(`[data-page-id="${CSS.escape(page.id)}"]`)?.scrollIntoView({ block: 'start' });
  };

  return (
    <div className={`ow-pdf__thumb${selected ? ' ow-pdf__thumb--selected' : ''}`} data-thumb-page-id={page.id}>
      <button
        ref={box}
        type="button"
        className="ow-pdf__thumb-page"
        style={{ width: turned ? h : w, height: turned ? w : h }}
        draggable
        aria-label={`Page ${number}`}
        aria-current={selected ? 'true' : undefined}
        onClick={select}
        onDragStart={(e) => {
          e.dataTransfer.effectAllowed = 'move';
          e.dataTransfer.setData('text/plain', page.id);
          onDragStart();
        }}
        onDragOver={(e) => e.preventDefault()}
        onDrop={(e) => {
          e.preventDefault();
          const rect = e.currentTarget.getBoundingClientRect();
          onDrop(e.clientY < rect.top + rect.height / 2);
        }}
      >
        <div className="ow-pdf__thumb-inner" style={{ width: w, height: h, transform: `translate(-50%, -50%) rotate(${extra}deg)` }}>
          {page.kind === 'image' ? <span className="ow-pdf__thumb-label">Image</span> : <div ref={host} className="ow-pdf__canvas-host" />}
        </div>
      </button>
      <div className="ow-pdf__thumb-foot">
        <span>{number}</span>
        <button type="button" title="Remove page" aria-label={`Remove page ${number}`} disabled={last} onClick={() => store.getState().change((s) => removePage(s, page.id))}>
          ✕
        </button>
      </div>
    </div>
  );
});
