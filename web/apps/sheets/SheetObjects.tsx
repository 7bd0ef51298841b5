// Floating objects over the cells: charts drawn as vector images from the
// sheet's display texts, text boxes and images. They are moved and resized
// by dragging; Delete removes the selected one.
import { createElement, useEffect, useRef, useState } from 'react';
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

type Gesture = { id: string; mode: 'move' | 'resize'; x: number; y: number; start: SheetObject };

export function SheetObjects({ sheet, display }: { sheet: Sheet; display: (r: number, c: number) => string }) {
  const selected = useSheetsStore((s) => s.selectedObject);
  const [gesture, setGesture] = useState<Gesture | null>(null);
  const [live, setLive] = useState<{ id: string; x: number; y: number; w: number; h: number } | null>(null);
  const editing = useSheetsStore((s) => s.editingObject);
  const setEditing = (id: string | null) => useSheetsStore.getState().set({ editingObject: id });
  const liveRef = useRef(live);
  liveRef.current = live;

  useEffect(() => {
    if (!gesture) return;
    const onMove = (e: PointerEvent) => {
      const dx = e.clientX - gesture.x;
      const dy = e.clientY - gesture.y;
      const o = gesture.start;
      if (gesture.mode === 'move') setLive({ id: o.id, x: Math.max(0, o.x + dx), y: Math.max(0, o.y + dy), w: o.w, h: o.h });
      else setLive({ id: o.id, x: o.x, y: o.y, w: Math.max(MIN, o.w + dx), h: Math.max(MIN, o.h + dy) });
    };
    const onUp = () => {
      const l = liveRef.current;
      setGesture(null);
      setLive(null);
      if (l && (l.x !== gesture.start.x || l.y !== gesture.start.y || l.w !== gesture.start.w || l.h !== gesture.start.h)) {
        cmd.updateObject(l.id, { x: Math.round(l.x), y: Math.round(l.y), w: Math.round(l.w), h: Math.round(l.h) });
      }
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
    return () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
    };
  }, [gesture]);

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
            onMouseDown={(e) => e.stopPropagation()}
            onPointerDown={(e) => {
              if (editing === o.id || e.button !== 0) return;
              e.preventDefault();
              useSheetsStore.getState().set({ selectedObject: o.id });
              (document.querySelector('[data-testid="sheets-grid"]') as HTMLElement | null)?.focus({ preventScroll: true });
              setGesture({ id: o.id, mode: 'move', x: e.clientX, y: e.clientY, start: o });
            }}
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
                onPointerDown={(e) => {
                  e.preventDefault();
                  e.stopPropagation();
                  setGesture({ id: o.id, mode: 'resize', x: e.clientX, y: e.clientY, start: o });
                }}
              />
            )}
          </div>
        );
      })}
    </>
  );
}
