// Tasks, their filters and the changes the app makes to them.
export interface TaskList {
  id: string;
  name: string;
  color?: string;
  readOnly: boolean;
}

export type TaskDue = { date: string } | { dateTime: string };

export interface Task {
  uid: string;
  taskListId: string;
  summary: string;
  description?: string;
  status: 'needs-action' | 'completed';
  due?: TaskDue;
  priority?: number;
  completedAt?: string;
  percentComplete?: number;
  etag?: string;
}

export type TaskFilter = 'today' | 'scheduled' | 'flagged' | 'all' | 'completed';

export const FILTERS: { id: TaskFilter; label: string; icon: string; empty: string }[] = [
  { id: 'today', label: 'Today', icon: '📅', empty: 'Nothing due today.' },
  { id: 'scheduled', label: 'Scheduled', icon: '🕐', empty: 'No tasks. Click + New to add one.' },
  { id: 'flagged', label: 'Flagged', icon: '⚑', empty: 'No tasks. Click + New to add one.' },
  { id: 'all', label: 'All', icon: '📋', empty: 'No tasks. Click + New to add one.' },
  { id: 'completed', label: 'Completed', icon: '✓', empty: 'No completed tasks yet.' },
];

export const isFilter = (v: unknown): v is TaskFilter => FILTERS.some((f) => f.id === v);

export function dueDay(due: TaskDue): string {
  return 'date' in due ? due.date : due.dateTime.slice(0, 10);
}

export const isFlagged = (t: Task) => t.priority !== undefined && t.priority >= 1 && t.priority <= 4;

function localDay(now: Date): string {
  return `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}-${String(now.getDate()).padStart(2, '0')}`;
}

export function matchesFilter(task: Task, filter: TaskFilter, now: Date): boolean {
  const open = task.status !== 'completed';
  switch (filter) {
    case 'today':
      return open && !!task.due && dueDay(task.due) <= localDay(now);
    case 'scheduled':
      return open && !!task.due;
    case 'flagged':
      return open && isFlagged(task);
    case 'all':
      return open;
    case 'completed':
      return !open;
  }
}

export function toggled(task: Task, now: Date): Task {
  if (task.status === 'completed') {
    const { completedAt: _c, percentComplete: _p, ...rest } = task;
    return { ...rest, status: 'needs-action' };
  }
  return { ...task, status: 'completed', completedAt: now.toISOString(), percentComplete: 100 };
}

export function dueText(due: TaskDue): string {
  if ('date' in due) {
    const [y, m, d] = due.date.split('-').map(Number);
    return new Date(y!, (m ?? 1) - 1, d ?? 1).toLocaleDateString('en-US', { weekday: 'short', month: 'short', day: 'numeric' });
  }
  const [date, time] = due.dateTime.split('T');
  const [y, m, d] = (date ?? '').split('-').map(Number);
  const [hh, mm] = (time ?? '').split(':').map(Number);
  return new Date(y!, (m ?? 1) - 1, d ?? 1, hh ?? 0, mm ?? 0).toLocaleString('en-US', { month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });
}

export interface TaskForm {
  title: string;
  listId: string;
  notes: string;
  hasDue: boolean;
  date: string;
  hasTime: boolean;
  time: string;
  priority: number;
}

export function formOf(task: Task | null, listId: string): TaskForm {
  const due = task?.due;
  return {
    title: task?.summary ?? '',
    listId: task?.taskListId ?? listId,
    notes: task?.description ?? '',
    hasDue: !!due,
    date: due ? dueDay(due) : '',
    hasTime: !!due && 'dateTime' in due,
    time: due && 'dateTime' in due ? due.dateTime.slice(11, 16) : '12:00',
    priority: task?.priority ?? 0,
  };
}

export function taskFromForm(form: TaskForm, base: Task | null): Task | string {
  const summary = form.title.trim();
  if (!summary) return 'Title is required.';
  if (!form.listId) return 'Pick a list.';
  const { description: _d, due: _due, priority: _p, ...rest } = base ?? ({} as Partial<Task>);
  const task: Task = { ...rest, uid: base?.uid ?? '', taskListId: form.listId, summary, status: base?.status ?? 'needs-action' };
  const notes = form.notes.trim();
  if (notes) task.description = notes;
  if (form.hasDue && form.date) task.due = form.hasTime ? { dateTime: `${form.date}T${form.time || '12:00'}:00` } : { date: form.date };
  if (form.priority > 0) task.priority = form.priority;
  return task;
}
