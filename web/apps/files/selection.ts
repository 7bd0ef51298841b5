// Which entries are selected after a click: plain click selects one, Ctrl or
// Meta toggles, Shift selects the range from the last clicked row.

export interface Selection {
  names: ReadonlySet<string>;
  /** The row index of the last plain or toggling click. */
  anchor: number | null;
}

export const EMPTY_SELECTION: Selection = { names: new Set(), anchor: null };

export interface ClickModifiers {
  toggle: boolean;
  range: boolean;
}

export function clickSelection(current: Selection, names: readonly string[], index: number, mods: ClickModifiers): Selection {
  const name = names[index];
  if (name === undefined) return current;
  if (mods.range && current.anchor !== null && names[current.anchor] !== undefined) {
    const [from, to] = current.anchor < index ? [current.anchor, index] : [index, current.anchor];
    return { names: new Set(names.slice(from, to + 1)), anchor: current.anchor };
  }
  if (mods.toggle) {
    const next = new Set(current.names);
    if (next.has(name)) next.delete(name);
    else next.add(name);
    return { names: next, anchor: index };
  }
  return { names: new Set([name]), anchor: index };
}

/** Selected names in listing order. */
export function selectedInOrder(selection: Selection, names: readonly string[]): string[] {
  return names.filter((n) => selection.names.has(n));
}
