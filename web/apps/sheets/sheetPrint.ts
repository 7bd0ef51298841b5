// The printable page of a sheet, written from the model (never from the
// grid's DOM): every text escaped, and a content policy that runs no script
// and loads nothing from outside.
import { cellKey, parseCellKey, parseRangeText } from './cellAddress';
import { chartData, drawChart, PRINT_PALETTE, svgMarkup } from './chart';
import { defaultAlign } from './valueFormats';
import { isHexColour } from './workbookFile';
import type { Cell, Sheet } from './workbook';

export function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;').replace(/'/g, '&#39;');
}

/** The print title: the document name without .owsheet, .json or .csv (or "Sheet"). */
export function printTitle(filename: string): string {
  const t = filename.replace(/\.(owsheet|json|csv)$/i, '');
  return t.trim() === '' ? 'Sheet' : t;
}

const BORDER = '1.5px solid #374151';

function cellCss(cell: Cell | undefined, shown: string): string {
  const s: string[] = [`text-align:${cell?.align ?? defaultAlign(cell, shown)}`];
  if (!cell) return s.join(';');
  if (cell.valign) s.push(`vertical-align:${cell.valign}`);
  if (cell.bold) s.push('font-weight:700');
  if (cell.italic) s.push('font-style:italic');
  const lines = [cell.underline ? 'underline' : '', cell.strike ? 'line-through' : ''].filter(Boolean);
  if (lines.length) s.push(`text-decoration:${lines.join(' ')}`);
  if (typeof cell.fontSize === 'number' && Number.isFinite(cell.fontSize)) s.push(`font-size:${cell.fontSize}px`);
  if (isHexColour(cell.bg)) s.push(`background:${cell.bg}`);
  if (isHexColour(cell.color)) s.push(`color:${cell.color}`);
  if (cell.wrap) s.push('white-space:normal;max-width:220px;word-break:break-word');
  const b = cell.borders;
  if (b?.top) s.push(`border-top:${BORDER}`);
  if (b?.right) s.push(`border-right:${BORDER}`);
  if (b?.bottom) s.push(`border-bottom:${BORDER}`);
  if (b?.left) s.push(`border-left:${BORDER}`);
  return s.join(';');
}

const STYLE = `body{font-family:system-ui,-apple-system,"Segoe UI",Roboto,"Helvetica Neue",Arial,sans-serif;color:#1f2937;margin:24px}
@media print{body{margin:0}}
h1{font-size:18px;margin:0 0 12px}
.sheet{position:relative}
table{border-collapse:collapse;font-size:12px}
td{border:1px solid #d1d5db;padding:3px 7px;min-width:48px;white-space:nowrap}
.obj{position:absolute;overflow:hidden}`;

export function buildPrintHtml(sheet: Sheet, display: (row: number, col: number) => string, title: string): string {
  let maxRow = -1;
  let maxCol = -1;
  let minRow = Infinity;
  let minCol = Infinity;
  const reach = (r: number, c: number) => {
    maxRow = Math.max(maxRow, r);
    maxCol = Math.max(maxCol, c);
    minRow = Math.min(minRow, r);
    minCol = Math.min(minCol, c);
  };
  for (const key of Object.keys(sheet.cells)) {
    const p = parseCellKey(key);
    if (p) reach(p.row, p.col);
  }
  const spans = new Map<string, { rows: number; cols: number }>();
  const covered = new Set<string>();
  for (const m of sheet.merges ?? []) {
    const r = parseRangeText(m);
    if (!r) continue;
    reach(r.top, r.left);
    reach(r.bottom, r.right);
    spans.set(cellKey(r.top, r.left), { rows: r.bottom - r.top + 1, cols: r.right - r.left + 1 });
    for (let row = r.top; row <= r.bottom; row++) for (let col = r.left; col <= r.right; col++) if (row !== r.top || col !== r.left) covered.add(cellKey(row, col));
  }
  const rows: string[] = [];
  for (let r = minRow; r <= maxRow; r++) {
    const tds: string[] = [];
    for (let c = minCol; c <= maxCol; c++) {
      const key = cellKey(r, c);
      if (covered.has(key)) continue;
      const cell = sheet.cells[key];
      const shown = cell ? display(r, c) : '';
      const span = spans.get(key);
      const spanAttrs = span ? `${span.cols > 1 ? ` colspan="${span.cols}"` : ''}${span.rows > 1 ? ` rowspan="${span.rows}"` : ''}` : '';
      tds.push(`<td${spanAttrs} style="${escapeHtml(cellCss(cell, shown))}">${escapeHtml(shown)}</td>`);
    }
    rows.push(`<tr>${tds.join('')}</tr>`);
  }
  const objects = (sheet.objects ?? []).map((o) => {
    const box = `left:${Number(o.x) || 0}px;top:${Number(o.y) || 0}px;width:${Number(o.w) || 0}px;height:${Number(o.h) || 0}px`;
    if (o.type === 'image') {
      return `<img class="obj" alt="" style="${box};object-fit:contain" src="${escapeHtml(o.src)}">`;
    }
    if (o.type === 'chart') {
      const nodes = drawChart(o, o.w, o.h, chartData(o.range, o.hasHeader, display), PRINT_PALETTE);
      return `<div class="obj" style="${box}">${svgMarkup(nodes, o.w, o.h)}</div>`;
    }
    const css = [
      box,
      `font-size:${Number(o.fontSize) || 14}px`,
      o.bold ? 'font-weight:700' : '',
      o.italic ? 'font-style:italic' : '',
      `text-align:${o.align === 'center' || o.align === 'right' ? o.align : 'left'}`,
      isHexColour(o.color) ? `color:${o.color}` : '',
      'white-space:pre-wrap;word-break:break-word',
    ].filter(Boolean);
    return `<div class="obj" style="${escapeHtml(css.join(';'))}">${escapeHtml(o.text)}</div>`;
  });
  const t = escapeHtml(title);
  return `<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src 'none'; style-src 'unsafe-inline'; img-src data:">
<title>${t}</title><style>${STYLE}</style></head>
<body><h1>${t}</h1><div class="sheet"><table>${rows.join('')}</table>${objects.join('')}</div></body></html>`;
}
