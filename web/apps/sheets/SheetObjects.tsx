// Floating objects over the cells: charts drawn as vector images from the
// sheet's display texts, text boxes and images. They are moved and resized
// by dragging; Delete removes the selected one.
import { createElement, useState } from 'react';
import { usePointerDrag } from '../../shell/ui/usePointerDrag';
import { chartData, drawChart, SCREEN_PALETTE } from './chart';
import * as cmd from './commands';
import { useSheetsStore } from './sheetsStore';
import type { ChartObject, Sheet, SheetObject } from './workbook';

const HEADER_WIDTH = 44;
const HEADER_HEIGHT = 24;
const MIN = 24;

export function ChartView({ chart, display }: { chart: ChartObject; display: (r: number, c: number) => string }) {
  const nodes = drawChart(chart, chart.w, chart.h, chartData(chart.range, chart.hasHeader, display), SCREEN_PALETTE);
  return (
    <svg className="ow-sheets__chart" viewBox={`0 0 ${chart.w} ${chart.h}`} width="100%" height="100%" role="img" aria-label={chart.title || 'Chart'}>
      {nodes.map((n, i) => createElement(n.tag, { key: i, ...n.attrs }, n.text))}
    </svg>
  );
}

type Gesture = SheetObject;
type Box = { id: string; x: number; y: number; w: number; h: number };

export function SheetObjects({ sheet, display }: { sheet: Sheet; display: (r: number, c: number) => string }) {
  const selected = useSheetsStore((s) => s.selectedObject);
  const [live, setLive] = useState<Box | null>(null);
  const editing = useSheetsStore((s) => s.editingObject);
  const setEditing = (id: string | null) => useSheetsStore.getState().set({ editingObject: id });
  const objectAt = (el: Element): SheetObject | undefined => {
    const id = el.closest<HTMLElement>('[data-object-id]')?.dataset.objectId;
    return (sheet.objects ?? []).find((o) => o.id === id);
  };
  const finish = (o: Gesture, l: Box | null) => {
    setLive(null);
    if (l && (l.x !== o.x || l.y !== o.y || l.w !== o.w || l.h !== o.h)) {
      cmd.updateObject(l.id, { x: Math.round(l.x), y: Math.round(l.y), w: Math.round(l.w), h: Math.round(l.h) });
    }
  };
  const moveDrag = usePointerDrag<Gesture>({
    threshold: 0,
    start(e) {
      const o = objectAt(e.currentTarget);
      if (!o || editing === o.id) return null;
      e.preventDefault();
      useSheetsStore.getState().set({ selectedObject: o.id });
      (document.querySelector('[data-testid="sheets-grid"]') as HTMLElement | null)?.focus({ preventScroll: true });
      return o;
    },
    move: (o, t) => setLive({ id: o.id, x: Math.max(0, o.x + t.dx), y: Math.max(0, o.y + t.dy), w: o.w, h: o.h }),
    end: (o, t, moved) => finish(o, moved ? { id: o.id, x: Math.max(0, o.x + t.dx), y: Math.max(0, o.y + t.dy), w: o.w, h: o.h } : null),
    cancel: () => setLive(null),
  });
  const resizeDrag = usePointerDrag<Gesture>({
    threshold: 0,
    start(e) {
      const o = objectAt(e.currentTarget);
      if (!o) return null;
      e.preventDefault();
      e.stopPropagation();
      return o;
    },
    move: (o, t) => setLive({ id: o.id, x: o.x, y: o.y, w: Math.max(MIN, o.w + t.dx), h: Math.max(MIN, o.h + t.dy) }),
    end: (o, t, moved) => finish(o, moved ? { id: o.id, x: o.x, y: o.y, w: Math.max(MIN, o.w + t.dx), h: Math.max(MIN, o.h + t.dy) } : null),
    cancel: () => setLive(null),
  });

  return (
    <>
      {(sheet.objects ?? []).map((o) => {
        const box = live?.id === o.id ? live : o;
        const isSelected = selected === o.id;
        return (
          <div
            key={o.id}
            className={`ow-sheets__object ow-sheets__object--${o.type}${isSelected ? ' is-selected' : ''}`}
            style={{ left: HEADER_WIDTH + box.x, top: HEADER_HEIGHT + box.y, width: box.w, height: box.h }}
            data-testid={`sheets-object-${o.type}`}
            tabIndex={-1}
            data-object-id={o.id}
            onMouseDown={(e) => e.stopPropagation()}
            {...moveDrag}
            onDoubleClick={(e) => {
              e.stopPropagation();
              if (o.type === 'text') setEditing(o.id);
            }}
          >
            {o.type === 'chart' && <ChartView chart={o} display={display} />}
            {o.type === 'image' && <img src={o.src} alt="" draggable={false} />}
            {o.type === 'text' &&
              (editing === o.id ? (
                <textarea
                  autoFocus
                  defaultValue={o.text}
                  aria-label="Text box"
                  style={{ fontSize: o.fontSize, textAlign: o.align }}
                  onKeyDown={(e) => {
                    if (e.key === 'Escape') {
                      e.stopPropagation();
                      setEditing(null);
                    }
                  }}
                  onBlur={(e) => {
                    setEditing(null);
                    if (e.target.value !== o.text) cmd.updateObject(o.id, { text: e.target.value });
                  }}
                />
              ) : (
                <div
                  className="ow-sheets__textbox"
                  style={{ fontSize: o.fontSize, fontWeight: o.bold ? 700 : undefined, fontStyle: o.italic ? 'italic' : undefined, textAlign: o.align, color: o.color }}
                >
                  {o.text}
                </div>
              ))}
            {isSelected && (
              <div
                className="ow-sheets__object-resize"
                aria-hidden="true"
                {...resizeDrag}
              />
            )}
          </div>
        );
      })}
    </>
  );
}
