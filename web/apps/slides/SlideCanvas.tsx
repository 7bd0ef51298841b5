// The editing canvas: the current slide scaled to fit its view, elements
// that move, resize and rotate, text edited in place, tables, and the
// connector layer with its bindable ends.
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type DragEvent, type PointerEvent as ReactPointerEvent } from 'react';
import { decodeDriveFileDrag, DRIVE_FILE_DRAG_TYPE } from '../../shell/apps/contracts';
import { usePointerDrag, type DragTravel } from '../../shell/ui/usePointerDrag';
import { dropEnd, elementsById, endpointPoint, moveFreeEnds, routePoints, withEnd } from './connectors';
import { clampBox, clampPoint, fitScale, rotationTowards, type StageGeometry } from './geometry';
import { imageMimeOf, loadImageDataUrl } from '../../shell/office';
import { CANVAS_H, CANVAS_W, type ConnectorElement, type PlacedElement, type SlideElement } from './model';
import { boxStyle, ConnectorShape, ElementBody, pointsText } from './SlideElements';
import { useSlidesStore } from './slidesStore';
import { EditableTable } from './TableEditor';

type Box = { x: number; y: number; w: number; h: number };

/** Screen pixels before a press on an element becomes a move. */
const MOVE_THRESHOLD = 3;

function useStageGeometry(stage: React.RefObject<HTMLDivElement | null>, scale: number): StageGeometry {
  return useMemo(() => ({
    scale,
    toCanvas: (clientX, clientY) => {
      const r = stage.current?.getBoundingClientRect();
      return r ? { x: (clientX - r.left) / scale, y: (clientY - r.top) / scale } : { x: 0, y: 0 };
    },
    toScreen: (x, y) => {
      const r = stage.current?.getBoundingClientRect();
      return r ? { x: r.left + x * scale, y: r.top + y * scale } : { x: 0, y: 0 };
    },
  }), [stage, scale]);
}

function useViewScale(view: React.RefObject<HTMLDivElement | null>): number {
  const [scale, setScale] = useState(0.5);
  useLayoutEffect(() => {
    const el = view.current;
    if (!el) return;
    const measure = () => setScale(fitScale(el.clientWidth, el.clientHeight));
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [view]);
  return scale;
}

const store = useSlidesStore.getState;

interface ElementProps {
  el: PlacedElement;
  selected: boolean;
  geometry: StageGeometry;
}

/** The in-place editor of a text box's or a shape's text: Escape cancels, leaving commits. */
function TextEditor({ el, onDone }: { el: Extract<PlacedElement, { type: 'text' | 'shape' }>; onDone(): void }) {
  const [value, setValue] = useState(el.text);
  const cancelled = useRef(false);
  const ref = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    ref.current?.focus();
    ref.current?.select();
  }, []);
  const style =
    el.type === 'text'
      ? { fontSize: el.fontSize, color: el.color, fontWeight: el.bold ? 'bold' : 'normal', fontStyle: el.italic ? 'italic' : 'normal', textAlign: el.align, lineHeight: 1.2 }
      : { fontSize: el.fontSize, color: el.color, textAlign: 'center' as const, lineHeight: 1.15, padding: 4 };
  return (
    <textarea
      ref={ref}
      className="ow-slides__text-editor"
      data-testid="slides-text-editor"
      aria-label={el.type === 'text' ? 'Text' : 'Label'}
      value={value}
      style={style}
      onChange={(e) => setValue(e.target.value)}
      onPointerDown={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        if (e.key === 'Escape') {
          e.preventDefault();
          e.stopPropagation();
          cancelled.current = true;
          onDone();
        }
      }}
      onBlur={() => {
        if (!cancelled.current && value !== el.text) store().updateElement(el.id, (x) => ({ ...x, text: value }) as SlideElement);
        onDone();
      }}
    />
  );
}

const EditableElement = memo(function EditableElement({ el, selected, geometry }: ElementProps) {
  const [editing, setEditing] = useState(false);
  const { scale } = geometry;

  // Moving by the body or the move handle, resizing and rotating by theirs.
  // A release applies the last position even when its frame had not come yet.
  const moveBy = (origin: Box, travel: DragTravel) =>
    store().updateElement(el.id, (x) => ({ ...x, ...clampBox({ ...origin, x: origin.x + travel.dx / scale, y: origin.y + travel.dy / scale }) }));
  const resizeBy = (origin: Box, travel: DragTravel) =>
    store().updateElement(el.id, (x) => ({ ...x, ...clampBox({ ...origin, w: origin.w + travel.dx / scale, h: origin.h + travel.dy / scale }) }));
  const turnTowards = (centre: { x: number; y: number }, travel: DragTravel) =>
    store().updateElement(el.id, (x) => ({ ...x, rotation: rotationTowards(centre.x, centre.y, travel.x, travel.y, travel.shiftKey) }));
  const origin = (): Box => ({ x: el.x, y: el.y, w: el.w, h: el.h });
  /** A handle's press: the handle alone takes it. */
  const handlePress = (e: ReactPointerEvent) => {
    e.stopPropagation();
    e.preventDefault();
  };

  const body = usePointerDrag<Box, HTMLDivElement>({
    threshold: MOVE_THRESHOLD,
    start(e) {
      if (editing) return null;
      e.stopPropagation();
      store().select(el.id);
      // A press on a table's cell picks cells; the table moves by its handle.
      if (el.type === 'table' && (e.target as HTMLElement).closest('td')) return null;
      e.preventDefault();
      (e.currentTarget.closest('[data-testid="slides-canvas"]') as HTMLElement | null)?.focus({ preventScroll: true });
      return origin();
    },
    move: moveBy,
  });
  const moveHandle = usePointerDrag<Box>({
    threshold: MOVE_THRESHOLD,
    start: (e) => (handlePress(e), origin()),
    move: moveBy,
  });
  const resizeHandle = usePointerDrag<Box>({
    start: (e) => (handlePress(e), origin()),
    move: resizeBy,
  });
  const rotateHandle = usePointerDrag<{ x: number; y: number }>({
    start: (e) => (handlePress(e), geometry.toScreen(el.x + el.w / 2, el.y + el.h / 2)),
    move: turnTowards,
  });

  const handle = 10 / scale;
  return (
    <div
      className={`ow-slides__el is-editable${selected ? ' is-selected' : ''}`}
      data-element-id={el.id}
      data-element-type={el.type}
      style={boxStyle(el)}
      {...body}
      onDoubleClick={(e) => {
        if (el.type !== 'text' && el.type !== 'shape') return;
        e.stopPropagation();
        setEditing(true);
      }}
    >
      {el.type === 'table' ? (
        <EditableTable el={el} selected={selected} geometry={geometry} />
      ) : editing && (el.type === 'text' || el.type === 'shape') ? (
        <>
          {el.type === 'shape' && <ElementBody el={{ ...el, text: '' }} />}
          <TextEditor el={el} onDone={() => setEditing(false)} />
        </>
      ) : (
        <ElementBody el={el} />
      )}
      {selected && !editing && (
        <div className="ow-slides__frame-lines" style={{ borderWidth: 1.5 / scale }}>
          <button
            type="button"
            className="ow-slides__handle is-move"
            aria-label="Move"
            title="Move"
            data-testid="slides-move-handle"
            style={{ width: handle * 1.6, height: handle * 1.6, left: -handle * 2.2, top: -handle * 2.2, borderWidth: 1 / scale }}
            {...moveHandle}
          />
          <button
            type="button"
            className="ow-slides__handle is-rotate"
            aria-label="Rotate"
            title="Rotate (Shift: 15° steps)"
            data-testid="slides-rotate-handle"
            style={{ width: handle * 1.4, height: handle * 1.4, left: `calc(50% - ${handle * 0.7}px)`, top: -handle * 3.4, borderWidth: 1 / scale }}
            {...rotateHandle}
          />
          <button
            type="button"
            className="ow-slides__handle is-resize"
            aria-label="Resize"
            title="Resize"
            data-testid="slides-resize-handle"
            style={{ width: handle, height: handle, right: -handle / 2, bottom: -handle / 2, borderWidth: 1 / scale }}
            {...resizeHandle}
          />
        </div>
      )}
    </div>
  );
});

/** One connector: its line, a wider invisible line to drag it by, and when selected its two end handles. */
function ConnectorItem({ c, byId, selected, geometry }: { c: ConnectorElement; byId: ReturnType<typeof elementsById>; selected: boolean; geometry: StageGeometry }) {
  const { scale } = geometry;
  const s = endpointPoint(c.start, byId);
  const t = endpointPoint(c.end, byId);

  // The free ends move from where they were at the press.
  const shift = (pressed: ConnectorElement, travel: DragTravel) => store().updateElement(c.id, () => moveFreeEnds(pressed, travel.dx / scale, travel.dy / scale));
  const line = usePointerDrag<ConnectorElement, SVGPolylineElement>({
    threshold: MOVE_THRESHOLD,
    start(e) {
      e.stopPropagation();
      e.preventDefault();
      store().select(c.id);
      (e.currentTarget.closest('[data-testid="slides-canvas"]') as HTMLElement | null)?.focus({ preventScroll: true });
      return c;
    },
    move: shift,
  });
  const startEnd = useEndDrag(c, 'start', geometry);
  const endEnd = useEndDrag(c, 'end', geometry);

  return (
    <g className={selected ? 'is-selected' : undefined}>
      <ConnectorShape c={c} byId={byId} />
      <polyline
        className="ow-slides__hit"
        data-testid="slides-connector-hit"
        data-connector-id={c.id}
        points={pointsText(routePoints(c, byId))}
        strokeWidth={c.strokeWidth + 14 / scale}
        {...line}
      />
      {selected &&
        ([['start', s, startEnd], ['end', t, endEnd]] as const).map(([which, p, drag]) => (
          <circle key={which} className="ow-slides__end" data-testid={`slides-connector-${which}`} cx={p.x} cy={p.y} r={6 / scale} strokeWidth={1.5 / scale} {...drag} />
        ))}
    </g>
  );
}

/** Dragging an end of a connector: it follows the pointer, and binds to the element it is dropped on. */
function useEndDrag(c: ConnectorElement, which: 'start' | 'end', geometry: StageGeometry) {
  const follow = (travel: DragTravel) => {
    const p = clampPoint(geometry.toCanvas(travel.x, travel.y));
    store().updateElement(c.id, (x) => withEnd(x as ConnectorElement, which, { kind: 'free', ...p }));
  };
  return usePointerDrag<true, SVGCircleElement>({
    start(e) {
      e.stopPropagation();
      e.preventDefault();
      return true;
    },
    move: (_, travel) => follow(travel),
    end(_, travel, moved) {
      if (!moved) return;
      const p = geometry.toCanvas(travel.x, travel.y);
      const slide = store().deck.slides[store().current];
      if (!slide) return;
      const others = slide.elements.filter((x) => x.id !== c.id);
      store().updateElement(c.id, (x) => withEnd(x as ConnectorElement, which, dropEnd(others, p)));
    },
  });
}

/** All connectors in one layer over the canvas, with hit lines and, when selected, end handles. */
function ConnectorLayer({ elements, selectedId, geometry }: { elements: SlideElement[]; selectedId: string | null; geometry: StageGeometry }) {
  const byId = elementsById(elements);
  const connectors = elements.filter((e): e is ConnectorElement => e.type === 'connector');
  if (connectors.length === 0) return null;
  return (
    <svg className="ow-slides__lines is-editable" viewBox={`0 0 ${CANVAS_W} ${CANVAS_H}`}>
      {connectors.map((c) => (
        <ConnectorItem key={c.id} c={c} byId={byId} selected={c.id === selectedId} geometry={geometry} />
      ))}
    </svg>
  );
}

export function SlideCanvas() {
  const deck = useSlidesStore((s) => s.deck);
  const current = useSlidesStore((s) => s.current);
  const selectedId = useSlidesStore((s) => s.selectedId);
  const slide = deck.slides[current] ?? deck.slides[0]!;
  const view = useRef<HTMLDivElement>(null);
  const stage = useRef<HTMLDivElement>(null);
  const scale = useViewScale(view);
  const geometry = useStageGeometry(stage, scale);

  const onKeyDown = (e: React.KeyboardEvent) => {
    if ((e.target as HTMLElement).closest('input, textarea, select, [contenteditable="true"]')) return;
    const { selectedId: id } = store();
    if (!id) return;
    if (e.key === 'Delete' || e.key === 'Backspace') {
      e.preventDefault();
      store().deleteElement(id);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      store().select(null);
    }
  };

  const onDragOver = (e: DragEvent) => {
    if (e.dataTransfer.types.includes(DRIVE_FILE_DRAG_TYPE)) {
      e.preventDefault();
      e.dataTransfer.dropEffect = 'copy';
    }
  };

  const onDrop = (e: DragEvent) => {
    const data = e.dataTransfer.getData(DRIVE_FILE_DRAG_TYPE);
    if (!data) return;
    e.preventDefault();
    const ref = decodeDriveFileDrag(data);
    if (!ref || !imageMimeOf(ref.name || ref.path)) {
      store().showError('Only image files can be dropped onto a slide.');
      return;
    }
    const point = geometry.toCanvas(e.clientX, e.clientY);
    loadImageDataUrl(ref.path, ref.source).then(
      (src) => store().addImage(src, point),
      (err: unknown) => store().showError(err instanceof Error && err.message ? err.message : 'Failed to load the image.'),
    );
  };

  return (
    <div
      ref={view}
      className="ow-slides__view"
      data-testid="slides-canvas"
      tabIndex={0}
      aria-label={`Slide ${current + 1}`}
      onKeyDown={onKeyDown}
      onPointerDown={(e) => {
        if (e.button === 0) store().select(null);
      }}
      onDragOver={onDragOver}
      onDrop={onDrop}
    >
      <div className="ow-slides__frame is-editor" style={{ width: CANVAS_W * scale, height: CANVAS_H * scale }}>
        <div ref={stage} className="ow-slides__stage" data-testid="slides-stage" style={{ background: slide.background, transform: `scale(${scale})` }}>
          {slide.elements.map((el) =>
            el.type === 'connector' ? null : <EditableElement key={el.id} el={el} selected={el.id === selectedId} geometry={geometry} />,
          )}
          <ConnectorLayer elements={slide.elements} selectedId={selectedId} geometry={geometry} />
        </div>
      </div>
    </div>
  );
}
