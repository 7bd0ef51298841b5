// Value formats: how typed text is read as a number for a cell format, how a
// number is written for one, the automatic format of entries into general
// cells, the normalisation of entered text, and format changes.
import { dateFromSerial, isRealDate, pad2, pad4, serialFromDate } from './dates';
import { fixed, groupThousands, readDecimal, readLeadingDecimal, shortForm } from './numberText';
import type { Cell, CellFormat, HorizontalAlign } from './workbook';

export type { CellFormat } from './workbook';

export function formatOf(cell: Cell | undefined): CellFormat {
  return cell?.format ?? 'general';
}

const ISO_DATE = /^(\d{4})-(\d{1,2})-(\d{1,2})$/;
const US_DATE = /^(\d{1,2})\/(\d{1,2})\/(\d{4})$/;
const TIME = /^(\d{1,2}):(\d{2})(?::(\d{2}))?$/;

/** yyyy-m-d or m/d/yyyy naming a real day, as a whole serial. */
export function readDate(text: string): number | null {
  let y: number, m: number, d: number;
  const iso = ISO_DATE.exec(text);
  if (iso) {
    y = Number(iso[1]);
    m = Number(iso[2]);
    d = Number(iso[3]);
  } else {
    const us = US_DATE.exec(text);
    if (!us) return null;
    m = Number(us[1]);
    d = Number(us[2]);
    y = Number(us[3]);
  }
  return isRealDate(y, m, d) ? serialFromDate(y, m, d) : null;
}

/** h:mm or h:mm:ss within a day, as a fraction of a day. */
export function readTime(text: string): number | null {
  const t = TIME.exec(text);
  if (!t) return null;
  const h = Number(t[1]);
  const mi = Number(t[2]);
  const s = t[3] === undefined ? 0 : Number(t[3]);
  if (h > 23 || mi > 59 || s > 59) return null;
  return (h * 3600 + mi * 60 + s) / 86400;
}

/** A date and a time separated by one space or "T". */
export function readDateTime(text: string): number | null {
  const m = /^([^ T]+)[ T]([^ T]+)$/.exec(text);
  if (!m) return null;
  const date = readDate(m[1]!);
  const time = readTime(m[2]!);
  return date === null || time === null ? null : date + time;
}

const CURRENCY_SIGNS = /[$£€]/g;

/** Reads text as a number for a format; blank text reads as 0. */
export function readNumber(text: string, format: CellFormat): number | null {
  if (text.trim() === '') return 0;
  switch (format) {
    case 'percent': {
      const n = readLeadingDecimal(text.replace('%', '').replace(/,/g, ''));
      return n === null ? null : n / 100;
    }
    case 'currency':
    case 'number':
    case 'integer':
    case 'decimal':
      return readLeadingDecimal(text.replace(CURRENCY_SIGNS, '').replace(/,/g, '').replace(/\s+/g, ''));
    case 'boolean': {
      const t = text.trim().toLowerCase();
      if (t === 'true') return 1;
      if (t === 'false') return 0;
      const n = readDecimal(text);
      return n === null ? null : n !== 0 ? 1 : 0;
    }
    case 'date':
      return readDate(text.trim());
    case 'time':
      return readTime(text.trim());
    case 'datetime':
      return readDateTime(text.trim());
    case 'text':
      return null;
    case 'general':
      return readDecimal(text);
  }
}

function dateText(serial: number): string {
  const d = dateFromSerial(serial);
  return `${pad4(d.year)}-${pad2(d.month)}-${pad2(d.day)}`;
}

function minutesText(minuteOfDay: number): string {
  return `${pad2(Math.floor(minuteOfDay / 60))}:${pad2(minuteOfDay % 60)}`;
}

const THOUSANDS_BY_DEFAULT: Partial<Record<CellFormat, true>> = {
  number: true, integer: true, decimal: true, currency: true,
};

export function thousandsByDefault(format: CellFormat): boolean {
  return THOUSANDS_BY_DEFAULT[format] === true;
}

/** Writes a number for a format with the cell's optional decimals and thousands flag. */
export function formatNumber(n: number, format: CellFormat, decimals?: number, thousands?: boolean): string {
  if (!Number.isFinite(n)) return '';
  const group = thousands ?? thousandsByDefault(format);
  let text: string;
  switch (format) {
    case 'general':
    case 'text':
    case 'number':
      text = decimals !== undefined ? fixed(n, decimals) : shortForm(n);
      break;
    case 'integer':
      text = fixed(n, decimals ?? 0);
      break;
    case 'decimal':
      text = fixed(n, decimals ?? 2);
      break;
    case 'currency': {
      const body = fixed(Math.abs(n), decimals ?? 2);
      return (n < 0 ? '-$' : '$') + (group ? groupThousands(body) : body);
    }
    case 'percent': {
      const p = n * 100;
      text = decimals !== undefined ? fixed(p, decimals) : shortForm(p);
      return (group ? groupThousands(text) : text) + '%';
    }
    case 'date':
      return dateText(n);
    case 'time': {
      const minutes = Math.round(n * 1440);
      return minutesText(((minutes % 1440) + 1440) % 1440);
    }
    case 'datetime': {
      // Rounding to 24:00 carries into the next day rather than showing
      // midnight of the day that is ending.
      const minutes = Math.round(n * 1440);
      const day = Math.floor(minutes / 1440);
      return `${dateText(day)} ${minutesText(minutes - day * 1440)}`;
    }
    case 'boolean':
      return n !== 0 ? 'TRUE' : 'FALSE';
  }
  return group ? groupThousands(text) : text;
}

/** The automatic format of text entered into a general cell. */
export function automaticFormat(text: string): CellFormat {
  const t = text.trim();
  if (/^-?(?:\d[\d,]*(?:\.\d*)?|\.\d+)\s*%$/.test(t)) return 'percent';
  if (/^[$£€] ?-?(?:\d[\d,]*(?:\.\d*)?|\.\d+)$/.test(t)) return 'currency';
  if (/^\d{4}-\d{1,2}-\d{1,2}[ T]\d{1,2}:\d{2}(?::\d{2})?$/.test(t)) return 'datetime';
  if (ISO_DATE.test(t) && readDate(t) !== null) return 'date';
  if (readTime(t) !== null) return 'time';
  if (/^(?:true|false)$/i.test(t)) return 'boolean';
  return 'general';
}

/** Entered text as it is stored under a format. */
export function normalizeEntry(text: string, format: CellFormat): string {
  switch (format) {
    case 'percent':
      return text.replace('%', '').replace(/,/g, '').trim();
    case 'currency':
    case 'number':
    case 'integer':
    case 'decimal':
      return text.replace(CURRENCY_SIGNS, '').replace(/,/g, '').replace(/\s+/g, '');
    case 'boolean': {
      const t = text.trim();
      return /^(?:true|false)$/i.test(t) ? t.toUpperCase() : t;
    }
    case 'date': {
      const n = readDate(text.trim());
      return n === null ? text.trim() : dateText(n);
    }
    case 'time': {
      const n = readTime(text.trim());
      return n === null ? text.trim() : minutesText(Math.floor(n * 1440 + 1e-9));
    }
    case 'datetime': {
      const t = text.trim();
      const n = readDateTime(t);
      if (n === null) return t;
      return `${dateText(n)} ${minutesText(Math.floor((n - Math.floor(n)) * 1440 + 1e-9))}`;
    }
    default:
      return text.trim();
  }
}

/** Whether text is blank for display and for formulas: empty or white space. */
export function isBlankText(text: string): boolean {
  return text.trim() === '';
}

/** Display text of a plain (non-formula) cell. */
export function displayPlain(cell: Cell): string {
  const raw = cell.raw;
  if (isBlankText(raw)) return '';
  const format = formatOf(cell);
  if (format === 'general' || format === 'text') {
    if (format === 'general' && (cell.decimals !== undefined || cell.thousands !== undefined)) {
      const n = readDecimal(raw);
      if (n !== null) return formatNumber(n, 'general', cell.decimals, cell.thousands);
    }
    return raw;
  }
  const n = readNumber(raw, format);
  return n === null ? raw : formatNumber(n, format, cell.decimals, cell.thousands);
}

/** What a formula sees in a plain cell. */
export function typedValue(cell: Cell): number | string | boolean | null {
  const raw = cell.raw;
  if (isBlankText(raw)) return null;
  const format = formatOf(cell);
  switch (format) {
    case 'text':
      return raw;
    case 'boolean': {
      const n = readNumber(raw, 'boolean');
      return n === null ? raw : n !== 0;
    }
    case 'general': {
      const t = raw.trim().toLowerCase();
      if (t === 'true') return true;
      if (t === 'false') return false;
      const n = readDecimal(raw);
      return n === null ? raw : n;
    }
    default: {
      const n = readNumber(raw, format);
      return n === null ? raw : n;
    }
  }
}

/** `raw` rewritten when a cell changes to another format; general removes `format`. */
export function changeFormat(cell: Cell, next: CellFormat): Cell {
  const out: Cell = { ...cell };
  if (next === 'general') delete out.format;
  else out.format = next;
  const raw = cell.raw;
  if (isBlankText(raw) || raw.startsWith('=')) return out;
  const n = readNumber(raw, formatOf(cell));
  if (n === null) return out;
  switch (next) {
    case 'percent':
      out.raw = shortForm(n * 100);
      break;
    case 'boolean':
      out.raw = n !== 0 ? 'TRUE' : 'FALSE';
      break;
    case 'date':
    case 'time':
    case 'datetime':
      out.raw = formatNumber(n, next);
      break;
    default:
      out.raw = shortForm(n);
  }
  return out;
}

const RIGHT_ALIGNED: Partial<Record<CellFormat, true>> = {
  number: true, integer: true, decimal: true, currency: true, percent: true, date: true, time: true, datetime: true,
};

/** Alignment of a cell without `align`, given what it displays. */
export function defaultAlign(cell: Cell | undefined, display: string): HorizontalAlign {
  const format = formatOf(cell);
  if (RIGHT_ALIGNED[format]) return 'right';
  if (format === 'boolean') return 'center';
  if (format === 'text') return 'left';
  return readDecimal(display.replace(/,/g, '')) !== null ? 'right' : 'left';
}

/**
 * The cell after committing typed text: formulas keep the cell's format;
 * other text takes the cell's format, or the automatic one in a general cell,
 * normalised for it; a whole http(s) URL also becomes the link. Null when the
 * cell ends up empty.
 */
export function commitEntry(cell: Cell | undefined, text: string): Cell | null {
  const out: Cell = { ...(cell ?? { raw: '' }) };
  if (text.startsWith('=')) {
    out.raw = text;
  } else {
    const format = cell?.format ?? automaticFormat(text);
    if (format === 'general') delete out.format;
    else out.format = format;
    out.raw = normalizeEntry(text, format);
    const url = text.trim();
    if (/^https?:\/\/\S+$/i.test(url) && isHttpUrl(url)) out.link = url;
  }
  for (const key in out) {
    if (key !== 'raw') return out;
  }
  return out.raw === '' ? null : out;
}

export function isHttpUrl(text: string): boolean {
  try {
    const u = new URL(text);
    return u.protocol === 'http:' || u.protocol === 'https:';
  } catch {
    return false;
  }
}
