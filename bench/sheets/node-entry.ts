// Node entry: prints the table.
import { runAll, table } from './measure';

console.log(table(runAll()));
