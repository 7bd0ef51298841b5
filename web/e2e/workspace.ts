// The workspace server stand-in (tests/fixtures/workspace) from the tests'
// side: starting its process, and a typed client of its control API.
import { spawn, type ChildProcess } from 'node:child_process';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

export const WORKSPACE_SERVER = fileURLToPath(new URL('../../tests/fixtures/workspace/server.mjs', import.meta.url));

export interface WorkspaceProcess {
  origin: string;
  child: ChildProcess;
  stop(): Promise<void>;
}

/** Starts the stand-in's process and waits for its address line. */
export async function startWorkspaceProcess(args: string[] = []): Promise<WorkspaceProcess> {
  const child = spawn(process.execPath, [WORKSPACE_SERVER, ...args], { stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
  const origin = await new Promise<string>((resolve, reject) => {
    const lines = createInterface({ input: child.stdout! });
    lines.once('line', (line) => {
      const m = /^listening (http:\/\/\S+)$/.exec(line);
      if (m) resolve(m[1]!);
      else reject(new Error(`unexpected first line from the stand-in: ${line}`));
    });
    child.once('exit', (code) => reject(new Error(`the stand-in exited with ${code} before listening`)));
  });
  return {
    origin,
    child,
    async stop() {
      // Closing its input is how a dying parent stops it too.
      child.stdin?.end();
      await exited;
    },
  };
}

export interface RecordedRequest {
  method: string;
  path: string;
  query: Record<string, string>;
  headers: Record<string, string | string[] | undefined>;
  /** Parsed JSON, the text of a non-JSON body, or null. */
  body: unknown;
  at: string;
}

export interface FaultSpec {
  /** Default: any method. */
  method?: string;
  /** The still-encoded path; "*" matches any run of characters. */
  path: string;
  status?: number;
  body?: unknown;
  headers?: Record<string, string>;
  delayMs?: number;
  /** Never answers (the connection stays open until reset or close). */
  hang?: boolean;
  /** Destroys the connection without an answer. */
  destroy?: boolean;
  /** Applies to this many requests, then the route answers normally. */
  times?: number;
}

export interface TokenAnswer {
  token: string;
  user: { id: string; username: string; displayName: string; roles: string[]; groups: string[] };
  issuedAt: string;
  expiresAt: string;
  authProvider: string;
}

export class ControlError extends Error {
  constructor(
    readonly status: number,
    readonly body: string,
  ) {
    super(`stand-in control failed (${status}): ${body}`);
  }
}

export interface Workspace {
  origin: string;
  control<T = unknown>(method: string, path: string, body?: unknown): Promise<T>;
  reset(seed?: object): Promise<void>;
  configure(patch: object): Promise<void>;
  fault(spec: FaultSpec): Promise<number>;
  clearFaults(): Promise<void>;
  requests(filter?: { method?: string; path?: string }): Promise<RecordedRequest[]>;
  clearRequests(): Promise<void>;
  token(username: string, opts?: { lifetimeSeconds?: number; authProvider?: string }): Promise<TokenAnswer>;
  expireTokens(which: { token?: string; username?: string; all?: boolean }): Promise<number>;
  seedFiles(files: Record<string, string | null>, username?: string): Promise<void>;
  state<T = Record<string, unknown>>(): Promise<T>;
  /** A further stand-in in the same process, with its own port and state. */
  instance(seed?: object): Promise<Workspace>;
  close(): Promise<void>;
  suspend(): Promise<void>;
  resume(): Promise<void>;
}

/**
 * A client of a stand-in's control API; `parent`, when given, is the
 * instance that created it (the one that can close, suspend and resume it).
 */
export function workspaceClient(origin: string, parent?: Workspace): Workspace {
  const port = new URL(origin).port;
  const control = async <T>(method: string, path: string, body?: unknown): Promise<T> => {
    const res = await fetch(`${origin}/__control${path}`, {
      method,
      headers: body === undefined ? {} : { 'content-type': 'application/json' },
      body: body === undefined ? null : JSON.stringify(body),
    });
    const text = await res.text();
    if (!res.ok) throw new ControlError(res.status, text);
    return (text ? JSON.parse(text) : undefined) as T;
  };
  const viaParent = (action: string) => {
    if (!parent) throw new Error(`only an instance made by instance() can ${action} from here`);
    return parent.control<void>(action === 'close' ? 'DELETE' : 'POST', `/instances/${port}${action === 'close' ? '' : `/${action}`}`);
  };
  const ws: Workspace = {
    origin,
    control,
    reset: (seed) => control('POST', '/reset', seed ?? {}),
    configure: (patch) => control('PATCH', '/config', patch),
    fault: async (spec) => (await control<{ id: number }>('POST', '/faults', spec)).id,
    clearFaults: () => control('DELETE', '/faults'),
    requests: async (filter = {}) => {
      const q = new URLSearchParams(Object.entries(filter).filter(([, v]) => v !== undefined) as [string, string][]);
      return (await control<{ requests: RecordedRequest[] }>('GET', `/requests?${q}`)).requests;
    },
    clearRequests: () => control('DELETE', '/requests'),
    token: (username, opts = {}) => control('POST', '/tokens', { username, ...opts }),
    expireTokens: async (which) => (await control<{ expired: number }>('POST', '/tokens/expire', which)).expired,
    seedFiles: (files, username) => control('POST', '/files', { files, username }),
    state: () => control('GET', '/state'),
    instance: async (seed) => workspaceClient((await control<{ origin: string }>('POST', '/instances', seed ?? {})).origin, ws),
    close: () => viaParent('close'),
    suspend: () => viaParent('suspend'),
    resume: () => viaParent('resume'),
  };
  return ws;
}
