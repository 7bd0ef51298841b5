// The Tasks window's state and the named operations on it: each replaces the
// state at once, and the views observe the slices they draw.
import { createStore, type StoreApi } from 'zustand/vanilla';
import { isBackendNotConnected } from '../../shell/server/serverClient';
import { readJson, readString, STORAGE_KEYS, writeJson, writeString } from '../../shell/storage';
import { isFilter, toggled, type Task, type TaskFilter, type TaskList } from './tasksModel';
import { deleteTask, listTaskLists, listTasks, updateTask } from './tasksService';

export interface TasksState {
  lists: TaskList[];
  /** The lists whose tasks are shown; null until the lists have loaded. */
  visible: Set<string> | null;
  /** The tasks of the visible lists. */
  tasks: Task[];
  filter: TaskFilter;
  error: string | null;
  /** The task in the editor (null: a new one), or no editor. */
  editing: { task: Task | null } | null;
  /** The task whose deletion waits for an answer. */
  confirming: Task | null;
  /** What a narrow window shows: the filters and lists, or the tasks. */
  pane: 'filters' | 'tasks';
}

export interface TasksOperations {
  /** The lists, the remembered choice of visible ones, then their tasks. */
  load(): Promise<void>;
  /** The visible lists' tasks again; an answer overtaken by a newer request is dropped. */
  refresh(): Promise<void>;
  setFilter(filter: TaskFilter): void;
  toggleList(id: string): void;
  toggleDone(task: Task): Promise<void>;
  remove(task: Task): Promise<void>;
  edit(task: Task | null): void;
  closeEditor(): void;
  /** The editor saved: it closes and the tasks are read again. */
  saved(): void;
  confirmDelete(task: Task | null): void;
  dismissError(): void;
  showPane(pane: TasksState['pane']): void;
}

export type TasksStore = StoreApi<TasksState & TasksOperations>;

export const message = (e: unknown, fallback: string) => (e instanceof Error && e.message ? e.message : fallback);
const isStringList = (v: unknown): v is string[] => Array.isArray(v) && v.every((s) => typeof s === 'string');

export function createTasksStore(): TasksStore {
  let request = 0;
  const stored = readString(STORAGE_KEYS.tasksSelection);
  return createStore<TasksState & TasksOperations>((set, get) => {
    const showLists = (visible: Set<string>) => {
      set({ visible });
      writeJson(STORAGE_KEYS.tasksVisibleIds, [...visible]);
      void get().refresh();
    };
    return {
      lists: [],
      visible: null,
      tasks: [],
      filter: isFilter(stored) ? stored : 'today',
      error: null,
      editing: null,
      confirming: null,
      pane: 'tasks',

      async load() {
        let lists: TaskList[];
        try {
          lists = await listTaskLists();
        } catch (e) {
          set({ error: isBackendNotConnected(e) ? 'Tasks backend not connected. Sign in to connect.' : message(e, 'Failed to load task lists.') });
          return;
        }
        const remembered = readJson<string[] | null>(STORAGE_KEYS.tasksVisibleIds, null, (v): v is string[] | null => v === null || isStringList(v));
        set({ lists });
        showLists(new Set(remembered ?? lists.map((l) => l.id)));
      },

      async refresh() {
        const { lists, visible } = get();
        if (!visible) return;
        const mine = ++request;
        const answers = await Promise.all(
          lists
            .filter((l) => visible.has(l.id))
            .map((l) =>
              listTasks(l.id).then(
                (list) => ({ list, failure: null as string | null }),
                (e: unknown) => ({ list: [] as Task[], failure: `${l.name}: ${message(e, 'Failed to load tasks.')}` }),
              ),
            ),
        );
        if (mine !== request) return;
        const failure = answers.find((a) => a.failure)?.failure ?? null;
        set((s) => ({ tasks: answers.flatMap((a) => a.list), error: s.error ?? failure }));
      },

      // Choosing a filter is what the narrow window's filter pane is for: its tasks follow.
      setFilter(filter) {
        set({ filter, pane: 'tasks' });
        writeString(STORAGE_KEYS.tasksSelection, filter);
      },

      toggleList(id) {
        const next = new Set(get().visible);
        if (!next.delete(id)) next.add(id);
        showLists(next);
      },

      async toggleDone(task) {
        try {
          await updateTask(toggled(task, new Date()));
          void get().refresh();
        } catch (e) {
          set({ error: message(e, 'Failed to save.') });
        }
      },

      async remove(task) {
        set({ confirming: null });
        try {
          await deleteTask(task);
          set({ editing: null });
          void get().refresh();
        } catch (e) {
          set({ error: message(e, 'Failed to delete.') });
        }
      },

      edit: (task) => set({ editing: { task } }),
      closeEditor: () => set({ editing: null }),
      saved() {
        set({ editing: null });
        void get().refresh();
      },
      confirmDelete: (task) => set({ confirming: task }),
      dismissError: () => set({ error: null }),
      showPane: (pane) => set({ pane }),
    };
  });
}
