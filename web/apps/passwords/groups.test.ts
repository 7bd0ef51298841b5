import { describe, expect, it } from 'vitest';
import { newEntry, type Entry } from './entries';
import { allGroups, listSections } from './groups';
import { pressHeld, pressMoved, startPress } from './gestures';

const entry = (name: string, folder?: string): Entry => ({ ...newEntry('note', 0, folder), name });

describe('list sections', () => {
  const entries = [entry('b', ' Work '), entry('a'), entry('c', 'Home'), entry('d', '  ')];

  it('groups are the created names and every trimmed folder, sorted', () => {
    expect(allGroups(['Zoo', 'Work'], entries)).toEqual(['Home', 'Work', 'Zoo']);
  });

  it('puts "Ungrouped" first, then each group with its entries and folded state', () => {
    const sections = listSections(entries, allGroups(['Zoo'], entries), ['Home']);
    expect(sections.map((s) => [s.group, s.entries.map((e) => e.name), s.collapsed])).toEqual([
      [null, ['a', 'd'], false],
      ['Home', ['c'], true],
      ['Work', ['b'], false],
      ['Zoo', [], false],
    ]);
  });

  it('is one plain list while there is no group', () => {
    expect(listSections([entry('b'), entry('a')], [], [])).toEqual([{ group: null, entries: [expect.objectContaining({ name: 'a' }), expect.objectContaining({ name: 'b' })], collapsed: false }]);
  });
});

describe('when a press becomes a drag', () => {
  it.each([
    ['mouse, 5 px', false, [[5, 0]], false, 'pending'],
    ['mouse, 6 px', false, [[6, 0]], false, 'dragging'],
    ['mouse, diagonal 4.3 px each way', false, [[4.3, 4.3]], false, 'dragging'],
    ['touch, held still', true, [[2, 2]], true, 'dragging'],
    ['touch, 8 px then held', true, [[8, 0]], true, 'dragging'],
    ['touch, 9 px before the hold', true, [[9, 0]], true, 'cancelled'],
    ['touch, not yet held', true, [[1, 0]], false, 'pending'],
    ['touch, moves freely once dragging', true, [], true, 'dragging'],
  ] as Array<[string, boolean, Array<[number, number]>, boolean, string]>)('%s', (_name, touch, moves, held, state) => {
    let press = startPress(touch, 100, 100);
    for (const [dx, dy] of moves) press = pressMoved(press, 100 + dx, 100 + dy);
    if (held) press = pressHeld(press);
    if (held && state === 'dragging') press = pressMoved(press, 300, 300);
    expect(press.state).toBe(state);
  });
});
