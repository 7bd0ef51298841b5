// The fill handle: the cells that continue one column (filling down) or one
// row (filling right) of source cells, as a series or as copies.
import { dateFromSerial, pad2, pad4 } from './dates';
import { readDecimal, shortForm } from './numberText';
import { moveReferences } from './references';
import { readDate } from './valueFormats';
import type { Cell } from './workbook';

export type FillMode = 'series' | 'copy';

const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'];
const WEEKDAYS = ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday'];

function nameIndex(names: string[], text: string): { index: number; short: boolean } | null {
  const lower = text.trim().toLowerCase();
  for (let i = 0; i < names.length; i++) {
    const full = names[i]!.toLowerCase();
    if (lower === full) return { index: i, short: false };
    if (lower === full.slice(0, 3)) return { index: i, short: true };
  }
  return null;
}

function caseLike(model: string, name: string): string {
  const t = model.trim();
  if (t === t.toUpperCase()) return name.toUpperCase();
  if (t === t.toLowerCase()) return name.toLowerCase();
  return name;
}

function stepOf(values: number[], modulo?: number): number {
  if (values.length < 2) return 1;
  let step = values[values.length - 1]! - values[values.length - 2]!;
  if (modulo !== undefined) {
    step = ((step % modulo) + modulo) % modulo;
    if (step === 0) step = 1;
  }
  return step;
}

function isoDate(serial: number): string {
  const d = dateFromSerial(serial);
  return `${pad4(d.year)}-${pad2(d.month)}-${pad2(d.day)}`;
}

/** The k-th (1-based) value after the sources, or null when the sources make no series. */
function seriesGenerator(sources: Cell[]): ((k: number) => string) | null {
  const raws = sources.map((c) => c.raw);
  if (raws.length === 0) return null;
  const last = raws[raws.length - 1]!;

  if (sources.every((c) => (c.format === 'date' || c.format === 'datetime') && readDate(c.raw.trim().split(/[ T]/)[0]!) !== null)) {
    const serials = sources.map((c) => readDate(c.raw.trim().split(/[ T]/)[0]!)!);
    const step = stepOf(serials);
    const lastSerial = serials[serials.length - 1]!;
    const time = /[ T](.+)$/.exec(last.trim())?.[1];
    const lastFormat = sources[sources.length - 1]!.format;
    return (k) => isoDate(lastSerial + step * k) + (lastFormat === 'datetime' && time ? ` ${time}` : '');
  }
  const numbers = raws.map((r) => readDecimal(r.trim()));
  if (numbers.every((n) => n !== null)) {
    const step = stepOf(numbers as number[]);
    const lastN = numbers[numbers.length - 1]!;
    return (k) => shortForm(lastN + step * k);
  }
  for (const names of [MONTHS, WEEKDAYS]) {
    const found = raws.map((r) => nameIndex(names, r));
    if (found.every((f) => f !== null)) {
      const indices = found.map((f) => f!.index);
      const step = stepOf(indices, names.length);
      const end = found[found.length - 1]!;
      return (k) => {
        const name = names[(end.index + step * k) % names.length]!;
        return caseLike(last, end.short ? name.slice(0, 3) : name);
      };
    }
  }
  const parts = raws.map((r) => /^(.*\D)?(\d+)$/.exec(r));
  if (parts.every((m) => m !== null && m[1] !== undefined && m[1] === parts[0]![1])) {
    const prefix = parts[0]![1]!;
    const values = parts.map((m) => Number(m![2]));
    const width = parts[parts.length - 1]![2]!.length;
    const step = stepOf(values);
    const lastN = values[values.length - 1]!;
    return (k) => {
      const n = lastN + step * k;
      return prefix + (n < 0 ? '-' + String(-n).padStart(width, '0') : String(n).padStart(width, '0'));
    };
  }
  return null;
}

function formattingOf(cell: Cell | undefined): Omit<Cell, 'raw'> {
  if (!cell) return {};
  const { raw: _raw, link: _link, ...rest } = cell;
  return rest;
}

/**
 * The `count` cells after the sources of one line. `step` is the distance
 * between two neighbouring cells of the line ([1, 0] down, [0, 1] right), to
 * move formula references when cells are copied.
 */
export function fillLine(sources: (Cell | undefined)[], count: number, mode: FillMode, step: [number, number]): (Cell | null)[] {
  const n = sources.length;
  const out: (Cell | null)[] = [];
  if (n === 0) return out;
  const filled = sources.filter((c): c is Cell => c !== undefined && c.raw.trim() !== '');
  const hasFormula = filled.some((c) => c.raw.startsWith('='));
  const series = mode === 'series' && !hasFormula && filled.length > 0 ? seriesGenerator(filled) : null;
  for (let t = 0; t < count; t++) {
    const position = n + t;
    const source = sources[position % n];
    if (series) {
      out.push({ ...formattingOf(source), raw: series(t + 1) });
      continue;
    }
    if (!source) {
      out.push(null);
      continue;
    }
    const distance = position - (position % n);
    out.push(source.raw.startsWith('=') ? { ...source, raw: moveReferences(source.raw, step[0] * distance, step[1] * distance) } : { ...source });
  }
  return out;
}
