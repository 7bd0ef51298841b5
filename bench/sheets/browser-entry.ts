// Browser entry: the page calls sheetsBench.run() and reads the rows.
import { runAll, table, type Row } from './measure';

export function run(only?: string): { rows: Row[]; table: string } {
  const rows = runAll(only);
  return { rows, table: table(rows) };
}
