import { describe, expect, it } from 'vitest';
import { formOf, matchesFilter, taskFromForm, toggled, type Task, type TaskFilter } from './tasksModel';

// Thursday 8 May 2025, 23:30 local time: late in the day, so that date-times
// compare by their day and not by their instant.
const NOW = new Date(2025, 4, 8, 23, 30);
const task = (over: Partial<Task>): Task => ({ uid: 'u', taskListId: 'l', summary: 'T', status: 'needs-action', ...over });

describe('filters', () => {
  const cases: [string, Partial<Task>, TaskFilter[]][] = [
    ['due yesterday', { due: { date: '2025-05-07' } }, ['today', 'scheduled', 'all']],
    ['due today with a time', { due: { dateTime: '2025-05-08T23:45:00' } }, ['today', 'scheduled', 'all']],
    ['due tomorrow', { due: { date: '2025-05-09' } }, ['scheduled', 'all']],
    ['priority 1', { priority: 1 }, ['flagged', 'all']],
    ['priority 5', { priority: 5 }, ['all']],
    ['completed and overdue', { status: 'completed', due: { date: '2025-05-01' }, priority: 1 }, ['completed']],
  ];
  it.each(cases)('a task %s is under %j', (_, over, expected) => {
    const filters: TaskFilter[] = ['today', 'scheduled', 'flagged', 'all', 'completed'];
    expect(filters.filter((f) => matchesFilter(task(over), f, NOW))).toEqual(expected);
  });
});

describe('toggling', () => {
  it('completes and re-opens', () => {
    const done = toggled(task({}), NOW);
    expect(done).toMatchObject({ status: 'completed', completedAt: NOW.toISOString(), percentComplete: 100 });
    const open = toggled(done, NOW);
    expect(open.status).toBe('needs-action');
    expect(open).not.toHaveProperty('completedAt');
    expect(open).not.toHaveProperty('percentComplete');
  });
});

describe('the editor form', () => {
  it('keeps a due time and offers 12:00 for a date alone', () => {
    expect(formOf(task({ due: { dateTime: '2025-05-09T08:15:00' } }), 'l')).toMatchObject({ hasDue: true, date: '2025-05-09', hasTime: true, time: '08:15' });
    expect(formOf(task({ due: { date: '2025-05-09' } }), 'l')).toMatchObject({ hasDue: true, hasTime: false, time: '12:00' });
  });

  it('writes due, priority and notes only when set', () => {
    const base = task({ etag: '"1"', description: 'old', priority: 1, due: { date: '2025-05-01' } });
    const form = { ...formOf(base, 'l'), title: ' Call ', notes: ' ', priority: 0, hasDue: true, date: '2025-05-10', hasTime: true, time: '09:30' };
    expect(taskFromForm(form, base)).toEqual({ uid: 'u', taskListId: 'l', summary: 'Call', status: 'needs-action', etag: '"1"', due: { dateTime: '2025-05-10T09:30:00' } });
    expect(taskFromForm({ ...form, hasDue: false }, base)).not.toHaveProperty('due');
    expect(taskFromForm({ ...form, title: ' ' }, base)).toBe('Title is required.');
    expect(taskFromForm({ ...form, listId: '' }, null)).toBe('Pick a list.');
  });
});
