// The Tasks app: the server's task lists with smart filters beside them.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useStore } from 'zustand';
import type { AppViewProps } from '../../shell/apps/appRecord';
import { openSettingsTab } from '../../shell/apps/handover';
import { isLocalMode } from '../../shell/bridge';
import { windows } from '../../shell/sdk';
import { ConfirmDialog, Dialog } from '../../shell/ui/Dialog';
import { MobileBackBar } from '../../shell/ui/MobileBackBar';
import { useFocusFollowsPane } from '../../shell/ui/useFocusFollowsPane';
import { dueText, FILTERS, formOf, isFlagged, matchesFilter, taskFromForm, type Task, type TaskForm, type TaskList } from './tasksModel';
import { createTask, updateTask } from './tasksService';
import { createTasksStore, message, type TasksStore } from './tasksStore';
import './tasks.css';

function Editor({ task, lists, defaultList, onSaved, onClose }: { task: Task | null; lists: TaskList[]; defaultList: string; onSaved(): void; onClose(): void }) {
  const [form, setForm] = useState<TaskForm>(() => formOf(task, defaultList));
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const set = (next: Partial<TaskForm>) => setForm((f) => ({ ...f, ...next }));
  const save = async () => {
    const next = taskFromForm(form, task);
    if (typeof next === 'string') return setError(next);
    setSaving(true);
    try {
      await (task?.uid && task.etag !== undefined ? updateTask(next) : createTask(next));
      onSaved();
    } catch (e) {
      setError(message(e, 'Failed to save.'));
      setSaving(false);
    }
  };
  return (
    <Dialog
      title={task ? 'Edit task' : 'New task'}
      onClose={onClose}
      onSubmit={() => void save()}
      className="ow-tasks__editor"
      buttons={
        <>
          <button type="button" onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="ow-tasks__primary" disabled={saving}>
            {saving ? 'Saving…' : task ? 'Save' : 'Create'}
          </button>
        </>
      }
    >
        <label>
          Title
          <input autoFocus placeholder="What needs doing?" value={form.title} onChange={(e) => set({ title: e.target.value })} />
        </label>
        <label>
          List
          <select value={form.listId} onChange={(e) => set({ listId: e.target.value })}>
            {lists
              .filter((l) => !l.readOnly)
              .map((l) => (
                <option key={l.id} value={l.id}>
                  {l.name}
                </option>
              ))}
          </select>
        </label>
        <label>
          Notes
          <textarea rows={3} value={form.notes} onChange={(e) => set({ notes: e.target.value })} />
        </label>
        <div className="ow-tasks__inline">
          <label className="ow-tasks__check">
            <input type="checkbox" checked={form.hasDue} onChange={(e) => set({ hasDue: e.target.checked })} />
            Due date
          </label>
          {form.hasDue && <input type="date" aria-label="Date" value={form.date} onChange={(e) => set({ date: e.target.value })} />}
          {form.hasDue && (
            <label className="ow-tasks__check">
              <input type="checkbox" checked={form.hasTime} onChange={(e) => set({ hasTime: e.target.checked })} />
              Time
            </label>
          )}
          {form.hasDue && form.hasTime && <input type="time" aria-label="Due time" value={form.time} onChange={(e) => set({ time: e.target.value })} />}
        </div>
        <label>
          Priority
          <select value={form.priority} onChange={(e) => set({ priority: Number(e.target.value) })}>
            <option value={0}>None</option>
            <option value={1}>High (flagged)</option>
            <option value={5}>Normal</option>
            <option value={9}>Low</option>
          </select>
        </label>
        {error && (
          <p className="ow-tasks__error" role="alert">
            {error}
          </p>
        )}
    </Dialog>
  );
}

type Props = { store: TasksStore };

/** Now, kept as one object until the day changes, so the filtered lists are not worked out again at every render. */
function useNow(): Date {
  const now = new Date();
  return useMemo(() => now, [now.toDateString()]); // eslint-disable-line react-hooks/exhaustive-deps
}

function Sidebar({ store }: Props) {
  const lists = useStore(store, (s) => s.lists);
  const visible = useStore(store, (s) => s.visible);
  const tasks = useStore(store, (s) => s.tasks);
  const filter = useStore(store, (s) => s.filter);
  const now = useNow();
  const { setFilter, toggleList, showPane } = store.getState();
  return (
    <aside className="ow-tasks__side">
      <MobileBackBar label="Tasks" onBack={() => showPane('tasks')} />
      {FILTERS.map((f) => (
        <button key={f.id} type="button" className="ow-tasks__filter" aria-pressed={filter === f.id} onClick={() => setFilter(f.id)}>
          <span aria-hidden>{f.icon}</span>
          <span className="ow-tasks__filter-name">{f.label}</span>
          <span className="ow-tasks__count">{tasks.filter((t) => matchesFilter(t, f.id, now)).length}</span>
        </button>
      ))}
      <h3>Lists</h3>
      {lists.map((l) => (
        <label key={l.id} className="ow-tasks__list">
          <input type="checkbox" checked={visible?.has(l.id) ?? false} onChange={() => toggleList(l.id)} />
          <i className="ow-tasks__swatch" style={{ background: l.color ?? 'var(--accent)' }} />
          <span>{l.name}</span>
        </label>
      ))}
    </aside>
  );
}

function TaskRows({ store }: Props) {
  const lists = useStore(store, (s) => s.lists);
  const tasks = useStore(store, (s) => s.tasks);
  const filter = useStore(store, (s) => s.filter);
  const now = useNow();
  const shown = useMemo(() => tasks.filter((t) => matchesFilter(t, filter, now)), [tasks, filter, now]);
  const { toggleDone, edit, confirmDelete } = store.getState();
  if (shown.length === 0) return <p className="ow-tasks__empty">{FILTERS.find((f) => f.id === filter)!.empty}</p>;
  return (
    <ul className="ow-tasks__items">
      {shown.map((t) => {
        const list = lists.find((l) => l.id === t.taskListId);
        const done = t.status === 'completed';
        const second = [t.due ? dueText(t.due) : '', t.description ?? ''].filter(Boolean).join(' · ');
        return (
          <li key={`${t.taskListId}|${t.uid}`} className="ow-tasks__item" data-testid="task-row">
            <button type="button" className={`ow-tasks__toggle${done ? ' ow-tasks__toggle--done' : ''}`} aria-label={done ? 'Mark as not done' : 'Mark as done'} onClick={() => void toggleDone(t)}>
              {done ? '✓' : ''}
            </button>
            <button type="button" className="ow-tasks__body" onClick={() => edit(t)}>
              <span className="ow-tasks__summary">
                {isFlagged(t) && <span className="ow-tasks__flag" aria-label="Flagged">⚑ </span>}
                {t.summary}
              </span>
              {second && <span className="ow-tasks__second">{second}</span>}
            </button>
            <i className="ow-tasks__swatch" style={{ background: list?.color ?? 'var(--accent)' }} title={list?.name} />
            <button type="button" className="ow-tasks__delete" aria-label={`Delete ${t.summary}`} onClick={() => confirmDelete(t)}>
              ×
            </button>
          </li>
        );
      })}
    </ul>
  );
}

function TasksView() {
  const [store] = useState(createTasksStore);
  const filter = useStore(store, (s) => s.filter);
  const error = useStore(store, (s) => s.error);
  const lists = useStore(store, (s) => s.lists);
  const visible = useStore(store, (s) => s.visible);
  const editing = useStore(store, (s) => s.editing);
  const confirming = useStore(store, (s) => s.confirming);
  const pane = useStore(store, (s) => s.pane);
  const root = useRef<HTMLDivElement>(null);
  useFocusFollowsPane(root, pane);
  const { edit, closeEditor, saved, remove, confirmDelete, dismissError, showPane } = store.getState();
  useEffect(() => void store.getState().load(), [store]);

  const defaultList = (lists.find((l) => visible?.has(l.id)) ?? lists[0])?.id ?? '';
  const writable = lists.some((l) => !l.readOnly);

  return (
    // The host is the container whose width picks the layout: a narrow window
    // shows the filters or the tasks, whatever the size of the screen.
    <div className="ow-tasks-host">
      <div className={`ow-tasks ow-tasks--pane-${pane}`} data-testid="tasks-app" ref={root}>
        <Sidebar store={store} />
        <main className="ow-tasks__main">
          <div className="ow-tasks__toolbar">
            <button type="button" className="ow-tasks__menu" aria-label="Filters and lists" onClick={() => showPane('filters')}>
              ☰
            </button>
            <h2>{FILTERS.find((f) => f.id === filter)!.label}</h2>
            <button type="button" className="ow-tasks__primary" disabled={!writable} title={writable ? undefined : 'No writable task list'} onClick={() => edit(null)}>
              + New
            </button>
          </div>
          {error && (
            <div className="ow-tasks__banner" role="alert">
              {error}
              <button type="button" aria-label="Dismiss" onClick={dismissError}>
                ×
              </button>
            </div>
          )}
          <TaskRows store={store} />
          {confirming && (
            <ConfirmDialog title="Delete" text={`Delete "${confirming.summary}"?`} confirm="Delete" danger onConfirm={() => void remove(confirming)} onClose={() => confirmDelete(null)} />
          )}
        </main>
        {editing && <Editor task={editing.task} lists={lists} defaultList={defaultList} onClose={closeEditor} onSaved={saved} />}
      </div>
    </div>
  );
}

export default function TasksApp(_props: AppViewProps) {
  // Task lists live only on the workspace server; without one every request would fail.
  if (isLocalMode()) {
    return (
      <div className="ow-tasks ow-tasks--server-only" data-testid="tasks-app">
        <p>Tasks need the workspace server. Connect this device to a workspace server to keep task lists.</p>
        <button type="button" className="ow-tasks__connect" onClick={() => openSettingsTab('server', (appId) => void windows.openApp(appId, 'tasks').catch(() => {}))}>
          Connect to a workspace server…
        </button>
      </div>
    );
  }
  return <TasksView />;
}
