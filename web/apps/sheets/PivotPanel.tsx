// The "PivotTable Fields" panel: which fields go to Filters, Rows, Columns
// and Values. Every change rewrites the table at once.
import { useState } from 'react';
import * as cmd from './commands';
import { AGG_LABELS, fieldLabel, fieldValues, pivotRange } from './pivot';
import { useSheetsStore } from './sheetsStore';
import { activeSheet, type LabelFilterOp, type PivotAgg, type PivotDefinition, type ValueFilterOp } from './workbook';

const DRAG_TYPE = 'application/x-sheets-pivot-field';
type Area = 'filterFields' | 'rowFields' | 'colFields';
const AREAS: { key: Area | 'values'; label: string }[] = [
  { key: 'filterFields', label: 'Filters' },
  { key: 'rowFields', label: 'Rows' },
  { key: 'colFields', label: 'Columns' },
  { key: 'values', label: 'Values' },
];
const LABEL_OPS: { op: LabelFilterOp; label: string }[] = [
  { op: 'contains', label: 'Contains' },
  { op: 'notContains', label: 'Does not contain' },
  { op: 'beginsWith', label: 'Begins with' },
  { op: 'endsWith', label: 'Ends with' },
  { op: 'equals', label: 'Equals' },
];

const VALUE_OPS: { op: ValueFilterOp; label: string }[] = [
  { op: 'gt', label: 'is greater than' },
  { op: 'ge', label: 'is greater than or equal to' },
  { op: 'lt', label: 'is less than' },
  { op: 'le', label: 'is less than or equal to' },
  { op: 'eq', label: 'equals' },
  { op: 'ne', label: 'does not equal' },
  { op: 'between', label: 'is between' },
  { op: 'notBetween', label: 'is not between' },
];

/** The value filter of an area from its choice and typed numbers ("3" or "3 and 7"); null removes it. */
function valueFilter(op: string, text: string): { op: ValueFilterOp; n1: number; n2?: number } | null {
  const found = VALUE_OPS.find((o) => o.op === op);
  const parts = text.split(/\s+and\s+/i).map((t) => Number(t.trim()));
  if (!found || text.trim() === '' || !Number.isFinite(parts[0])) return null;
  return parts.length > 1 && Number.isFinite(parts[1]) ? { op: found.op, n1: parts[0]!, n2: parts[1]! } : { op: found.op, n1: parts[0]! };
}

function withoutField(def: PivotDefinition, field: number): PivotDefinition {
  const next: PivotDefinition = {
    ...def,
    rowFields: def.rowFields.filter((f) => f !== field),
    colFields: def.colFields.filter((f) => f !== field),
  };
  if (def.filterFields) next.filterFields = def.filterFields.filter((f) => f !== field);
  return next;
}

function dropExcluded(def: PivotDefinition, field: number): PivotDefinition {
  if (!def.filterExclude?.[String(field)]) return def;
  const filterExclude = { ...def.filterExclude };
  delete filterExclude[String(field)];
  return { ...def, filterExclude };
}

function moveTo(def: PivotDefinition, field: number, area: Area): PivotDefinition {
  const next = withoutField(def, field);
  next[area] = [...(next[area] ?? []), field];
  return next;
}

function setValues(def: PivotDefinition, values: { field: number; agg: PivotAgg }[]): PivotDefinition {
  const list = values.length ? values : [{ field: 0, agg: 'sum' as const }];
  return { ...def, values: list, valueField: list[0]!.field, agg: list[0]!.agg };
}

/** The sort and filter popup of a pivot field (also opened from the "▾" on the pivot's cells). */
export function FieldPopup({ def, field, area, display, onClose }: { def: PivotDefinition; field: number; area: Area; display: (r: number, c: number) => string; onClose: () => void }) {
  const items = fieldValues(def, field, display);
  const excluded = new Set(def.filterExclude?.[String(field)] ?? []);
  const lf = def.labelFilters?.[String(field)];
  // The operator chosen before any text is typed: there is no filter to hold it yet.
  const [draftOp, setDraftOp] = useState<LabelFilterOp>('contains');
  const labelOp = lf?.op ?? draftOp;
  const rows = area === 'rowFields';
  const sortKey = rows ? 'rowSort' : 'colSort';
  const byValueKey = rows ? 'rowSortByValue' : 'colSortByValue';
  const sorted = (desc: boolean, byValue: boolean) => {
    const next: PivotDefinition = { ...def };
    if (desc) next[sortKey] = 'desc';
    else delete next[sortKey];
    if (byValue) next[byValueKey] = true;
    else delete next[byValueKey];
    cmd.updatePivot(next);
  };
  const isDesc = def[sortKey] === 'desc';
  const isByValue = !!def[byValueKey];
  const setLabel = (op: LabelFilterOp, text: string) => {
    const labelFilters = { ...(def.labelFilters ?? {}) };
    if (text === '') delete labelFilters[String(field)];
    else labelFilters[String(field)] = { op, text };
    const next: PivotDefinition = { ...def, labelFilters };
    if (!Object.keys(labelFilters).length) delete next.labelFilters;
    cmd.updatePivot(next);
  };
  return (
    <div className="ow-sheets__popup ow-sheets__pivot-popup" data-testid="sheets-pivot-popup">
      {area !== 'filterFields' && (
        <div className="ow-sheets__popup-actions">
          <button type="button" className={!isDesc && !isByValue ? 'is-on' : ''} onClick={() => sorted(false, false)}>A→Z</button>
          <button type="button" className={isDesc && !isByValue ? 'is-on' : ''} onClick={() => sorted(true, false)}>Z→A</button>
          <button type="button" className={isDesc && isByValue ? 'is-on' : ''} onClick={() => sorted(true, true)}>Value ↓</button>
          <button type="button" className={!isDesc && isByValue ? 'is-on' : ''} onClick={() => sorted(false, true)}>Value ↑</button>
        </div>
      )}
      {area !== 'filterFields' && (
        <ValueFilterRow def={def} area={area} display={display} />
      )}
      <div className="ow-sheets__popup-row">
        <select
          aria-label="Label filter"
          value={labelOp}
          onChange={(e) => {
            const op = e.target.value as LabelFilterOp;
            setDraftOp(op);
            if (lf) setLabel(op, lf.text);
          }}
        >
          {LABEL_OPS.map((o) => <option key={o.op} value={o.op}>{o.label}</option>)}
        </select>
        <input aria-label="Label filter text" placeholder="Label filter…" defaultValue={lf?.text ?? ''} onBlur={(e) => setLabel(labelOp, e.target.value)} onKeyDown={(e) => e.key === 'Enter' && (e.target as HTMLInputElement).blur()} />
      </div>
      <div className="ow-sheets__popup-list">
        {items.map((v) => (
          <label key={v}>
            <input
              type="checkbox"
              checked={!excluded.has(v)}
              onChange={(e) => {
                const next = new Set(excluded);
                if (e.target.checked) next.delete(v);
                else next.add(v);
                const filterExclude = { ...(def.filterExclude ?? {}) };
                if (next.size) filterExclude[String(field)] = [...next];
                else delete filterExclude[String(field)];
                cmd.updatePivot({ ...def, filterExclude });
              }}
            />
            {v === '' ? '(blank)' : v}
          </label>
        ))}
      </div>
      <div className="ow-sheets__popup-actions">
        <button type="button" onClick={onClose}>Done</button>
      </div>
    </div>
  );
}

function ValueFilterRow({ def, area, display }: { def: PivotDefinition; area: 'rowFields' | 'colFields'; display: (r: number, c: number) => string }) {
  const key = area === 'rowFields' ? 'rowValueFilter' : 'colValueFilter';
  const current = def[key];
  const [op, setOp] = useState<string>(current?.op ?? '');
  const [text, setText] = useState(current ? String(current.n1) + (current.n2 !== undefined ? ` and ${current.n2}` : '') : '');
  const measure = def.values?.[0] ?? { field: def.valueField, agg: def.agg };
  const range = pivotRange(def);
  const measureLabel = `${AGG_LABELS[measure.agg]} of ${range ? fieldLabel(range, def.hasHeader, measure.field, display) : ''}`;
  const apply = (nextOp: string, nextText: string) => {
    const f = valueFilter(nextOp, nextText);
    const next: PivotDefinition = { ...def };
    if (f) next[key] = f;
    else delete next[key];
    cmd.updatePivot(next);
  };
  return (
    <div className="ow-sheets__popup-row" role="group" aria-label={`Value filter · ${measureLabel}`}>
      <span className="ow-sheets__note">{`Value filter · ${measureLabel}`}</span>
      <select
        aria-label="Value filter"
        value={op}
        onChange={(e) => {
          setOp(e.target.value);
          apply(e.target.value, text);
        }}
      >
        <option value="">(no value filter)</option>
        {VALUE_OPS.map((o) => <option key={o.op} value={o.op}>{o.label}</option>)}
      </select>
      <input aria-label="Value filter numbers" value={text} onChange={(e) => setText(e.target.value)} onBlur={() => apply(op, text)} onKeyDown={(e) => e.key === 'Enter' && apply(op, text)} />
    </div>
  );
}

export function PivotPanel() {
  const panel = useSheetsStore((s) => s.pivotPanel);
  const workbook = useSheetsStore((s) => s.workbook);
  const result = useSheetsStore((s) => s.result);
  const [search, setSearch] = useState('');
  const [popup, setPopup] = useState<{ field: number; area: Area } | null>(null);
  const sheet = activeSheet(workbook);
  const def = sheet.pivots?.find((p) => p.id === panel);
  if (!def) return null;
  const range = pivotRange(def);
  if (!range) return null;
  const display = (r: number, c: number) => result.display(sheet.id, r, c);
  const fields = Array.from({ length: range.right - range.left + 1 }, (_, i) => ({ index: i, label: fieldLabel(range, def.hasHeader, i, display) }));
  const label = (f: number) => fields[f]?.label ?? '?';
  const used = new Set([...def.rowFields, ...def.colFields, ...(def.filterFields ?? [])]);
  const shown = fields.filter((f) => f.label.toLowerCase().includes(search.toLowerCase()));
  const values = def.values && def.values.length ? def.values : [{ field: def.valueField, agg: def.agg }];

  const onDrop = (area: Area | 'values', e: React.DragEvent) => {
    e.preventDefault();
    const field = Number(e.dataTransfer.getData(DRAG_TYPE));
    if (!Number.isInteger(field) || field < 0 || field >= fields.length) return;
    if (area === 'values') cmd.updatePivot(setValues(def, [...values, { field, agg: 'sum' }]));
    else cmd.updatePivot(moveTo(def, field, area));
  };

  return (
    <aside className="ow-sheets__pivot" aria-label="PivotTable Fields" data-testid="sheets-pivot-panel">
      <header>
        <h2>PivotTable Fields</h2>
        <button type="button" aria-label="Close" onClick={() => useSheetsStore.getState().set({ pivotPanel: null })}>✕</button>
      </header>
      <p className="ow-sheets__note">Choose fields to add to the report and drag them between the areas below:</p>
      <input type="search" placeholder="Search" aria-label="Search" value={search} onChange={(e) => setSearch(e.target.value)} />
      <div className="ow-sheets__pivot-fields">
        {shown.length === 0 && <p className="ow-sheets__note">{`No fields match “${search}”.`}</p>}
        {shown.map((f) => (
          <label key={f.index} draggable onDragStart={(e) => e.dataTransfer.setData(DRAG_TYPE, String(f.index))}>
            <input
              type="checkbox"
              checked={used.has(f.index)}
              onChange={(e) => cmd.updatePivot(e.target.checked ? moveTo(def, f.index, 'rowFields') : dropExcluded(withoutField(def, f.index), f.index))}
            />
            {f.label}
          </label>
        ))}
      </div>
      {AREAS.map((a) => (
        <section key={a.key} className="ow-sheets__pivot-area" onDragOver={(e) => e.preventDefault()} onDrop={(e) => onDrop(a.key, e)} data-testid={`sheets-pivot-area-${a.label}`}>
          <h3>{a.label}</h3>
          {a.key === 'values' ? (
            <>
              {values.map((v, i) => (
                <div key={i} className="ow-sheets__chip">
                  <select aria-label="Value field" value={v.field} onChange={(e) => cmd.updatePivot(setValues(def, values.map((x, k) => (k === i ? { ...x, field: Number(e.target.value) } : x))))}>
                    {fields.map((f) => <option key={f.index} value={f.index}>{f.label}</option>)}
                  </select>
                  <select aria-label="Aggregation" value={v.agg} onChange={(e) => cmd.updatePivot(setValues(def, values.map((x, k) => (k === i ? { ...x, agg: e.target.value as PivotAgg } : x))))}>
                    {(Object.keys(AGG_LABELS) as PivotAgg[]).map((g) => <option key={g} value={g}>{AGG_LABELS[g]}</option>)}
                  </select>
                  <button type="button" aria-label="Remove value" disabled={values.length <= 1} onClick={() => cmd.updatePivot(setValues(def, values.filter((_, k) => k !== i)))}>✕</button>
                </div>
              ))}
              <button type="button" onClick={() => cmd.updatePivot(setValues(def, [...values, { field: 0, agg: 'sum' }]))}>+ Add value</button>
            </>
          ) : (def[a.key] ?? []).length === 0 ? (
            <p className="ow-sheets__note">Drag fields here</p>
          ) : (
            (def[a.key] ?? []).map((f) => (
              <div key={f} className="ow-sheets__chip" draggable onDragStart={(e) => e.dataTransfer.setData(DRAG_TYPE, String(f))}>
                <span>{label(f) + ((def.filterExclude?.[String(f)] ?? []).length ? ' •' : '')}</span>
                <button type="button" aria-label={`Options for ${label(f)}`} onClick={() => setPopup(popup?.field === f ? null : { field: f, area: a.key as Area })}>▾</button>
                {a.key !== 'filterFields' && (
                  <button type="button" aria-label="Move to the other area" onClick={() => cmd.updatePivot(moveTo(def, f, a.key === 'rowFields' ? 'colFields' : 'rowFields'))}>⇄</button>
                )}
                <button type="button" aria-label={`Remove ${label(f)}`} onClick={() => cmd.updatePivot(withoutField(def, f))}>✕</button>
                {popup?.field === f && popup.area === a.key && <FieldPopup def={def} field={f} area={popup.area} display={display} onClose={() => setPopup(null)} />}
              </div>
            ))
          )}
        </section>
      ))}
      <button type="button" className="is-danger" onClick={() => cmd.deletePivot(def.id)}>Delete pivot table</button>
    </aside>
  );
}
