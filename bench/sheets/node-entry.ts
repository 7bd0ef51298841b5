// Node entry: prints the table (of one workbook when its key is given).
import { runAll, table } from './measure';

console.log(table(runAll(process.argv[2])));
