// The workspace server's task lists under "/api/tasks".
import { callCollection, storedSessionToken } from '../../shell/server/serverClient';
import type { Task, TaskList } from './tasksModel';

function call<T>(method: string, path: string, body?: unknown): Promise<T | null> {
  return callCollection<T>(method, path, body, 'tasks request failed', storedSessionToken());
}

const seg = encodeURIComponent;
const tasksOf = (listId: string) => `/api/tasks/lists/${seg(listId)}/tasks`;

export const listTaskLists = async () => (await call<TaskList[]>('GET', '/api/tasks/lists')) ?? [];
export const listTasks = async (listId: string) => ((await call<Task[]>('GET', tasksOf(listId))) ?? []).map((t) => ({ ...t, taskListId: t.taskListId || listId }));
export const createTask = async (task: Task) => (await call<Task>('POST', tasksOf(task.taskListId), task)) ?? task;
export const updateTask = async (task: Task) => (await call<Task>('PUT', `${tasksOf(task.taskListId)}/${seg(task.uid)}`, task)) ?? task;
export async function deleteTask(task: Task): Promise<void> {
  await call('DELETE', `${tasksOf(task.taskListId)}/${seg(task.uid)}`);
}
