// One page of the document: drawn by pdf.js (or an image, or white) while it
// is near the view, with the stamps, signatures and form widgets over it.
import { memo, useEffect, useRef, useState, type RefObject } from 'react';
import type { PDFDocumentProxy, PDFPageProxy } from 'pdfjs-dist';
import { useStore } from 'zustand';
import { clamp, removeItem, setFormValue, TEXT_SIZE, unrotateFraction, updateText, type PageEntry, type PlacedSignature, type TextStamp } from './editState';
import { NO_FIELDS, sizeOfPage, type EditorStore, type Size } from './editorStore';
import type { FormField } from './pdfSave';
import { scheduleRender } from './renderQueue';

const MAX_DPR = 2;
export const PAGE_PRIORITY = 0;
export const THUMBNAIL_PRIORITY = 1;

/** Where pdf.js draws a page from, if it does. */
export function sourceOf(store: EditorStore, page: PageEntry): { pdf: PDFDocumentProxy; pageNumber: number } | null {
  const s = store.getState();
  if (page.kind === 'original' && s.doc) return { pdf: s.doc.pdf, pageNumber: page.index + 1 };
  if (page.kind === 'pdf') {
    const merged = s.merged.get(page.docKey);
    return merged ? { pdf: merged.pdf, pageNumber: page.index + 1 } : null;
  }
  return null;
}

/**
 * Until one of its pages is drawn, the editor takes each page of the opened
 * file to be the size of the first; drawing a page, here or as a thumbnail,
 * makes its own size (and orientation) known.
 */
export function recordPageSize(store: EditorStore, page: PageEntry, drawn: PDFPageProxy): void {
  if (page.kind !== 'original') return;
  const v = drawn.getViewport({ scale: 1 });
  store.getState().pageSize(page.index, { width: v.width, height: v.height });
}

/** True while the element is within a screen or so of the scrolled view. */
export function useNearView(ref: RefObject<HTMLElement | null>, root: RefObject<HTMLElement | null>, margin = '50% 0px'): boolean {
  const [near, setNear] = useState(false);
  useEffect(() => {
    const el = ref.current;
    if (!el || typeof IntersectionObserver === 'undefined') {
      setNear(true);
      return;
    }
    const observer = new IntersectionObserver((entries) => setNear(entries.some((e) => e.isIntersecting)), { root: root.current, rootMargin: margin });
    observer.observe(el);
    return () => observer.disconnect();
  }, [ref, root, margin]);
  return near;
}

/**
 * Draws a pdf.js page into a fresh canvas and swaps it in when done, so a
 * zoom never shows a blank page in between.
 */
export function usePdfCanvas(
  host: RefObject<HTMLElement | null>,
  source: { pdf: PDFDocumentProxy; pageNumber: number } | null,
  scale: number,
  active: boolean,
  priority: number,
  onPage?: (page: PDFPageProxy) => void,
  onPainted?: (page: PDFPageProxy) => void,
): boolean {
  const [painted, setPainted] = useState(false);
  const onPageRef = useRef(onPage);
  onPageRef.current = onPage;
  const onPaintedRef = useRef(onPainted);
  onPaintedRef.current = onPainted;
  const pdf = source?.pdf ?? null;
  const pageNumber = source?.pageNumber ?? 0;
  useEffect(() => {
    const el = host.current;
    if (!el || !pdf || !active) return;
    let cancelled = false;
    let task: { cancel(): void } | null = null;
    const unschedule = scheduleRender(priority, async () => {
      if (cancelled) return;
      const page = await pdf.getPage(pageNumber);
      if (cancelled) return;
      onPageRef.current?.(page);
      const viewport = page.getViewport({ scale });
      const ratio = Math.min(MAX_DPR, window.devicePixelRatio || 1);
      const canvas = document.createElement('canvas');
      canvas.width = Math.max(1, Math.floor(viewport.width * ratio));
      canvas.height = Math.max(1, Math.floor(viewport.height * ratio));
      const context = canvas.getContext('2d');
      if (!context) return;
      const render = page.render({ canvasContext: context, viewport, ...(ratio !== 1 ? { transform: [ratio, 0, 0, ratio, 0, 0] } : {}) });
      task = render;
      try {
        await render.promise;
      } catch {
        // a cancelled or failed draw leaves the page white
        return;
      }
      if (cancelled) return;
      el.replaceChildren(canvas);
      setPainted(true);
      onPaintedRef.current?.(page);
    });
    return () => {
      cancelled = true;
      unschedule();
      task?.cancel();
    };
  }, [host, pdf, pageNumber, scale, active, priority]);
  useEffect(() => {
    // Far from the view, the bitmap goes; it comes back when the page does.
    if (!active) {
      host.current?.replaceChildren();
      setPainted(false);
    }
  }, [active, host]);
  return painted;
}

interface Widget {
  id: string;
  fieldName: string;
  kind: 'text' | 'checkbox' | 'radio' | 'choice';
  rect: [number, number, number, number];
  buttonValue: string;
  options: string[];
  multiline: boolean;
}

interface RawAnnotation {
  id?: unknown;
  subtype?: unknown;
  fieldName?: unknown;
  fieldType?: unknown;
  rect?: unknown;
  readOnly?: unknown;
  hidden?: unknown;
  checkBox?: unknown;
  radioButton?: unknown;
  pushButton?: unknown;
  buttonValue?: unknown;
  exportValue?: unknown;
  options?: unknown;
  multiLine?: unknown;
}

function widgetsOf(annotations: RawAnnotation[]): Widget[] {
  return annotations.flatMap((a): Widget[] => {
    if (a.subtype !== 'Widget' || typeof a.fieldName !== 'string' || a.readOnly === true || a.hidden === true) return [];
    if (!Array.isArray(a.rect) || a.rect.length !== 4) return [];
    const rect = a.rect as [number, number, number, number];
    const base = { id: String(a.id), fieldName: a.fieldName, rect, buttonValue: '', options: [] as string[], multiline: a.multiLine === true };
    if (a.fieldType === 'Tx') return [{ ...base, kind: 'text' }];
    if (a.fieldType === 'Btn') {
      if (a.pushButton === true) return [];
      if (a.radioButton === true) return [{ ...base, kind: 'radio', buttonValue: String(a.buttonValue ?? '') }];
      if (a.checkBox === true) return [{ ...base, kind: 'checkbox', buttonValue: String(a.exportValue ?? '') }];
      return [];
    }
    if (a.fieldType === 'Ch') {
      const options = Array.isArray(a.options) ? a.options.map((o) => String((o as { exportValue?: unknown }).exportValue ?? '')) : [];
      return [{ ...base, kind: 'choice', options }];
    }
    return [];
  });
}

interface PageViewProps {
  store: EditorStore;
  page: PageEntry;
  number: number;
  scrollRoot: RefObject<HTMLElement | null>;
}

export const PageView = memo(function PageView({ store, page, number, scrollRoot }: PageViewProps) {
  const scale = useStore(store, (s) => s.scale);
  const extra = useStore(store, (s) => s.history.present.rotations[page.id] ?? 0);
  const width = useStore(store, (s) => sizeOfPage(s, page).width);
  const height = useStore(store, (s) => sizeOfPage(s, page).height);
  const size: Size = { width, height };
  const selected = useStore(store, (s) => s.selectedPageId === page.id);
  const textTool = useStore(store, (s) => s.textTool);
  const signatures = useStore(store, (s) => s.history.present.signatures);
  const texts = useStore(store, (s) => s.history.present.texts);
  // Drawn again when the document it comes from changes or arrives.
  useStore(store, (s) => (page.kind === 'pdf' ? s.merged.get(page.docKey) : s.doc?.pdf));
  const outer = useRef<HTMLDivElement>(null);
  const canvasHost = useRef<HTMLDivElement>(null);
  const near = useNearView(outer, scrollRoot);
  const [widgets, setWidgets] = useState<Widget[]>([]);

  const source = sourceOf(store, page);
  const painted = usePdfCanvas(
    canvasHost, source, scale, near, PAGE_PRIORITY,
    (p) => recordPageSize(store, page, p),
    // The form widgets come after the page is on screen: asking for them
    // first would hold its drawing up behind them in pdf.js's worker.
    (p) => {
      if (page.kind !== 'original') return;
      if (page.index === 0) store.getState().markFirstPainted();
      void p
        .getAnnotations({ intent: 'display' })
        .then((annotations) => setWidgets(widgetsOf(annotations as RawAnnotation[]).map((w) => ({ ...w, rect: p.getViewport({ scale: 1 }).convertToViewportRectangle(w.rect) as Widget['rect'] }))))
        .catch(() => setWidgets([]));
    },
  );

  const w = size.width * scale;
  const h = size.height * scale;
  const turned = extra % 180 !== 0;
  const imageUrl = useObjectUrl(page.kind === 'image' ? page.bytes : null, page.kind === 'image' ? page.format : 'png');

  const onClick = (e: React.MouseEvent) => {
    const s = store.getState();
    if (s.textTool && outer.current) {
      const rect = outer.current.getBoundingClientRect();
      const at = unrotateFraction(clamp((e.clientX - rect.left) / rect.width, 0, 1), clamp((e.clientY - rect.top) / rect.height, 0, 1), extra);
      const id = s.nextId('txt');
      s.change((state) => ({ ...state, texts: [...state.texts, { id, pageId: page.id, text: '', x: at.x, y: at.y, size: TEXT_SIZE.initial }] }));
      s.set({ textTool: false, selectedPageId: page.id, selectedItemId: id });
      return;
    }
    s.set({ selectedPageId: page.id, selectedItemId: null });
  };

  return (
    <div
      ref={outer}
      className={`ow-pdf__page${selected ? ' ow-pdf__page--selected' : ''}${textTool ? ' ow-pdf__page--placing' : ''}`}
      style={{ width: turned ? h : w, height: turned ? w : h }}
      data-page-id={page.id}
      data-page-number={number}
      data-painted={painted || page.kind === 'blank' || page.kind === 'image' ? 'true' : 'false'}
      aria-label={`Page ${number}`}
      onClick={onClick}
    >
      <div className="ow-pdf__page-inner" style={{ width: w, height: h, transform: `translate(-50%, -50%) rotate(${extra}deg)` }}>
        {page.kind === 'image' && imageUrl ? <img className="ow-pdf__canvas" src={imageUrl} alt="" draggable={false} /> : <div ref={canvasHost} className="ow-pdf__canvas-host" />}
        {page.kind === 'original' && extra === 0 && widgets.length > 0 ? <WidgetLayer store={store} widgets={widgets} scale={scale} /> : null}
        {signatures
          .filter((sig) => sig.pageId === page.id)
          .map((sig) => (
            <SignatureBox key={sig.id} store={store} sig={sig} />
          ))}
        {texts
          .filter((t) => t.pageId === page.id)
          .map((t) => (
            <TextBox key={t.id} store={store} stamp={t} scale={scale} />
          ))}
      </div>
    </div>
  );
});

function useObjectUrl(bytes: Uint8Array | null, format: 'png' | 'jpg'): string | null {
  const [url, setUrl] = useState<string | null>(null);
  useEffect(() => {
    if (!bytes) return;
    const next = URL.createObjectURL(new Blob([bytes.slice()], { type: format === 'png' ? 'image/png' : 'image/jpeg' }));
    setUrl(next);
    return () => URL.revokeObjectURL(next);
  }, [bytes, format]);
  return url;
}

function SignatureBox({ store, sig }: { store: EditorStore; sig: PlacedSignature }) {
  const selected = useStore(store, (s) => s.selectedItemId === sig.id);
  const url = useObjectUrl(sig.bytes, sig.format);
  const select = (e: React.SyntheticEvent) => {
    e.stopPropagation();
    store.getState().set({ selectedItemId: sig.id, selectedPageId: sig.pageId });
  };
  return (
    <div
      className={`ow-pdf__signature${selected ? ' ow-pdf__item--selected' : ''}`}
      style={{ left: `${sig.x * 100}%`, top: `${sig.y * 100}%`, width: `${sig.w * 100}%`, height: `${sig.h * 100}%` }}
      data-item-id={sig.id}
      data-drag="move"
      onClick={select}
      onPointerDown={(e) => {
        if (e.button === 0) store.getState().set({ selectedItemId: sig.id, selectedPageId: sig.pageId });
      }}
    >
      {url ? <img src={url} alt="Signature" draggable={false} /> : null}
      {selected ? (
        <>
          <button
            type="button"
            className="ow-pdf__item-remove"
            title="Remove"
            aria-label="Remove signature"
            onPointerDown={(e) => e.stopPropagation()}
            onClick={(e) => {
              e.stopPropagation();
              store.getState().change((s) => removeItem(s, sig.id));
              store.getState().set({ selectedItemId: null });
            }}
          >
            ✕
          </button>
          <span
            className="ow-pdf__resize"
            aria-hidden="true"
            data-drag="resize"
          />
        </>
      ) : null}
    </div>
  );
}

function TextBox({ store, stamp, scale }: { store: EditorStore; stamp: TextStamp; scale: number }) {
  const selected = useStore(store, (s) => s.selectedItemId === stamp.id);
  const lines = stamp.text.split('\n');
  const cols = Math.max(4, ...lines.map((l) => l.length + 1));
  const select = (e: React.SyntheticEvent) => {
    e.stopPropagation();
    if (store.getState().selectedItemId !== stamp.id) store.getState().set({ selectedItemId: stamp.id, selectedPageId: stamp.pageId });
  };
  const resize = (delta: number) => store.getState().change((s) => updateText(s, stamp.id, { size: stamp.size + delta }), `text:${stamp.id}`);
  return (
    <div className={`ow-pdf__text${selected ? ' ow-pdf__item--selected' : ''}`} style={{ left: `${stamp.x * 100}%`, top: `${stamp.y * 100}%` }} data-item-id={stamp.id} onClick={select}>
      <textarea
        value={stamp.text}
        placeholder="Type text…"
        aria-label="Free text"
        wrap="off"
        spellCheck={false}
        rows={lines.length}
        cols={cols}
        autoFocus={selected && stamp.text === ''}
        style={{ fontSize: `${stamp.size * scale}px` }}
        onFocus={select}
        onChange={(e) => store.getState().change((s) => updateText(s, stamp.id, { text: e.target.value }), `text:${stamp.id}`)}
      />
      {selected ? (
        <div className="ow-pdf__text-tools" onClick={(e) => e.stopPropagation()}>
          <button
            type="button"
            className="ow-pdf__grip"
            title="Drag to move"
            aria-label="Move text"
            data-drag="move"
          >
            ⠿
          </button>
          <button type="button" title="Smaller text" onClick={() => resize(-TEXT_SIZE.step)} disabled={stamp.size <= TEXT_SIZE.min}>
            A−
          </button>
          <button type="button" title="Larger text" onClick={() => resize(TEXT_SIZE.step)} disabled={stamp.size >= TEXT_SIZE.max}>
            A+
          </button>
          <button
            type="button"
            title="Remove"
            aria-label="Remove text"
            onClick={() => {
              store.getState().change((s) => removeItem(s, stamp.id));
              store.getState().set({ selectedItemId: null });
            }}
          >
            ✕
          </button>
        </div>
      ) : null}
    </div>
  );
}

/** The current value of a field: the edited one, else the file's own. */
export function fieldValue(values: Record<string, string>, fields: readonly FormField[], name: string): string {
  return values[name] ?? fields.find((f) => f.name === name)?.value ?? '';
}

function WidgetLayer({ store, widgets, scale }: { store: EditorStore; widgets: Widget[]; scale: number }) {
  const values = useStore(store, (s) => s.history.present.formValues);
  const fields = useStore(store, (s) => s.doc?.fields ?? NO_FIELDS);
  const set = (name: string, value: string) => store.getState().change((s) => setFormValue(s, name, value), `field:${name}`);
  return (
    <>
      {widgets.map((w) => {
        const [x1, y1, x2, y2] = w.rect;
        const left = Math.min(x1, x2) * scale;
        const top = Math.min(y1, y2) * scale;
        const width = Math.abs(x2 - x1) * scale;
        const height = Math.abs(y2 - y1) * scale;
        const fontSize = clamp(Math.round(0.6 * height), 9, 20);
        const style = { left, top, width, height, fontSize };
        const value = fieldValue(values, fields, w.fieldName);
        const stop = (e: React.SyntheticEvent) => e.stopPropagation();
        switch (w.kind) {
          case 'text':
            return w.multiline ? (
              <textarea key={w.id} className="ow-pdf__widget" style={style} aria-label={w.fieldName} value={value} onClick={stop} onChange={(e) => set(w.fieldName, e.target.value)} />
            ) : (
              <input key={w.id} className="ow-pdf__widget" style={style} aria-label={w.fieldName} value={value} onClick={stop} onChange={(e) => set(w.fieldName, e.target.value)} />
            );
          case 'checkbox':
            return (
              <input key={w.id} type="checkbox" className="ow-pdf__widget ow-pdf__widget--box" style={style} aria-label={w.fieldName} checked={value === 'on' || value === 'true'} onClick={stop} onChange={(e) => set(w.fieldName, e.target.checked ? 'on' : 'off')} />
            );
          case 'radio':
            return (
              <input key={w.id} type="radio" className="ow-pdf__widget ow-pdf__widget--box" style={style} aria-label={`${w.fieldName} ${w.buttonValue}`} checked={value !== '' && value === w.buttonValue} onClick={stop} onChange={() => set(w.fieldName, w.buttonValue)} />
            );
          case 'choice':
            return (
              <select key={w.id} className="ow-pdf__widget" style={style} aria-label={w.fieldName} value={value} onClick={stop} onChange={(e) => set(w.fieldName, e.target.value)}>
                <option value="" />
                {w.options.map((o) => (
                  <option key={o} value={o}>
                    {o}
                  </option>
                ))}
              </select>
            );
        }
      })}
    </>
  );
}
