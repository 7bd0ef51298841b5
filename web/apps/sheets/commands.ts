// The toolbar's and menus' commands: each reads the open document from the
// store, makes a new workbook with the plain modules beside it, and hands
// it back with its message.
import { cellKey, parseCellKey, parseRangeText, type CellRange } from './cellAddress';
import { clipWidth, parseTsv, pasteArea, pasteGrid, rangeGrid, rangeTsv } from './clipboard';
import { currentRegion, hasHeaderRow, removeDuplicates, sortRange } from './dataTools';
import { fillLine, type FillMode } from './fill';
import { deleteLine, insertLine, moveLine, rangeText, type Axis } from './lines';
import { deletePivotsAt, pivotCovers, writePivot } from './pivot';
import { loadSheetImage } from './sheetImages';
import { checkSheetName, isSheetNameTaken } from './sheetNames';
import { selectedRange, useSheetsStore } from './sheetsStore';
import { changeFormat, formatOf, thousandsByDefault } from './valueFormats';
import {
  activeSheet,
  newObjectId,
  newSheetId,
  type Cell,
  type CellFormat,
  type ChartType,
  type PivotDefinition,
  type Sheet,
  type Workbook,
} from './workbook';

const store = useSheetsStore.getState;

function display(sheetId: string) {
  const { result } = store();
  return (row: number, col: number) => result.display(sheetId, row, col);
}

function replaceSheet(workbook: Workbook, sheet: Sheet): Workbook {
  return { ...workbook, sheets: workbook.sheets.map((s) => (s.id === sheet.id ? sheet : s)) };
}

function current(): { workbook: Workbook; sheet: Sheet; range: CellRange } {
  const s = store();
  return { workbook: s.workbook, sheet: activeSheet(s.workbook), range: selectedRange(s) };
}

/** Every cell of the selection changed by `f` (null or an empty cell removes it). */
function eachCell(f: (cell: Cell) => Cell): void {
  const { workbook, sheet, range } = current();
  const cells = { ...sheet.cells };
  for (let r = range.top; r <= range.bottom; r++) {
    for (let c = range.left; c <= range.right; c++) {
      const key = cellKey(r, c);
      const next = f({ ...(cells[key] ?? { raw: '' }) });
      if (next.raw === '' && Object.keys(next).length === 1) delete cells[key];
      else cells[key] = next;
    }
  }
  store().commit(replaceSheet(workbook, { ...sheet, cells }));
}

function activeCell(): Cell | undefined {
  const s = store();
  return activeSheet(s.workbook).cells[cellKey(s.selection.row, s.selection.col)];
}

export type Flag = 'bold' | 'italic' | 'underline' | 'strike' | 'wrap';

export function toggleFlag(flag: Flag): void {
  const on = !activeCell()?.[flag];
  eachCell((cell) => {
    if (on) cell[flag] = true;
    else delete cell[flag];
    return cell;
  });
}

export const FONT_SIZES = [9, 10, 11, 12, 14, 16, 18, 24, 36];

export function setFontSize(size: number): void {
  eachCell((cell) => {
    if (size === 12) delete cell.fontSize;
    else cell.fontSize = size;
    return cell;
  });
}

export function setAlign(align: 'left' | 'center' | 'right'): void {
  const same = activeCell()?.align === align;
  eachCell((cell) => {
    if (same) delete cell.align;
    else cell.align = align;
    return cell;
  });
}

export function setVerticalAlign(v: 'top' | 'middle' | 'bottom'): void {
  eachCell((cell) => {
    if (v === 'middle') delete cell.valign;
    else cell.valign = v;
    return cell;
  });
}

export function setColour(which: 'bg' | 'color', colour: string | null): void {
  eachCell((cell) => {
    if (colour === null) delete cell[which];
    else cell[which] = colour;
    return cell;
  });
}

export function setFormat(format: CellFormat): void {
  eachCell((cell) => changeFormat(cell, format));
}

export function stepDecimals(delta: 1 | -1): void {
  eachCell((cell) => {
    const f = formatOf(cell);
    const base = cell.decimals ?? (f === 'decimal' || f === 'currency' ? 2 : 0);
    cell.decimals = Math.min(10, Math.max(0, base + delta));
    return cell;
  });
}

export function toggleThousands(): void {
  const a = activeCell();
  const on = !(a?.thousands ?? thousandsByDefault(formatOf(a)));
  eachCell((cell) => {
    if (on === thousandsByDefault(formatOf(cell))) delete cell.thousands;
    else cell.thousands = on;
    return cell;
  });
}

export function setBorders(kind: 'all' | 'outer' | 'none'): void {
  const { range } = current();
  const s = store();
  const { workbook } = s;
  const sheet = activeSheet(workbook);
  const cells = { ...sheet.cells };
  for (let r = range.top; r <= range.bottom; r++) {
    for (let c = range.left; c <= range.right; c++) {
      const key = cellKey(r, c);
      const cell: Cell = { ...(cells[key] ?? { raw: '' }) };
      if (kind === 'none') delete cell.borders;
      else {
        const b = { ...(cell.borders ?? {}) };
        if (kind === 'all') {
          b.right = true;
          b.bottom = true;
          if (r === range.top) b.top = true;
          if (c === range.left) b.left = true;
        } else {
          if (r === range.top) b.top = true;
          if (r === range.bottom) b.bottom = true;
          if (c === range.left) b.left = true;
          if (c === range.right) b.right = true;
        }
        if (Object.keys(b).length) cell.borders = b;
      }
      if (cell.raw === '' && Object.keys(cell).length === 1) delete cells[key];
      else cells[key] = cell;
    }
  }
  s.commit(replaceSheet(workbook, { ...sheet, cells }));
}

function overlaps(a: CellRange, b: CellRange): boolean {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

export function toggleMerge(): void {
  const { workbook, sheet, range } = current();
  const merges = sheet.merges ?? [];
  const touched = merges.filter((m) => {
    const r = parseRangeText(m);
    return r !== null && overlaps(r, range);
  });
  const top = { row: range.top, col: range.left };
  let next: Sheet;
  if (touched.length) {
    const rest = merges.filter((m) => !touched.includes(m));
    next = { ...sheet, merges: rest };
    if (!rest.length) delete next.merges;
  } else {
    if (range.top === range.bottom && range.left === range.right) return;
    const cells = { ...sheet.cells };
    for (let r = range.top; r <= range.bottom; r++) for (let c = range.left; c <= range.right; c++) if (r !== range.top || c !== range.left) delete cells[cellKey(r, c)];
    next = { ...sheet, cells, merges: [...merges, rangeText(range)] };
  }
  store().commit(replaceSheet(workbook, next), { selection: top, anchor: top });
}

export const LINK_ERROR = 'Links must be an http:// or https:// URL.';

export function applyLink(url: string, text: string): boolean {
  const u = url.trim();
  if (u !== '' && !/^https?:\/\/\S+$/i.test(u)) {
    store().fail(LINK_ERROR);
    return false;
  }
  const { workbook, sheet } = current();
  const { selection } = store();
  const key = cellKey(selection.row, selection.col);
  const cell: Cell = { ...(sheet.cells[key] ?? { raw: '' }), raw: text.trim() || u };
  if (u) cell.link = u;
  else delete cell.link;
  const cells = { ...sheet.cells };
  if (cell.raw === '' && Object.keys(cell).length === 1) delete cells[key];
  else cells[key] = cell;
  store().commit(replaceSheet(workbook, { ...sheet, cells }));
  return true;
}

export function removeLink(): void {
  eachCell((cell) => {
    delete cell.link;
    return cell;
  });
}

/** Delete and Backspace: the selection's cells go, and so does every pivot whose output overlaps it. */
export function clearSelection(): void {
  const { workbook, sheet, range } = current();
  let next: Sheet = { ...sheet, cells: { ...sheet.cells } };
  for (const p of sheet.pivots ?? []) {
    const out = p.out ?? { rows: 1, cols: 1 };
    if (overlaps(range, { top: p.anchorRow, left: p.anchorCol, bottom: p.anchorRow + out.rows - 1, right: p.anchorCol + out.cols - 1 })) {
      next = deletePivotsAt(next, p.anchorRow, p.anchorCol);
    }
  }
  const cells = { ...next.cells };
  for (let r = range.top; r <= range.bottom; r++) for (let c = range.left; c <= range.right; c++) delete cells[cellKey(r, c)];
  next = { ...next, cells };
  if (Object.keys(cells).length === Object.keys(sheet.cells).length && next.pivots === sheet.pivots) {
    let same = true;
    for (const k in cells) if (cells[k] !== sheet.cells[k]) same = false;
    if (same) return;
  }
  store().commit(replaceSheet(workbook, next));
}

export function clearContents(): void {
  eachCell((cell) => {
    delete cell.link;
    cell.raw = '';
    return cell;
  });
}

export function clearFormatting(): void {
  eachCell((cell) => (cell.link ? { raw: cell.raw, link: cell.link } : { raw: cell.raw }));
}

// Rows and columns

export function insertAt(axis: Axis, at: number): void {
  const { workbook, sheet } = current();
  store().commit(insertLine(workbook, sheet.id, axis, at));
}

export function deleteAt(axis: Axis, at: number): void {
  const { workbook, sheet } = current();
  const next = deleteLine(workbook, sheet.id, axis, at);
  if (next === workbook) return;
  const s = store();
  store().commit(next, {
    selection: { row: Math.min(s.selection.row, activeSheet(next).rows - 1), col: Math.min(s.selection.col, activeSheet(next).cols - 1) },
    anchor: { row: Math.min(s.selection.row, activeSheet(next).rows - 1), col: Math.min(s.selection.col, activeSheet(next).cols - 1) },
  });
}

/** Moves a row or column to stand before old line `to`; the moved line is selected where it lands. */
export function moveLineTo(axis: Axis, from: number, to: number): void {
  const { workbook, sheet } = current();
  const next = moveLine(workbook, sheet.id, axis, from, to);
  if (next === workbook) return;
  const at = to > from ? to - 1 : to;
  const [anchor, active] = axis === 'row'
    ? [{ row: at, col: sheet.cols - 1 }, { row: at, col: 0 }]
    : [{ row: sheet.rows - 1, col: at }, { row: 0, col: at }];
  store().commit(next, { anchor, selection: active });
}

// Data tab

/** The selection when it spans more than one row and column, else the current region. */
export function dataRange(): CellRange {
  const { sheet, range } = current();
  if (range.bottom > range.top && range.right > range.left) return range;
  const { selection } = store();
  return currentRegion(sheet, selection.row, selection.col);
}

export function sort(descending: boolean): void {
  const { workbook, sheet } = current();
  const r = sortRange(workbook, sheet, dataRange(), store().selection.col, descending, display(sheet.id));
  if (!r.ok) store().fail(r.message);
  else store().commit(r.workbook, { info: r.message });
}

export function dedupe(): void {
  const { workbook, sheet } = current();
  const r = removeDuplicates(workbook, sheet, dataRange(), display(sheet.id));
  if (!r.ok) store().set({ info: r.message, error: null });
  else store().commit(r.workbook, { info: r.message });
}

export function toggleFilter(): void {
  const { workbook, sheet, range } = current();
  if (sheet.filter) {
    const next = { ...sheet };
    delete next.filter;
    store().commit(replaceSheet(workbook, next));
    return;
  }
  const multi = range.bottom > range.top || range.right > range.left;
  const r = multi ? range : currentRegion(sheet, store().selection.row, store().selection.col);
  store().commit(replaceSheet(workbook, { ...sheet, filter: { row: r.top, minCol: r.left, maxCol: r.right } }));
}

export function setFilterHidden(col: number, hidden: string[]): void {
  const { workbook, sheet } = current();
  if (!sheet.filter) return;
  const excluded = { ...(sheet.filter.excluded ?? {}) };
  if (hidden.length) excluded[String(col)] = hidden;
  else delete excluded[String(col)];
  const filter = { ...sheet.filter };
  if (Object.keys(excluded).length) filter.excluded = excluded;
  else delete filter.excluded;
  store().commit(replaceSheet(workbook, { ...sheet, filter }));
}

// Fill

export interface FillRequest {
  source: CellRange;
  direction: 'down' | 'right';
  /** Cells beyond the source. */
  count: number;
}

export function fill(req: FillRequest, mode: FillMode): void {
  const workbook = store().workbook;
  const sheet = activeSheet(workbook);
  const cells = { ...sheet.cells };
  const { source, direction, count } = req;
  if (count <= 0) return;
  if (direction === 'down') {
    for (let c = source.left; c <= source.right; c++) {
      const src: (Cell | undefined)[] = [];
      for (let r = source.top; r <= source.bottom; r++) src.push(sheet.cells[cellKey(r, c)]);
      fillLine(src, count, mode, [1, 0]).forEach((cell, k) => {
        const key = cellKey(source.bottom + 1 + k, c);
        if (cell) cells[key] = cell;
        else delete cells[key];
      });
    }
  } else {
    for (let r = source.top; r <= source.bottom; r++) {
      const src: (Cell | undefined)[] = [];
      for (let c = source.left; c <= source.right; c++) src.push(sheet.cells[cellKey(r, c)]);
      fillLine(src, count, mode, [0, 1]).forEach((cell, k) => {
        const key = cellKey(r, source.right + 1 + k);
        if (cell) cells[key] = cell;
        else delete cells[key];
      });
    }
  }
  const area =
    direction === 'down' ? { ...source, bottom: source.bottom + count } : { ...source, right: source.right + count };
  const next = replaceSheet(workbook, {
    ...sheet,
    cells,
    rows: Math.min(4096, Math.max(sheet.rows, area.bottom + 1)),
    cols: Math.min(256, Math.max(sheet.cols, area.right + 1)),
  });
  store().commit(next, { anchor: { row: area.top, col: area.left }, selection: { row: area.bottom, col: area.right } });
}

// Clipboard

export function copySelection(cut: boolean): string {
  const { sheet, range } = current();
  const tsv = rangeTsv(range, display(sheet.id));
  store().set({
    clip: { tsv, grid: rangeGrid(sheet, range), cut, source: { sheetId: sheet.id, range } },
    ...(cut ? { info: 'Cut — paste to move the cells.', error: null } : {}),
  });
  return tsv;
}

export type PasteKind = 'all' | 'values' | 'formulas' | 'formatting';

function formattingOf(cell: Cell | null | undefined): Omit<Cell, 'raw' | 'link'> {
  if (!cell) return {};
  const { raw: _r, link: _l, ...rest } = cell;
  return rest;
}

/** Pastes the system clipboard's text, or the internal grid when the text is its own (or none could be read). */
export function paste(text: string | null, kind: PasteKind = 'all'): void {
  const s = store();
  const { workbook } = s;
  let sheet = activeSheet(workbook);
  const selection = selectedRange(s);
  const clip = s.clip;
  const internal = clip !== null && (text === null || text === '' || text === clip.tsv || kind !== 'all');
  let next: Workbook = workbook;
  let area: CellRange;
  if (internal && clip) {
    const h = clip.grid.length;
    const w = clipWidth(clip.grid);
    area = pasteArea(selection, h, w);
    if (clip.cut && kind === 'all') {
      const src = workbook.sheets.find((x) => x.id === clip.source.sheetId);
      if (src) {
        const cells = { ...src.cells };
        for (let r = clip.source.range.top; r <= clip.source.range.bottom; r++) for (let c = clip.source.range.left; c <= clip.source.range.right; c++) delete cells[cellKey(r, c)];
        next = replaceSheet(next, { ...src, cells });
        sheet = activeSheet(next);
      }
    }
    const values = clip.source.sheetId;
    const srcDisplay = display(values);
    sheet = pasteGrid(sheet, area, clip.grid.map((line, r) => line.map((cell, c) => ({ cell, r, c }))), (item, before) => {
      const { cell } = item;
      if (kind === 'values') return cell ? { raw: srcDisplay(clip.source.range.top + item.r, clip.source.range.left + item.c) } : null;
      if (kind === 'formulas') return cell ? { raw: cell.raw, ...(cell.link ? { link: cell.link } : {}) } : null;
      if (kind === 'formatting') {
        const kept: Cell = { raw: before?.raw ?? '', ...(before?.link ? { link: before.link } : {}) };
        return { ...formattingOf(cell), ...kept };
      }
      return cell ? { ...cell } : null;
    });
    next = replaceSheet(next, sheet);
    store().commit(next, {
      anchor: { row: area.top, col: area.left },
      selection: { row: area.bottom, col: area.right },
      ...(clip.cut && kind === 'all' ? { clip: null } : {}),
    });
    return;
  }
  if (text === null || text === '') return;
  const grid = parseTsv(text);
  area = pasteArea(selection, grid.length, clipWidth(grid));
  sheet = pasteGrid(sheet, area, grid, (field) => (field === '' ? null : { raw: field }));
  store().commit(replaceSheet(workbook, sheet), { anchor: { row: area.top, col: area.left }, selection: { row: area.bottom, col: area.right } });
}

// Sheet tabs

export function renameSheet(sheetId: string, typed: string): void {
  const { workbook } = store();
  const r = checkSheetName(workbook, typed, sheetId);
  if (!r.ok) {
    if (r.message) store().fail(r.message);
    return;
  }
  const sheet = workbook.sheets.find((x) => x.id === sheetId);
  if (!sheet || sheet.name === r.name) return;
  store().commit(replaceSheet(workbook, { ...sheet, name: r.name }));
}

export function duplicateSheet(sheetId: string): void {
  const { workbook } = store();
  const index = workbook.sheets.findIndex((x) => x.id === sheetId);
  const sheet = workbook.sheets[index];
  if (!sheet) return;
  let name = `${sheet.name} (copy)`;
  for (let n = 2; isSheetNameTaken(workbook, name); n++) name = `${sheet.name} (copy ${n})`;
  const copy: Sheet = structuredClone(sheet);
  copy.id = newSheetId();
  copy.name = name;
  if (copy.pivots) copy.pivots = copy.pivots.map((p) => ({ ...p, id: newObjectId('pivot') }));
  const sheets = [...workbook.sheets];
  sheets.splice(index + 1, 0, copy);
  store().commit({ sheets, activeId: copy.id }, { selection: { row: 0, col: 0 }, anchor: { row: 0, col: 0 }, edit: null, pivotPanel: null });
}

export const TAB_COLOURS = ['#ef4444', '#f59e0b', '#eab308', '#22c55e', '#14b8a6', '#3b82f6', '#6366f1', '#a855f7', '#ec4899', '#6b7280'];

export function setTabColour(sheetId: string, colour: string | null): void {
  const { workbook } = store();
  const sheet = workbook.sheets.find((x) => x.id === sheetId);
  if (!sheet) return;
  const next = { ...sheet };
  if (colour) next.color = colour;
  else delete next.color;
  store().commit(replaceSheet(workbook, next));
}

/** Deletes a sheet; `confirm` is asked when it holds cells. */
export function deleteSheet(sheetId: string, confirm: (question: string) => boolean): void {
  const { workbook } = store();
  if (workbook.sheets.length <= 1) return;
  const index = workbook.sheets.findIndex((x) => x.id === sheetId);
  const sheet = workbook.sheets[index];
  if (!sheet) return;
  if (Object.keys(sheet.cells).length > 0 && !confirm(`Delete sheet "${sheet.name}"? This can't be undone.`)) return;
  const sheets = workbook.sheets.filter((x) => x.id !== sheetId);
  const activeId = workbook.activeId === sheetId ? sheets[Math.min(index, sheets.length - 1)]!.id : workbook.activeId;
  store().commit({ sheets, activeId }, { selection: { row: 0, col: 0 }, anchor: { row: 0, col: 0 }, edit: null, pivotPanel: null });
}

export function moveSheet(sheetId: string, targetId: string, after: boolean): void {
  const { workbook } = store();
  if (sheetId === targetId) return;
  const moving = workbook.sheets.find((x) => x.id === sheetId);
  if (!moving) return;
  const rest = workbook.sheets.filter((x) => x.id !== sheetId);
  const at = rest.findIndex((x) => x.id === targetId) + (after ? 1 : 0);
  rest.splice(at, 0, moving);
  store().commit({ ...workbook, sheets: rest });
}

// Objects

function objectPlace(): { x: number; y: number } {
  const { selection } = store();
  return { x: selection.col * 96 + 8, y: selection.row * 24 + 8 };
}

/**
 * Places a drive picture on the active sheet, at a point of the cell area
 * (else beside the active cell), selected. A failed load changes nothing.
 */
export async function insertImage(path: string, source?: 'local' | 'workspace', at?: { x: number; y: number }): Promise<void> {
  let image: { src: string; w: number; h: number };
  try {
    image = await loadSheetImage(path, source);
  } catch (e) {
    store().fail(e instanceof Error && e.message ? e.message : 'Failed to load the image.');
    return;
  }
  const { workbook, sheet } = current();
  const id = newObjectId('image');
  const place = at ? { x: Math.max(0, Math.round(at.x)), y: Math.max(0, Math.round(at.y)) } : objectPlace();
  const object = { id, type: 'image' as const, ...place, ...image };
  store().commit(replaceSheet(workbook, { ...sheet, objects: [...(sheet.objects ?? []), object] }), { selectedObject: id });
}

export function insertChart(range: string, chartType: ChartType, hasHeader: boolean): void {
  const { workbook, sheet } = current();
  const id = newObjectId('chart');
  const chart = { id, type: 'chart' as const, ...objectPlace(), w: 360, h: 240, chartType, range: range.trim(), hasHeader };
  store().commit(replaceSheet(workbook, { ...sheet, objects: [...(sheet.objects ?? []), chart] }), { selectedObject: id });
}

export function insertTextBox(): void {
  const { workbook, sheet } = current();
  const id = newObjectId('text');
  const box = { id, type: 'text' as const, ...objectPlace(), w: 200, h: 80, text: '', fontSize: 14, align: 'left' as const, color: '#1f2937' };
  store().commit(replaceSheet(workbook, { ...sheet, objects: [...(sheet.objects ?? []), box] }), { selectedObject: id, editingObject: id });
}

export function updateObject(id: string, patch: Record<string, unknown>): void {
  const { workbook, sheet } = current();
  const objects = (sheet.objects ?? []).map((o) => (o.id === id ? ({ ...o, ...patch } as typeof o) : o));
  store().commit(replaceSheet(workbook, { ...sheet, objects }));
}

export function deleteObject(id: string): void {
  const { workbook, sheet } = current();
  const objects = (sheet.objects ?? []).filter((o) => o.id !== id);
  const next: Sheet = { ...sheet, objects };
  if (!objects.length) delete next.objects;
  store().commit(replaceSheet(workbook, next), { selectedObject: null });
}

/** Default data range for the chart and pivot dialogs, with its header rule. */
export function dialogDefaults(): { range: string; hasHeader: boolean; output: string } {
  const { sheet, range } = current();
  const multi = range.bottom > range.top || range.right > range.left;
  const { selection } = store();
  const r = multi ? range : currentRegion(sheet, selection.row, selection.col);
  return { range: rangeText(r), hasHeader: hasHeaderRow(r, display(sheet.id)), output: cellKey(r.top, r.right + 2) };
}

// Pivot tables

export function insertPivot(rangeTyped: string, hasHeader: boolean, outputTyped: string): boolean {
  const range = rangeTyped.trim();
  const r = /^[A-Za-z]+[0-9]+(:[A-Za-z]+[0-9]+)?$/.test(range) ? parseRangeText(range) : null;
  if (!r) {
    store().fail('Enter a valid range like A1:C20.');
    return false;
  }
  const out = parseCellKey(outputTyped.trim());
  if (!out || out.row >= 4096 || out.col >= 256) {
    store().fail('Enter a valid output cell like E1.');
    return false;
  }
  if (out.row >= r.top && out.row <= r.bottom && out.col >= r.left && out.col <= r.right) {
    store().fail('The output cell overlaps the source range — pick a cell outside it.');
    return false;
  }
  const { workbook, sheet } = current();
  const def: PivotDefinition = {
    id: newObjectId('pivot'),
    range: rangeText(r),
    hasHeader,
    rowFields: [0],
    colFields: [],
    valueField: r.right - r.left,
    agg: 'sum',
    anchorRow: out.row,
    anchorCol: out.col,
  };
  const cleared = deletePivotsAt(sheet, out.row, out.col);
  const written = writePivot(cleared, def, display(sheet.id));
  const at = cellKey(out.row, out.col);
  store().commit(replaceSheet(workbook, written), {
    info: `Pivot table written at ${at}. ⌘Z to undo.`,
    selection: out,
    anchor: out,
    pivotPanel: def.id,
  });
  return true;
}

/** Rewrites a pivot with a changed definition. */
export function updatePivot(def: PivotDefinition): void {
  const { workbook, sheet } = current();
  store().commit(replaceSheet(workbook, writePivot(sheet, def, display(sheet.id))));
}

export function deletePivot(id: string): void {
  const { workbook, sheet } = current();
  const def = sheet.pivots?.find((p) => p.id === id);
  if (!def) return;
  store().commit(replaceSheet(workbook, deletePivotsAt(sheet, def.anchorRow, def.anchorCol)), {
    info: 'Pivot table deleted. ⌘Z to undo.',
    pivotPanel: null,
  });
}

export function deletePivotsAtCell(row: number, col: number): void {
  const { workbook, sheet } = current();
  const next = deletePivotsAt(sheet, row, col);
  if (next !== sheet) store().commit(replaceSheet(workbook, next), { info: 'Pivot table deleted. ⌘Z to undo.', pivotPanel: null });
}

export function pivotAt(row: number, col: number): PivotDefinition | undefined {
  return activeSheet(store().workbook).pivots?.find((p) => pivotCovers(p, row, col));
}

export function refreshPivots(only?: string): void {
  const { workbook, sheet } = current();
  const pivots = (sheet.pivots ?? []).filter((p) => !only || p.id === only);
  if (!pivots.length) {
    store().set({ info: 'No pivot tables on this sheet to refresh.', error: null });
    return;
  }
  let next = sheet;
  for (const p of pivots) next = writePivot(next, p, display(sheet.id));
  const n = pivots.length;
  store().commit(replaceSheet(workbook, next), { info: `Refreshed ${n} pivot ${n === 1 ? 'table' : 'tables'}.` });
}
