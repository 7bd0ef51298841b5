// Sheet names: unique in a workbook ignoring case, never holding "!".
import type { Workbook } from './workbook';

export function isSheetNameTaken(workbook: Workbook, name: string, exceptId?: string): boolean {
  const lower = name.toLowerCase();
  return workbook.sheets.some((s) => s.id !== exceptId && s.name.toLowerCase() === lower);
}

/** "Sheet<n>" with n the number of sheets + 1, counting up until the name is free. */
export function nextSheetName(workbook: Workbook): string {
  for (let n = workbook.sheets.length + 1; ; n++) {
    const name = `Sheet${n}`;
    if (!isSheetNameTaken(workbook, name)) return name;
  }
}

export type RenameResult = { ok: true; name: string } | { ok: false; message: string | null };

/** A typed name made fit: "!" removed; empty is ignored (no message); a taken name is refused. */
export function checkSheetName(workbook: Workbook, typed: string, sheetId: string): RenameResult {
  const name = typed.replace(/!/g, '').trim();
  if (name === '') return { ok: false, message: null };
  if (isSheetNameTaken(workbook, name, sheetId)) return { ok: false, message: `A sheet named "${name}" already exists.` };
  return { ok: true, name };
}

/**
 * How a formula names a sheet: bare when it is letters followed only by
 * digits (or letters only), else in single quotes.
 */
export function sheetReferenceName(name: string): string {
  return /^[A-Za-z]+[0-9]*$/.test(name) ? name : `'${name}'`;
}
