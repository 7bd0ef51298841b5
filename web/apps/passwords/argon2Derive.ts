// The master password's derivation, run off the page's thread: in a worker the
// page keeps painting and taking input while Argon2id fills its 19 MiB. Where
// the page has no workers the same derivation runs in place.
//
// One worker serves the page. It is started ahead of need while a gate screen
// waits for the password, and it stays while derivations follow each other:
// WebKit compiles the WebAssembly anew in every fresh worker and speeds it up
// only as it runs, so a fresh worker per derivation took about twice as long
// (bench/passwords_unlock_webkit.py). A minute after its last derivation it is
// stopped, which also frees its work area and whatever of the password's
// derivation is left in it.
import { argon2idInPlace, type Argon2Params, type Argon2Reply, type Argon2Request } from './argon2';

export interface WorkerLike {
  onmessage: ((event: MessageEvent<Argon2Reply>) => void) | null;
  onerror: ((event: Event) => void) | null;
  postMessage(message: Argon2Request, transfer: Transferable[]): void;
  terminate(): void;
}

export type StartWorker = () => Promise<WorkerLike>;

export const IDLE_STOP_MS = 60_000;

async function startBundledWorker(): Promise<WorkerLike> {
  // Started from a blob: the page's own scheme need not serve worker scripts.
  const { default: Argon2Worker } = await import('./argon2.worker.ts?worker&inline');
  return new Argon2Worker() as WorkerLike;
}

const defaultStart: StartWorker | null = typeof Worker === 'undefined' ? null : startBundledWorker;

interface Running {
  worker: Promise<WorkerLike>;
  /** Replies awaited, by request id; null means the worker failed. */
  waiting: Map<number, (reply: Argon2Reply | null) => void>;
  idle: ReturnType<typeof setTimeout> | undefined;
}

let running: Running | null = null;
let nextId = 1;

function stop(r: Running): void {
  if (running === r) running = null;
  clearTimeout(r.idle);
  for (const resolve of r.waiting.values()) resolve(null);
  r.waiting.clear();
  void r.worker.then((w) => w.terminate(), () => undefined);
}

function idleLater(r: Running): void {
  clearTimeout(r.idle);
  r.idle = r.waiting.size === 0 ? setTimeout(() => stop(r), IDLE_STOP_MS) : undefined;
}

function ensureRunning(start: StartWorker): Running {
  if (running) return running;
  const r: Running = { worker: start(), waiting: new Map(), idle: undefined };
  running = r;
  r.worker.then(
    (w) => {
      w.onmessage = ({ data }) => {
        const resolve = r.waiting.get(data.id);
        r.waiting.delete(data.id);
        resolve?.(data);
        idleLater(r);
      };
      // A worker that never ran (blocked, failed to load) says so only here.
      w.onerror = (event) => {
        event.preventDefault();
        stop(r);
      };
    },
    () => stop(r),
  );
  idleLater(r);
  return r;
}

/** Starts the worker while the user types, so the derivation need not wait for it. */
export function prepareArgon2id(start: StartWorker | null = defaultStart): void {
  if (start) ensureRunning(start);
}

/**
 * Derives in the page's worker. A worker that cannot start or fails to load
 * derives in place instead; a derivation that fails in the worker fails here.
 */
export async function deriveArgon2id(
  secret: Uint8Array<ArrayBuffer>,
  salt: Uint8Array,
  params: Argon2Params,
  start: StartWorker | null = defaultStart,
): Promise<Uint8Array<ArrayBuffer>> {
  const request = (): Argon2Request => ({ id: nextId++, secret: secret.slice(), salt: new Uint8Array(salt), params: { ...params } });
  if (!start) return inPlace(request());
  const r = ensureRunning(start);
  let worker: WorkerLike;
  try {
    worker = await r.worker;
  } catch {
    return inPlace(request());
  }
  const sent = request();
  const reply = await new Promise<Argon2Reply | null>((resolve) => {
    if (running !== r) return resolve(null);
    r.waiting.set(sent.id, resolve);
    idleLater(r);
    worker.postMessage(sent, [sent.secret.buffer]);
  });
  if (reply === null) return inPlace(request());
  if ('error' in reply) throw new Error(reply.error);
  return reply.key;
}

async function inPlace(request: Argon2Request): Promise<Uint8Array<ArrayBuffer>> {
  try {
    return await argon2idInPlace(request);
  } finally {
    request.secret.fill(0);
  }
}

/** Stops the worker at once, whatever it is doing (for tests). */
export function stopArgon2id(): void {
  if (running) stop(running);
}
