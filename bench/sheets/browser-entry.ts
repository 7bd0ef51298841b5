// Browser entry: the page calls sheetsBench.run() and reads the rows.
import { runAll, table } from './measure';

export function run(): { rows: ReturnType<typeof runAll>; table: string } {
  const rows = runAll();
  return { rows, table: table(rows) };
}
