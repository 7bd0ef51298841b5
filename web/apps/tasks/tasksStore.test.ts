import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakePage, type FakePage } from '../../shell/testing/memoryStorage';
import type { Task, TaskList } from './tasksModel';

const service = vi.hoisted(() => ({
  listTaskLists: vi.fn<() => Promise<TaskList[]>>(),
  listTasks: vi.fn<(id: string) => Promise<Task[]>>(),
  updateTask: vi.fn<(t: Task) => Promise<Task>>(),
  deleteTask: vi.fn<(t: Task) => Promise<void>>(),
  createTask: vi.fn(),
}));
vi.mock('./tasksService', () => service);

const { createTasksStore } = await import('./tasksStore');

const list = (id: string): TaskList => ({ id, name: id.toUpperCase(), readOnly: false }) as TaskList;
const task = (uid: string, taskListId: string): Task => ({ uid, taskListId, summary: uid, status: 'needs-action' }) as Task;

/** Resolves once every queued promise callback has run. */
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

let page: FakePage;
beforeEach(() => {
  page = installFakePage();
  for (const fn of Object.values(service)) fn.mockReset();
  service.listTaskLists.mockResolvedValue([list('home'), list('work')]);
  service.listTasks.mockImplementation(async (id) => [task(`${id}-1`, id)]);
});
afterEach(() => vi.unstubAllGlobals());

describe('the Tasks store', () => {
  it('shows the remembered lists, and a list hidden or shown is remembered and read again', async () => {
    page.storage.setItem('orlinde-tasks-visible-ids', '["work"]');
    const store = createTasksStore();
    await store.getState().load();
    await settle();
    expect([...store.getState().visible!]).toEqual(['work']);
    expect(store.getState().tasks.map((t) => t.uid)).toEqual(['work-1']);

    store.getState().toggleList('home');
    await settle();
    expect(store.getState().tasks.map((t) => t.uid)).toEqual(['home-1', 'work-1']);
    expect(JSON.parse(page.storage.getItem('orlinde-tasks-visible-ids')!)).toEqual(['work', 'home']);
  });

  it('drops an answer that a newer request overtook', async () => {
    const store = createTasksStore();
    let answerSlow!: (tasks: Task[]) => void;
    service.listTasks.mockImplementationOnce(() => new Promise((resolve) => (answerSlow = resolve)));
    await store.getState().load(); // the slow request for "home" and one for "work"
    store.getState().toggleList('work'); // hides "work": only "home" again, answered at once
    await settle();
    expect(store.getState().tasks.map((t) => t.uid)).toEqual(['home-1']);
    answerSlow([task('stale', 'home')]);
    await settle();
    expect(store.getState().tasks.map((t) => t.uid)).toEqual(['home-1']);
  });

  it.each([
    ['a server that is not connected', new Error('backend_not_connected'), 'Tasks backend not connected. Sign in to connect.'],
    ['a failed listing', new Error('HTTP 500'), 'HTTP 500'],
  ])('says so when loading the lists meets %s', async (_name, failure, text) => {
    service.listTaskLists.mockRejectedValue(failure);
    const store = createTasksStore();
    await store.getState().load();
    expect(store.getState()).toMatchObject({ error: text, visible: null, tasks: [] });
  });

  it('keeps the first failure of one list while the others show, and a failed deletion leaves the editor open', async () => {
    service.listTasks.mockImplementation(async (id) => {
      if (id === 'home') throw new Error('timed out');
      return [task('work-1', 'work')];
    });
    const store = createTasksStore();
    await store.getState().load();
    await settle();
    expect(store.getState().tasks.map((t) => t.uid)).toEqual(['work-1']);
    expect(store.getState().error).toBe('HOME: timed out');

    const doomed = store.getState().tasks[0]!;
    store.getState().edit(doomed);
    store.getState().confirmDelete(doomed);
    service.deleteTask.mockRejectedValue(new Error('locked'));
    await store.getState().remove(doomed);
    expect(store.getState()).toMatchObject({ confirming: null, editing: { task: doomed }, error: 'locked' });
  });

  it('shows the tasks of a filter chosen in a narrow window, and goes back without choosing', () => {
    const store = createTasksStore();
    const s = () => store.getState();
    expect(s().pane).toBe('tasks');
    s().showPane('filters');
    s().setFilter('flagged');
    expect(s()).toMatchObject({ pane: 'tasks', filter: 'flagged' });
    s().showPane('filters');
    s().toggleList('home');
    expect(s().pane).toBe('filters');
    s().showPane('tasks');
    expect(s()).toMatchObject({ pane: 'tasks', filter: 'flagged' });
  });
});
