// The toolbar's tools for the selected element.
import type { ReactNode } from 'react';
import type { SlideElement, TableElement } from './model';
import { useSlidesStore } from './slidesStore';
import { addColumn, addRow, deleteColumns, deleteRows, mergeRange, normalRange, setRangeColour, unmergeAt, type CellRange } from './tableOps';

const store = useSlidesStore.getState;

/** A colour as the colour field shows it: #rrggbb. */
export function colourFieldValue(value: string | undefined, fallback = '#000000'): string {
  if (!value) return fallback;
  if (/^#[0-9a-f]{6}$/i.test(value)) return value.toLowerCase();
  const short = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/i.exec(value);
  if (short) return `#${short[1]}${short[1]}${short[2]}${short[2]}${short[3]}${short[3]}`.toLowerCase();
  return fallback;
}

function update(id: string, patch: Partial<SlideElement>): void {
  store().updateElement(id, (el) => ({ ...el, ...patch }) as SlideElement);
}

export function ColourField({ label, value, onChange, testId }: { label: string; value: string; onChange(v: string): void; testId?: string }) {
  return (
    <label className="ow-slides__field" title={label}>
      <span>{label}</span>
      <input type="color" aria-label={label} data-testid={testId} value={value} onChange={(e) => onChange(e.target.value)} />
    </label>
  );
}

/** A number field: any positive number typed is taken (zero too where allowed). */
function NumberField({ label, value, min, max, step = 1, allowZero = false, onChange }: {
  label: string;
  value: number;
  min: number;
  max: number;
  step?: number;
  allowZero?: boolean;
  onChange(v: number): void;
}) {
  return (
    <label className="ow-slides__field" title={label}>
      <span>{label}</span>
      <input
        type="number"
        aria-label={label}
        min={min}
        max={max}
        step={step}
        value={value}
        onChange={(e) => {
          const v = Number(e.target.value);
          if (e.target.value !== '' && Number.isFinite(v) && (v > 0 || (allowZero && v === 0))) onChange(v);
        }}
      />
    </label>
  );
}

function Toggle({ label, pressed, onClick }: { label: string; pressed?: boolean; onClick(): void }) {
  return (
    <button type="button" aria-pressed={pressed} className={pressed ? 'is-active' : undefined} onClick={onClick}>
      {label}
    </button>
  );
}

function TableTools({ t, range }: { t: TableElement; range: CellRange | null }) {
  const table = (f: (x: TableElement) => TableElement, extra?: () => void) => {
    store().updateElement(t.id, (el) => (el.type === 'table' ? f(el) : el));
    extra?.();
  };
  const n = range ? normalRange(range) : null;
  const multi = n !== null && (n.bottom > n.top || n.right > n.left);
  const focusCell = range ? { r: range.r1, c: range.c1 } : null;
  const firstCell = n ? t.cells[n.top]?.[n.left] : undefined;
  return (
    <>
      <button type="button" onClick={() => table((x) => addRow(x, range))}>Add row</button>
      <button type="button" onClick={() => table((x) => deleteRows(x, range), () => store().selectCells(null))} disabled={t.rows <= 1}>Delete row</button>
      <button type="button" onClick={() => table((x) => addColumn(x, range))}>Add column</button>
      <button type="button" onClick={() => table((x) => deleteColumns(x, range), () => store().selectCells(null))} disabled={t.cols <= 1}>Delete column</button>
      <button
        type="button"
        disabled={!multi}
        onClick={() => {
          if (!range || !n) return;
          table((x) => mergeRange(x, range), () => store().selectCells({ tableId: t.id, range: { r0: n.top, c0: n.left, r1: n.top, c1: n.left } }));
        }}
      >
        Merge cells
      </button>
      <button type="button" disabled={!focusCell} onClick={() => focusCell && table((x) => unmergeAt(x, focusCell.r, focusCell.c))}>Unmerge cells</button>
      <Toggle label="Header row" pressed={t.headerRow} onClick={() => update(t.id, { headerRow: !t.headerRow })} />
      <NumberField label="Font size" value={t.fontSize} min={8} max={120} onChange={(v) => update(t.id, { fontSize: v })} />
      <ColourField label="Border colour" value={colourFieldValue(t.borderColor)} onChange={(v) => update(t.id, { borderColor: v })} />
      {range && (
        <>
          <ColourField label="Cell fill" value={colourFieldValue(firstCell?.bg, '#ffffff')} onChange={(v) => table((x) => setRangeColour(x, range, 'bg', v))} />
          <ColourField label="Cell text colour" value={colourFieldValue(firstCell?.color ?? t.color)} onChange={(v) => table((x) => setRangeColour(x, range, 'color', v))} />
        </>
      )}
    </>
  );
}

export function ElementTools({ el, range }: { el: SlideElement; range: CellRange | null }) {
  let tools: ReactNode;
  switch (el.type) {
    case 'text':
      tools = (
        <>
          <NumberField label="Font size" value={el.fontSize} min={8} max={200} onChange={(v) => update(el.id, { fontSize: v })} />
          <Toggle label="Bold" pressed={el.bold} onClick={() => update(el.id, { bold: !el.bold })} />
          <Toggle label="Italic" pressed={el.italic} onClick={() => update(el.id, { italic: !el.italic })} />
          <Toggle label="Align left" pressed={el.align === 'left'} onClick={() => update(el.id, { align: 'left' })} />
          <Toggle label="Align center" pressed={el.align === 'center'} onClick={() => update(el.id, { align: 'center' })} />
          <Toggle label="Align right" pressed={el.align === 'right'} onClick={() => update(el.id, { align: 'right' })} />
          <ColourField label="Text colour" value={colourFieldValue(el.color)} onChange={(v) => update(el.id, { color: v })} />
        </>
      );
      break;
    case 'rect':
      tools = <ColourField label="Fill colour" value={colourFieldValue(el.fill)} onChange={(v) => update(el.id, { fill: v })} />;
      break;
    case 'table':
      tools = <TableTools t={el} range={range} />;
      break;
    case 'shape':
      tools = (
        <>
          <ColourField label="Fill colour" value={colourFieldValue(el.fill === 'none' ? undefined : el.fill, '#dbeafe')} onChange={(v) => update(el.id, { fill: v })} />
          <Toggle label="No fill" pressed={el.fill === 'none'} onClick={() => update(el.id, { fill: el.fill === 'none' ? '#dbeafe' : 'none' })} />
          <ColourField label="Border colour" value={colourFieldValue(el.stroke)} onChange={(v) => update(el.id, { stroke: v })} />
          <NumberField label="Border width" value={el.strokeWidth} min={0} max={40} allowZero onChange={(v) => update(el.id, { strokeWidth: v })} />
          <NumberField label="Label size" value={el.fontSize} min={8} max={120} onChange={(v) => update(el.id, { fontSize: v })} />
          <ColourField label="Label colour" value={colourFieldValue(el.color)} onChange={(v) => update(el.id, { color: v })} />
        </>
      );
      break;
    case 'connector':
      tools = (
        <>
          <ColourField label="Line colour" value={colourFieldValue(el.stroke)} onChange={(v) => update(el.id, { stroke: v })} />
          <NumberField label="Line width" value={el.strokeWidth} min={1} max={40} onChange={(v) => update(el.id, { strokeWidth: v })} />
          <Toggle label="Start arrow" pressed={el.arrowStart} onClick={() => update(el.id, { arrowStart: !el.arrowStart })} />
          <Toggle label="End arrow" pressed={el.arrowEnd} onClick={() => update(el.id, { arrowEnd: !el.arrowEnd })} />
          <Toggle label="Elbow routing" pressed={el.routing === 'elbow'} onClick={() => update(el.id, { routing: el.routing === 'elbow' ? 'straight' : 'elbow' })} />
        </>
      );
      break;
    case 'icon':
      tools = (
        <>
          <ColourField label="Colour" value={colourFieldValue(el.color)} onChange={(v) => update(el.id, { color: v })} />
          <NumberField label="Line weight" value={el.strokeWidth} min={0.5} max={6} step={0.1} onChange={(v) => update(el.id, { strokeWidth: v })} />
        </>
      );
      break;
    default:
      tools = null;
  }
  return (
    <div className="ow-slides__tools" role="group" aria-label="Element tools" data-testid="slides-element-tools">
      {tools}
    </div>
  );
}
