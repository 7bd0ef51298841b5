import { describe, expect, it } from 'vitest';
import {
  allDayCovers,
  callRoomName,
  draggedTimes,
  isoDate,
  minutesTrigger,
  monthGrid,
  slotAt,
  snapMinutes,
  stepFocus,
  triggerMinutes,
  viewRange,
  viewTitle,
  weekTitle,
  monthChipsShown,
} from './calendarViews';

const d = (y: number, m: number, day: number, h = 0, min = 0) => new Date(y, m - 1, day, h, min);

describe('week titles and ranges start on Monday', () => {
  it.each([
    [d(2025, 4, 30), 'Apr 28 – May 4, 2025'],
    [d(2025, 5, 7), 'May 5 – 11, 2025'],
    [d(2025, 5, 11), 'May 5 – 11, 2025'],
    [d(2025, 12, 31), 'Dec 29 – Jan 4, 2026'],
  ])('%s is in %s', (focus, title) => {
    expect(weekTitle(focus)).toBe(title);
  });

  it('covers Monday to the next Monday for a Sunday focus', () => {
    const r = viewRange('week', d(2025, 5, 11, 15));
    expect([isoDate(r.start), isoDate(r.end)]).toEqual(['2025-05-05', '2025-05-12']);
  });
});

describe('month grids', () => {
  it.each([
    ['a month starting on Monday', d(2025, 9, 17), '2025-09-01', '2025-10-12'],
    ['a month starting on Sunday', d(2025, 6, 1), '2025-05-26', '2025-07-06'],
    ['February of a leap year', d(2024, 2, 29), '2024-01-29', '2024-03-10'],
  ])('%s has six full weeks', (_, focus, first, last) => {
    const grid = monthGrid(focus);
    expect(grid).toHaveLength(42);
    expect(isoDate(grid[0]!)).toBe(first);
    expect(isoDate(grid[41]!)).toBe(last);
    expect(grid.every((day, i) => i === 0 || day.getDate() !== grid[i - 1]!.getDate())).toBe(true);
    expect(grid.filter((day) => day.getDay() === 1)).toHaveLength(6);
  });

  it('keeps midnight across a daylight-saving change', () => {
    // Late March holds the European change and early November the American one.
    for (const grid of [monthGrid(d(2025, 3, 1)), monthGrid(d(2025, 11, 1))]) {
      expect(grid.every((day) => day.getHours() === 0)).toBe(true);
    }
  });
});

describe('navigation and titles', () => {
  it.each([
    ['day', d(2025, 5, 31), 1, '2025-06-01'],
    ['week', d(2025, 5, 31), -1, '2025-05-24'],
    ['agenda', d(2025, 5, 31), 1, '2025-06-07'],
    ['month', d(2025, 1, 31), 1, '2025-02-01'],
    ['year', d(2025, 6, 15), -1, '2024-06-01'],
  ] as const)('%s view steps from %s by %i to %s', (view, focus, dir, expected) => {
    expect(isoDate(stepFocus(view, focus, dir))).toBe(expected);
  });

  it.each([
    ['day', 'Saturday, May 31, 2025'],
    ['month', 'May 2025'],
    ['agenda', 'May 2025'],
    ['year', '2025'],
  ] as const)('titles the %s view', (view, title) => {
    expect(viewTitle(view, d(2025, 5, 31))).toBe(title);
  });

  it('ranges the year and the agenda', () => {
    const year = viewRange('year', d(2025, 5, 31));
    expect([isoDate(year.start), isoDate(year.end)]).toEqual(['2025-01-01', '2026-01-01']);
    const agenda = viewRange('agenda', d(2025, 5, 31, 13));
    expect([isoDate(agenda.start), isoDate(agenda.end)]).toEqual(['2025-05-31', '2025-07-12']);
  });
});

describe('time grid', () => {
  it('shows an all-day event on its days up to the exclusive end', () => {
    const days = [2, 3, 4, 5].map((n) => allDayCovers('2025-05-03', '2025-05-05', d(2025, 5, n)));
    expect(days).toEqual([false, true, true, false]);
  });

  it.each([
    [10, 15],
    [2, 0],
    [-10, -15],
    [48, 60],
    [30, 45],
  ])('a drag of %i px snaps to %i minutes', (dy, minutes) => {
    expect(snapMinutes(dy)).toBe(minutes);
  });

  it('moves across days and keeps at least 15 minutes on resize', () => {
    const start = d(2025, 5, 5, 9);
    const end = d(2025, 5, 5, 10);
    const moved = draggedTimes(start, end, 'move', 10, 2);
    expect([moved.start, moved.end]).toEqual([d(2025, 5, 7, 9, 15), d(2025, 5, 7, 10, 15)]);
    const shrunk = draggedTimes(start, end, 'resize', -200, 0);
    expect(shrunk).toEqual({ start, end: d(2025, 5, 5, 9, 15) });
  });

  it('rounds a clicked slot to half an hour inside the day', () => {
    expect(slotAt(d(2025, 5, 5), 48 * 9 + 20)).toEqual(d(2025, 5, 5, 9, 30));
    expect(slotAt(d(2025, 5, 5), 48 * 30)).toEqual(d(2025, 5, 5, 23, 30));
  });
});

describe('reminder triggers', () => {
  it.each([
    [90, '-PT90M'],
    [120, '-PT2H'],
    [2880, '-P2D'],
    [0, 'PT0M'],
    [-5, 'PT0M'],
  ])('%i minutes are written %s', (minutes, trigger) => {
    expect(minutesTrigger(minutes)).toBe(trigger);
  });

  it.each([
    ['-PT15M', 15],
    ['-P1DT2H', 1560],
    ['-PT2H30M', 150],
    ['PT0S', 0],
    ['-P1W', 10080],
    ['soon', 15],
    ['-P', 15],
  ])('%s is %i minutes before', (trigger, minutes) => {
    expect(triggerMinutes(trigger)).toBe(minutes);
  });
});

describe('call room names', () => {
  it.each([
    ['abc-123@example.test', 'abc-123-example-test'],
    ['--x__y--', 'x-y'],
    ['@@@', 'meeting'],
    [`${'a'.repeat(63)}@b`, `${'a'.repeat(63)}`],
  ])('%s becomes %s', (uid, room) => {
    expect(callRoomName(uid)).toBe(room);
  });
});

describe('events in a month cell', () => {
  it.each([
    ['all fit', 3, 80, 20, 16, 3],
    ['room for two whole and the "+N more" line', 4, 70, 20, 16, 2],
    ['at scale 2 only the "+N more" line', 2, 44, 40, 32, 0],
    ['exactly enough room for all', 4, 80, 20, 16, 4],
    ['no room measured yet', 5, 0, 0, 16, 5],
  ])('%s', (_, total, space, chip, more, shown) => {
    expect(monthChipsShown(total, space, chip, more)).toBe(shown);
  });
});
