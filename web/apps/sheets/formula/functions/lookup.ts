// Lookup and reference. Lookups read their whole range first, so an error
// value anywhere in it is raised even when the match lies elsewhere.
import { isRange, type ListArg } from '../runtime';
import { ERR, compareValues, toBool, toInt, type Value } from '../values';
import { MANY, eager, lazy, listAt, listSize, val, type FnSpec } from './spec';

/** A grid argument: a range, or one value as a 1 × 1 grid. */
interface Grid {
  width: number;
  height: number;
  get(row: number, col: number): Value;
}

function gridOf(a: ListArg): Grid {
  if (isRange(a)) return a;
  return { width: 1, height: 1, get: () => a };
}

/** Index of the row (or column) to return, scanning `n` keys read by `key`. */
function scan(n: number, key: (i: number) => Value, wanted: Value, approximate: boolean): number {
  if (approximate) {
    let last = -1;
    for (let i = 0; i < n; i++) {
      if (compareValues(key(i), wanted) > 0) break;
      last = i;
    }
    return last;
  }
  for (let i = 0; i < n; i++) {
    if (compareValues(key(i), wanted) === 0) return i;
  }
  return -1;
}

function lookup(a: ListArg[], vertical: boolean): Value {
  const wanted = val(a[0]);
  const grid = gridOf(a[1]!);
  const index = toInt(val(a[2]));
  const approximate = a.length > 3 ? toBool(val(a[3])) : true;
  const across = vertical ? grid.width : grid.height;
  if (index < 1 || index > across) throw ERR.ref;
  const found = vertical
    ? scan(grid.height, (i) => grid.get(i, 0), wanted, approximate)
    : scan(grid.width, (i) => grid.get(0, i), wanted, approximate);
  if (found < 0) throw ERR.na;
  return vertical ? grid.get(found, index - 1) : grid.get(index - 1, found);
}

export const LOOKUP: Record<string, FnSpec> = {
  CHOOSE: lazy(2, MANY, (a) => {
    const i = toInt(a[0]!());
    if (i < 1 || i >= a.length) throw ERR.value;
    return a[i]!();
  }),
  VLOOKUP: eager(3, 4, ['v', 'g', 'v', 'v'], (a) => lookup(a, true)),
  HLOOKUP: eager(3, 4, ['v', 'g', 'v', 'v'], (a) => lookup(a, false)),
  MATCH: eager(2, 3, ['v', 'l', 'v'], (a) => {
    const wanted = val(a[0]);
    const list = a[1]!;
    const type = a.length > 2 ? toInt(val(a[2])) : 1;
    const n = listSize(list);
    let found = -1;
    for (let i = 0; i < n; i++) {
      const c = compareValues(listAt(list, i), wanted);
      if (type === 0) {
        if (c === 0) {
          found = i;
          break;
        }
      } else if (type > 0 ? c <= 0 : c >= 0) {
        found = i;
      }
    }
    if (found < 0) throw ERR.na;
    return found + 1;
  }),
  INDEX: eager(2, 3, ['g', 'v', 'v'], (a) => {
    const grid = gridOf(a[0]!);
    const row = toInt(val(a[1]));
    const hasColumn = a.length > 2;
    const column = hasColumn ? toInt(val(a[2])) : 0;
    if (grid.height === 1 && !hasColumn) {
      if (row < 1 || row > grid.width) throw ERR.ref;
      return grid.get(0, row - 1);
    }
    if (grid.width === 1) {
      if (row < 1 || row > grid.height || column > 1) throw ERR.ref;
      return grid.get(row - 1, 0);
    }
    const col = column === 0 ? 1 : column;
    if (row < 1 || row > grid.height || col < 1 || col > grid.width) throw ERR.ref;
    return grid.get(row - 1, col - 1);
  }),
  XLOOKUP: eager(3, 4, ['v', 'l', 'l', 'v'], (a) => {
    const wanted = val(a[0]);
    const keys = a[1]!;
    const results = a[2]!;
    const n = listSize(keys);
    for (let i = 0; i < n; i++) {
      if (compareValues(listAt(keys, i), wanted) === 0) return listAt(results, i);
    }
    if (a.length > 3) return val(a[3]);
    throw ERR.na;
  }),
};
