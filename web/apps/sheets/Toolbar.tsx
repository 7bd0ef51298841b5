// The toolbar tabs "File", "Home", "Insert" and "Data", their commands, the
// link bar and the chart and pivot dialogs.
import { useRef, useState, type ReactNode } from 'react';
import { Dialog } from '../../shell/ui/Dialog';
import { cellKey } from './cellAddress';
import * as cmd from './commands';
import { useSheetsStore } from './sheetsStore';
import { useDismiss } from './useDismiss';
import { activeSheet, CELL_FORMATS, FORMAT_LABELS, type CellFormat, type ChartType } from './workbook';

type Tab = 'File' | 'Home' | 'Insert' | 'Data';
const TABS: Tab[] = ['File', 'Home', 'Insert', 'Data'];

export const PALETTE = [
  '#000000', '#434343', '#666666', '#999999', '#b7b7b7', '#cccccc', '#d9d9d9', '#efefef', '#f3f3f3', '#ffffff',
  '#980000', '#ff0000', '#ff9900', '#ffff00', '#00ff00', '#00ffff', '#4a86e8', '#0000ff', '#9900ff', '#ff00ff',
  '#e6b8af', '#f4cccc', '#fce5cd', '#fff2cc', '#d9ead3', '#d0e0e3', '#c9daf8', '#cfe2f3', '#d9d2e9', '#ead1dc',
  '#dd7e6b', '#ea9999', '#f9cb9c', '#ffe599', '#b6d7a8', '#a2c4c9', '#a4c2f4', '#9fc5e8', '#b4a7d6', '#d5a6bd',
];

function usePopupClose(open: boolean, close: () => void) {
  const ref = useRef<HTMLDivElement>(null);
  useDismiss(ref, close, open);
  return ref;
}

function ColourButton({ which }: { which: 'bg' | 'color' }) {
  const [open, setOpen] = useState(false);
  const close = () => setOpen(false);
  const ref = usePopupClose(open, close);
  const label = which === 'bg' ? 'Fill colour' : 'Text colour';
  return (
    <div ref={ref} className="ow-sheets__dropdown">
      <button type="button" aria-label={label} title={label} aria-expanded={open} onClick={() => setOpen(!open)}>
        {which === 'bg' ? '▧' : 'A'}
        <span className="ow-sheets__caret">▾</span>
      </button>
      {open && (
        <div className="ow-sheets__popup ow-sheets__palette" role="dialog" aria-label={label}>
          <div className="ow-sheets__swatches">
            {PALETTE.map((c) => (
              <button key={c} type="button" className="ow-sheets__swatch" style={{ background: c }} aria-label={c} title={c} onClick={() => (cmd.setColour(which, c), close())} />
            ))}
          </div>
          <button type="button" onClick={() => (cmd.setColour(which, null), close())}>{which === 'bg' ? 'No fill' : 'Automatic'}</button>
          <label className="ow-sheets__custom">
            Custom colour…
            <input
              type="color"
              defaultValue={which === 'bg' ? '#ffff00' : '#1f2937'}
              onChange={(e) => cmd.setColour(which, e.target.value)}
            />
          </label>
        </div>
      )}
    </div>
  );
}

function LinkBar({ onClose }: { onClose: () => void }) {
  const s = useSheetsStore.getState();
  const cell = activeSheet(s.workbook).cells[cellKey(s.selection.row, s.selection.col)];
  const [url, setUrl] = useState(cell?.link ?? '');
  const [text, setText] = useState(cell?.link ? cell.raw : '');
  return (
    <form
      className="ow-sheets__linkbar"
      data-testid="sheets-link-bar"
      onSubmit={(e) => {
        e.preventDefault();
        if (cmd.applyLink(url, text)) onClose();
      }}
    >
      <input aria-label="URL" placeholder="https://example.com" value={url} onChange={(e) => setUrl(e.target.value)} autoFocus />
      <input aria-label="Display text" placeholder="Display text (optional)" value={text} onChange={(e) => setText(e.target.value)} />
      <button type="submit">Apply</button>
      <button type="button" onClick={() => (cmd.removeLink(), onClose())}>Remove</button>
      <button type="button" onClick={onClose}>Cancel</button>
    </form>
  );
}

function ChartDialog({ onClose }: { onClose: () => void }) {
  const [defaults] = useState(cmd.dialogDefaults);
  const [range, setRange] = useState(defaults.range);
  const [type, setType] = useState<ChartType>('bar');
  const [header, setHeader] = useState(defaults.hasHeader);
  return (
    <Dialog
      title="Insert chart"
      onClose={onClose}
      onSubmit={() => {
        cmd.insertChart(range, type, header);
        onClose();
      }}
      className="ow-sheets__dialog"
      testId="sheets-chart-dialog"
      buttons={
        <>
          <button type="button" onClick={onClose}>Cancel</button>
          <button type="submit" className="is-primary">Insert</button>
        </>
      }
    >
      <label>Data range<input value={range} onChange={(e) => setRange(e.target.value)} /></label>
      <label>
        Chart type
        <select value={type} onChange={(e) => setType(e.target.value as ChartType)}>
          <option value="bar">Bar</option>
          <option value="line">Line</option>
          <option value="pie">Pie</option>
          <option value="area">Area</option>
        </select>
      </label>
      <label className="ow-sheets__check"><input type="checkbox" checked={header} onChange={(e) => setHeader(e.target.checked)} />First row holds labels</label>
    </Dialog>
  );
}

function PivotDialog({ onClose }: { onClose: () => void }) {
  const [defaults] = useState(cmd.dialogDefaults);
  const [range, setRange] = useState(defaults.range);
  const [header, setHeader] = useState(defaults.hasHeader);
  const [output, setOutput] = useState(defaults.output);
  const error = useSheetsStore((s) => s.error);
  return (
    <Dialog
      title="Insert pivot table"
      onClose={onClose}
      onSubmit={() => {
        if (cmd.insertPivot(range, header, output)) onClose();
      }}
      className="ow-sheets__dialog"
      testId="sheets-pivot-dialog"
      buttons={
        <>
          <button type="button" onClick={onClose}>Cancel</button>
          <button type="submit" className="is-primary">Insert</button>
        </>
      }
    >
      <label>Data range<input value={range} placeholder="e.g. A1:C20" onChange={(e) => setRange(e.target.value)} /></label>
      <label className="ow-sheets__check"><input type="checkbox" checked={header} onChange={(e) => setHeader(e.target.checked)} />First row holds field names</label>
      <label>Output cell (top-left)<input value={output} placeholder="e.g. E1" onChange={(e) => setOutput(e.target.value)} /></label>
      <p className="ow-sheets__note">You'll choose the Rows, Columns and Values in the panel that opens.</p>
      {error && <p className="ow-sheets__error" role="alert">{error}</p>}
    </Dialog>
  );
}

function Toggle({ label, glyph, on, onClick }: { label: string; glyph: ReactNode; on?: boolean; onClick: () => void }) {
  return (
    <button type="button" aria-label={label} title={label} aria-pressed={on} className={on ? 'is-on' : ''} onClick={onClick}>
      {glyph}
    </button>
  );
}

export function Toolbar({ file, onInsertImage }: { file: ReactNode; onInsertImage: () => void }) {
  const [tab, setTab] = useState<Tab>('File');
  const [dialog, setDialog] = useState<'chart' | 'pivot' | 'link' | null>(null);
  const workbook = useSheetsStore((s) => s.workbook);
  const selection = useSheetsStore((s) => s.selection);
  const sheet = activeSheet(workbook);
  const cell = sheet.cells[cellKey(selection.row, selection.col)];
  const hasPivots = (sheet.pivots ?? []).length > 0;
  const close = () => {
    setDialog(null);
    (document.querySelector('[data-testid="sheets-grid"]') as HTMLElement | null)?.focus({ preventScroll: true });
  };
  const fmt: CellFormat = cell?.format ?? 'general';

  return (
    <>
      <div className="ow-sheets__ribbon">
        <div className="ow-sheets__ribbon-tabs" role="tablist" aria-label="Toolbar">
          {TABS.map((t) => (
            <button key={t} type="button" role="tab" aria-selected={tab === t} className={tab === t ? 'is-active' : ''} onClick={() => setTab(t)}>
              {t}
            </button>
          ))}
        </div>
        <div className="ow-sheets__actions ow-sheets__ribbon-body" role="toolbar" aria-label={tab}>
          {tab === 'File' && file}
          {tab === 'Home' && (
            <>
              <Toggle label="Bold" glyph={<b>B</b>} on={!!cell?.bold} onClick={() => cmd.toggleFlag('bold')} />
              <Toggle label="Italic" glyph={<i>I</i>} on={!!cell?.italic} onClick={() => cmd.toggleFlag('italic')} />
              <Toggle label="Underline" glyph={<u>U</u>} on={!!cell?.underline} onClick={() => cmd.toggleFlag('underline')} />
              <Toggle label="Strikethrough" glyph={<s>S</s>} on={!!cell?.strike} onClick={() => cmd.toggleFlag('strike')} />
              <select aria-label="Font size" title="Font size" value={cell?.fontSize ?? 12} onChange={(e) => cmd.setFontSize(Number(e.target.value))}>
                {cmd.FONT_SIZES.map((n) => <option key={n} value={n}>{n}</option>)}
              </select>
              <span className="ow-sheets__sep" aria-hidden="true" />
              <Toggle label="Align left" glyph="⇤" on={cell?.align === 'left'} onClick={() => cmd.setAlign('left')} />
              <Toggle label="Align center" glyph="↔" on={cell?.align === 'center'} onClick={() => cmd.setAlign('center')} />
              <Toggle label="Align right" glyph="⇥" on={cell?.align === 'right'} onClick={() => cmd.setAlign('right')} />
              <select aria-label="Vertical alignment" title="Vertical alignment" value={cell?.valign ?? 'middle'} onChange={(e) => cmd.setVerticalAlign(e.target.value as 'top' | 'middle' | 'bottom')}>
                <option value="top">⤒ Top</option>
                <option value="middle">↕ Middle</option>
                <option value="bottom">⤓ Bottom</option>
              </select>
              <Toggle label="Wrap text" glyph="↵" on={!!cell?.wrap} onClick={() => cmd.toggleFlag('wrap')} />
              <span className="ow-sheets__sep" aria-hidden="true" />
              <ColourButton which="bg" />
              <ColourButton which="color" />
              <select aria-label="Borders" title="Borders" value="" onChange={(e) => e.target.value && cmd.setBorders(e.target.value as 'all' | 'outer' | 'none')}>
                <option value="">Borders</option>
                <option value="all">All borders</option>
                <option value="outer">Outer border</option>
                <option value="none">No border</option>
              </select>
              <span className="ow-sheets__sep" aria-hidden="true" />
              <select aria-label="Cell format" title="Cell format" value={fmt} onChange={(e) => cmd.setFormat(e.target.value as CellFormat)}>
                {CELL_FORMATS.map((f) => <option key={f} value={f}>{FORMAT_LABELS[f]}</option>)}
              </select>
              <button type="button" aria-label="Decrease decimals" title="Decrease decimals" onClick={() => cmd.stepDecimals(-1)}>.0←</button>
              <button type="button" aria-label="Increase decimals" title="Increase decimals" onClick={() => cmd.stepDecimals(1)}>.00→</button>
              <button type="button" aria-label="Thousands separator" title="Thousands separator" onClick={cmd.toggleThousands}>1,000</button>
              <span className="ow-sheets__sep" aria-hidden="true" />
              <button type="button" onClick={cmd.toggleMerge}>Merge cells</button>
              <button type="button" onClick={() => setDialog('link')}>Insert / edit link</button>
            </>
          )}
          {tab === 'Insert' && (
            <>
              <button type="button" onClick={() => setDialog('chart')}>Insert chart</button>
              <button type="button" onClick={() => setDialog('pivot')}>Insert pivot table</button>
              <button type="button" onClick={cmd.insertTextBox}>Insert text box</button>
              <button type="button" onClick={onInsertImage}>Insert image from your drive</button>
            </>
          )}
          {tab === 'Data' && (
            <>
              <button type="button" onClick={() => cmd.sort(false)}>Sort A→Z</button>
              <button type="button" onClick={() => cmd.sort(true)}>Sort Z→A</button>
              <button type="button" onClick={cmd.dedupe}>Remove duplicates</button>
              <button type="button" aria-pressed={!!sheet.filter} className={sheet.filter ? 'is-on' : ''} onClick={cmd.toggleFilter}>Filter</button>
              <button type="button" disabled={!hasPivots} onClick={() => cmd.refreshPivots()}>Refresh pivot tables on this sheet</button>
            </>
          )}
        </div>
      </div>
      {dialog === 'link' && <LinkBar onClose={close} />}
      {cell?.link && dialog !== 'link' && /^https?:\/\//i.test(cell.link) && (
        <div className="ow-sheets__linkshow">
          <a href={cell.link} target="_blank" rel="noopener noreferrer">{cell.link}</a>
        </div>
      )}
      {dialog === 'chart' && <ChartDialog onClose={close} />}
      {dialog === 'pivot' && <PivotDialog onClose={close} />}
    </>
  );
}

