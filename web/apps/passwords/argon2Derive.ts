// The master password's derivation, run off the page's thread: in a worker the
// page keeps painting and taking input while Argon2id fills its 19 MiB. Where
// the page has no workers the same derivation runs in place.
import { argon2idInPlace, type Argon2Params, type Argon2Reply, type Argon2Request } from './argon2';

interface WorkerLike {
  onmessage: ((event: MessageEvent<Argon2Reply>) => void) | null;
  onerror: ((event: Event) => void) | null;
  postMessage(message: Argon2Request, transfer: Transferable[]): void;
  terminate(): void;
}

export type StartWorker = () => Promise<WorkerLike>;

async function startBundledWorker(): Promise<WorkerLike> {
  // Started from a blob: the page's own scheme need not serve worker scripts.
  const { default: Argon2Worker } = await import('./argon2.worker.ts?worker&inline');
  return new Argon2Worker() as WorkerLike;
}

/**
 * Derives in a worker started for this one derivation and stopped after it,
 * which also frees the worker's 19 MiB work area and any copy of the password
 * in it. A worker that cannot start or fails to load derives in place instead;
 * a derivation that fails in the worker fails here.
 */
export async function deriveArgon2id(
  secret: Uint8Array<ArrayBuffer>,
  salt: Uint8Array,
  params: Argon2Params,
  startWorker: StartWorker | null = typeof Worker === 'undefined' ? null : startBundledWorker,
): Promise<Uint8Array<ArrayBuffer>> {
  const request = (): Argon2Request => ({ secret: secret.slice(), salt: new Uint8Array(salt), params: { ...params } });
  let worker: WorkerLike;
  try {
    if (!startWorker) throw new Error('no workers');
    worker = await startWorker();
  } catch {
    return inPlace(request());
  }
  const sent = request();
  const fromWorker = await new Promise<Argon2Reply | null>((resolve) => {
    worker.onmessage = (event) => resolve(event.data);
    // A worker that never ran (blocked, failed to load) says so only here.
    worker.onerror = (event) => {
      event.preventDefault();
      resolve(null);
    };
    worker.postMessage(sent, [sent.secret.buffer]);
  }).finally(() => worker.terminate());
  if (fromWorker === null) return inPlace(request());
  if ('error' in fromWorker) throw new Error(fromWorker.error);
  return fromWorker.key;
}

async function inPlace(request: Argon2Request): Promise<Uint8Array<ArrayBuffer>> {
  try {
    return await argon2idInPlace(request);
  } finally {
    request.secret.fill(0);
  }
}
