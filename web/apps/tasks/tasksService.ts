// The workspace server's task lists under "/api/tasks".
import { readJson, readString, STORAGE_KEYS } from '../../shell/storage';
import type { Task, TaskList } from './tasksModel';

export class TasksNotConnectedError extends Error {
  constructor() {
    super('backend_not_connected');
    this.name = 'TasksNotConnectedError';
  }
}

function token(): string | null {
  const session = readJson<unknown>(STORAGE_KEYS.authSession, null);
  const fromSession = typeof session === 'object' && session !== null ? (session as { token?: unknown }).token : null;
  if (typeof fromSession === 'string' && fromSession.trim()) return fromSession;
  return (readString(STORAGE_KEYS.authToken) ?? '').trim() || null;
}

async function call<T>(method: string, path: string, body?: unknown): Promise<T | null> {
  const headers: Record<string, string> = {};
  const t = token();
  if (t) headers.authorization = `Bearer ${t}`;
  if (body !== undefined) headers['content-type'] = 'application/json';
  const response = await fetch(path, { method, headers, ...(body !== undefined ? { body: JSON.stringify(body) } : {}) });
  if (response.status === 204) return null;
  const text = await response.text();
  if (!response.ok) {
    if (response.status === 401) {
      let code: unknown = null;
      try {
        code = (JSON.parse(text) as { error?: unknown }).error;
      } catch {
        // not JSON: an ordinary failure
      }
      if (code === 'backend_not_connected') throw new TasksNotConnectedError();
    }
    throw new Error(`tasks request failed (${response.status}): ${text}`);
  }
  return text.trim() ? (JSON.parse(text) as T) : null;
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
