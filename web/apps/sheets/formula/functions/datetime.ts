// Date and time, in UTC on serials; TODAY and NOW read the local calendar and
// clock once per recalculation.
import { dateFromSerial, serialFromDate, timeOfDaySeconds, weekdayOfSerial } from '../../dates';
import { ERR, toInt, toNumber, toText } from '../values';
import { eager, val, type FnSpec, type Args } from './spec';

const V = ['v'] as const;

function serialArg(a: Args, i: number): number {
  return toNumber(val(a[i]));
}

export const DATETIME: Record<string, FnSpec> = {
  TODAY: eager(0, 0, V, (_a, ev) => ev.today()),
  NOW: eager(0, 0, V, (_a, ev) => ev.now()),
  DATE: eager(3, 3, V, (a) => {
    let year = toInt(val(a[0]));
    const month = toInt(val(a[1]));
    const day = toInt(val(a[2]));
    if (year >= 0 && year <= 99) year += 1900;
    return serialFromDate(year, month, day);
  }),
  YEAR: eager(1, 1, V, (a) => dateFromSerial(serialArg(a, 0)).year),
  MONTH: eager(1, 1, V, (a) => dateFromSerial(serialArg(a, 0)).month),
  DAY: eager(1, 1, V, (a) => dateFromSerial(serialArg(a, 0)).day),
  HOUR: eager(1, 1, V, (a) => Math.floor(timeOfDaySeconds(serialArg(a, 0)) / 3600)),
  MINUTE: eager(1, 1, V, (a) => Math.floor(timeOfDaySeconds(serialArg(a, 0)) / 60) % 60),
  SECOND: eager(1, 1, V, (a) => Math.round(timeOfDaySeconds(serialArg(a, 0))) % 60),
  WEEKDAY: eager(1, 2, V, (a) => {
    const w = weekdayOfSerial(serialArg(a, 0));
    const type = a.length > 1 ? toInt(val(a[1])) : 1;
    if (type === 2) return ((w + 6) % 7) + 1;
    if (type === 3) return (w + 6) % 7;
    return w + 1;
  }),
  EDATE: eager(2, 2, V, (a) => {
    const d = dateFromSerial(serialArg(a, 0));
    return serialFromDate(d.year, d.month + toInt(val(a[1])), d.day);
  }),
  EOMONTH: eager(2, 2, V, (a) => {
    const d = dateFromSerial(serialArg(a, 0));
    return serialFromDate(d.year, d.month + toInt(val(a[1])) + 1, 0);
  }),
  DATEDIF: eager(3, 3, V, (a) => {
    const start = serialArg(a, 0);
    const end = serialArg(a, 1);
    const unit = toText(val(a[2])).toUpperCase();
    if (unit === 'D') return Math.floor(end) - Math.floor(start);
    if (unit !== 'M' && unit !== 'Y') throw ERR.num;
    const s = dateFromSerial(start);
    const e = dateFromSerial(end);
    let months = (e.year - s.year) * 12 + (e.month - s.month);
    if (e.day < s.day) months--;
    return unit === 'M' ? months : Math.floor(months / 12);
  }),
};
