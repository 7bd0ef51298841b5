// The Tasks app: the server's task lists with smart filters beside them.
import { useEffect, useMemo, useState } from 'react';
import type { AppViewProps } from '../../shell/apps/appRecord';
import { isLocalMode } from '../../shell/bridge';
import { isBackendNotConnected } from '../../shell/server/serverClient';
import { readJson, readString, STORAGE_KEYS, writeJson, writeString } from '../../shell/storage';
import { ConfirmDialog, Dialog } from '../../shell/ui/Dialog';
import { dueText, FILTERS, formOf, isFilter, isFlagged, matchesFilter, taskFromForm, toggled, type Task, type TaskFilter, type TaskForm, type TaskList } from './tasksModel';
import { createTask, deleteTask, listTaskLists, listTasks, updateTask } from './tasksService';
import './tasks.css';

const message = (e: unknown, fallback: string) => (e instanceof Error && e.message ? e.message : fallback);
const isStringList = (v: unknown): v is string[] => Array.isArray(v) && v.every((s) => typeof s === 'string');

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

function TasksView() {
  const [lists, setLists] = useState<TaskList[]>([]);
  const [visible, setVisible] = useState<Set<string> | null>(null);
  const [tasks, setTasks] = useState<Task[]>([]);
  const [filter, setFilter] = useState<TaskFilter>(() => {
    const stored = readString(STORAGE_KEYS.tasksSelection);
    return isFilter(stored) ? stored : 'today';
  });
  const [error, setError] = useState<string | null>(null);
  const [editing, setEditing] = useState<{ task: Task | null } | null>(null);
  const [confirm, setConfirm] = useState<Task | null>(null);
  const [reload, setReload] = useState(0);
  const now = new Date();

  useEffect(() => {
    listTaskLists().then(
      (list) => {
        setLists(list);
        const stored = readJson<string[] | null>(STORAGE_KEYS.tasksVisibleIds, null, (v): v is string[] | null => v === null || isStringList(v));
        setVisible(new Set(stored ?? list.map((l) => l.id)));
      },
      (e: unknown) => setError(isBackendNotConnected(e) ? 'Tasks backend not connected. Sign in to connect.' : message(e, 'Failed to load task lists.')),
    );
  }, []);
  useEffect(() => void writeString(STORAGE_KEYS.tasksSelection, filter), [filter]);
  useEffect(() => {
    if (visible) writeJson(STORAGE_KEYS.tasksVisibleIds, [...visible]);
  }, [visible]);
  useEffect(() => {
    if (!visible) return;
    let live = true;
    void Promise.all(
      lists
        .filter((l) => visible.has(l.id))
        .map((l) =>
          listTasks(l.id).then(
            (list) => ({ list, failure: null as string | null }),
            (e: unknown) => ({ list: [] as Task[], failure: `${l.name}: ${message(e, 'Failed to load tasks.')}` }),
          ),
        ),
    ).then((answers) => {
      if (!live) return;
      setTasks(answers.flatMap((a) => a.list));
      const failure = answers.find((a) => a.failure)?.failure;
      if (failure) setError((current) => current ?? failure);
    });
    return () => {
      live = false;
    };
  }, [lists, visible, reload]);

  const shown = useMemo(() => tasks.filter((t) => matchesFilter(t, filter, now)), [tasks, filter, now.toDateString()]); // eslint-disable-line react-hooks/exhaustive-deps
  const listOf = (id: string) => lists.find((l) => l.id === id);
  const defaultList = (lists.find((l) => visible?.has(l.id)) ?? lists[0])?.id ?? '';
  const writable = lists.some((l) => !l.readOnly);
  const changed = () => setReload((n) => n + 1);

  const toggle = async (t: Task) => {
    try {
      await updateTask(toggled(t, new Date()));
      changed();
    } catch (e) {
      setError(message(e, 'Failed to save.'));
    }
  };
  const remove = async (t: Task) => {
    setConfirm(null);
    try {
      await deleteTask(t);
      setEditing(null);
      changed();
    } catch (e) {
      setError(message(e, 'Failed to delete.'));
    }
  };
  const toggleList = (id: string) =>
    setVisible((v) => {
      const next = new Set(v);
      if (!next.delete(id)) next.add(id);
      return next;
    });
  const empty = FILTERS.find((f) => f.id === filter)!.empty;

  return (
    <div className="ow-tasks" data-testid="tasks-app">
      <aside className="ow-tasks__side">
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
      <main className="ow-tasks__main">
        <div className="ow-tasks__toolbar">
          <h2>{FILTERS.find((f) => f.id === filter)!.label}</h2>
          <button type="button" className="ow-tasks__primary" disabled={!writable} title={writable ? undefined : 'No writable task list'} onClick={() => setEditing({ task: null })}>
            + New
          </button>
        </div>
        {error && (
          <div className="ow-tasks__banner" role="alert">
            {error}
            <button type="button" aria-label="Dismiss" onClick={() => setError(null)}>
              ×
            </button>
          </div>
        )}
        {shown.length === 0 ? (
          <p className="ow-tasks__empty">{empty}</p>
        ) : (
          <ul className="ow-tasks__items">
            {shown.map((t) => {
              const list = listOf(t.taskListId);
              const done = t.status === 'completed';
              const second = [t.due ? dueText(t.due) : '', t.description ?? ''].filter(Boolean).join(' · ');
              return (
                <li key={`${t.taskListId}|${t.uid}`} className="ow-tasks__item" data-testid="task-row">
                  <button type="button" className={`ow-tasks__toggle${done ? ' ow-tasks__toggle--done' : ''}`} aria-label={done ? 'Mark as not done' : 'Mark as done'} onClick={() => void toggle(t)}>
                    {done ? '✓' : ''}
                  </button>
                  <button type="button" className="ow-tasks__body" onClick={() => setEditing({ task: t })}>
                    <span className="ow-tasks__summary">
                      {isFlagged(t) && <span className="ow-tasks__flag" aria-label="Flagged">⚑ </span>}
                      {t.summary}
                    </span>
                    {second && <span className="ow-tasks__second">{second}</span>}
                  </button>
                  <i className="ow-tasks__swatch" style={{ background: list?.color ?? 'var(--accent)' }} title={list?.name} />
                  <button type="button" className="ow-tasks__delete" aria-label={`Delete ${t.summary}`} onClick={() => setConfirm(t)}>
                    ×
                  </button>
                </li>
              );
            })}
          </ul>
        )}
        {confirm && (
          <ConfirmDialog title="Delete" text={`Delete "${confirm.summary}"?`} confirm="Delete" danger onConfirm={() => void remove(confirm)} onClose={() => setConfirm(null)} />
        )}
      </main>
      {editing && <Editor task={editing.task} lists={lists} defaultList={defaultList} onClose={() => setEditing(null)} onSaved={() => (setEditing(null), changed())} />}
    </div>
  );
}

export default function TasksApp(_props: AppViewProps) {
  // Task lists live only on the workspace server; without one every request would fail.
  if (isLocalMode()) {
    return (
      <div className="ow-tasks ow-tasks--server-only" data-testid="tasks-app">
        <p>Tasks need the workspace server. Connect this device to a workspace server to keep task lists.</p>
      </div>
    );
  }
  return <TasksView />;
}
