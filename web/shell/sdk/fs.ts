// The SDK's file system: every call names the calling app and needs fs.read or
// fs.write. Inside the native shell reads go to the native file commands; in a
// plain browser they show the demonstration tree. Writes go to the native
// commands in local mode, else to the workspace server's file service; with the
// offline-queue setting on, a write the network lost (or every write, when
// server writes are off) goes to the installed offline queue instead, which
// keeps it until it can be replayed. Which of these serves is picked when the
// runtime mode is settled, not at every call.
import { isLocalMode, isNativeShell, onShellModeSettled } from '../bridge';
import type { NativeTextFilePart } from '../bridge/commands';
import { invoke } from '../bridge/invoke';
import { sendFileOperation, isNetworkFailure, type FileOperation } from '../server/fileClient';
import { formatFileSize, saveBinaryFileToWorkspace } from '../server/files';

export { isNetworkFailure };
import { readString, STORAGE_KEYS } from '../storage';
import { useSession } from '../session/sessionUser';
import { demoFileText, demoListing } from './demoTree';
import { check } from './permissions';

export interface FsEntry {
  name: string;
  type: 'folder' | 'file';
  /** ISO time. */
  modified: string;
  /** Size text; "—" for folders. */
  size: string;
}

export type WriteOperation = FileOperation;

/** The offline write queue, when installed: it keeps writes the server could not take. */
export interface OfflineWriteQueue {
  enqueue(operation: WriteOperation): Promise<void>;
}

let offlineQueue: OfflineWriteQueue | null = null;

export function setOfflineWriteQueue(queue: OfflineWriteQueue | null): void {
  offlineQueue = queue;
}

function requireAbsolute(path: string): void {
  if (!path.startsWith('/')) throw new Error(`Path must be absolute: ${path}`);
}

function requireFilePath(path: string): void {
  requireAbsolute(path);
  if (path.endsWith('/')) throw new Error(`Invalid file path: ${path}`);
}

interface NativeEntry {
  name?: unknown;
  type?: unknown;
  modifiedEpochMs?: unknown;
  size?: unknown;
}

const DAY_MS = 86_400_000;
/** 10000-01-01: beyond it ISO times grow a sign and six-digit years. */
const ISO_LIMIT_MS = 253_402_300_800_000;
let isoDay = NaN;
let isoDayText = '';

const pad2 = (n: number) => (n < 10 ? `0${n}` : `${n}`);
const pad3 = (n: number) => (n < 10 ? `00${n}` : n < 100 ? `0${n}` : `${n}`);

/**
 * The same text as `new Date(ms).toISOString()`, several times faster for a
 * folder's worth of times: the date part is formatted once per day, the time
 * of day by arithmetic.
 */
export function isoTime(ms: number): string {
  if (!Number.isInteger(ms) || ms < 0 || ms >= ISO_LIMIT_MS) return new Date(ms).toISOString();
  const day = Math.floor(ms / DAY_MS);
  if (day !== isoDay) {
    isoDay = day;
    isoDayText = new Date(day * DAY_MS).toISOString().slice(0, 11);
  }
  let rest = ms - day * DAY_MS;
  const h = Math.floor(rest / 3_600_000);
  rest -= h * 3_600_000;
  const m = Math.floor(rest / 60_000);
  rest -= m * 60_000;
  const s = Math.floor(rest / 1000);
  return `${isoDayText}${pad2(h)}:${pad2(m)}:${pad2(s)}.${pad3(rest - s * 1000)}Z`;
}

/** Native rows as SDK entries; the millisecond time becomes ISO text. */
export function fromNativeEntries(raw: unknown): FsEntry[] {
  if (!Array.isArray(raw)) return [];
  const out: FsEntry[] = new Array(raw.length);
  let n = 0;
  for (const e of raw as NativeEntry[]) {
    if (typeof e?.name !== 'string') continue;
    const ms = typeof e.modifiedEpochMs === 'number' ? e.modifiedEpochMs : 0;
    out[n++] = { name: e.name, type: e.type === 'folder' ? 'folder' : 'file', modified: isoTime(ms), size: typeof e.size === 'string' ? e.size : '' };
  }
  out.length = n;
  return out;
}

// ---- reading ----------------------------------------------------------------------------

interface Reads {
  readDir(path: string): Promise<FsEntry[]>;
  readFile(path: string): Promise<string>;
  readFileBytes(path: string): Promise<Uint8Array>;
  readFilePart(path: string, offset: number, length: number): Promise<NativeTextFilePart>;
}

const nativeReads: Reads = {
  readDir: async (path) => fromNativeEntries(await invoke('native_list_directory', { path })),
  readFile: (path) => invoke('native_read_text_file', { path }),
  async readFileBytes(path) {
    const raw: unknown = await invoke('native_read_binary_file', { path });
    return Uint8Array.from(Array.isArray(raw) ? (raw as number[]) : []);
  },
  readFilePart: (path, offset, length) => invoke('native_read_text_file_part', { path, offset, length }),
};

function demoText(path: string): string {
  requireFilePath(path);
  const text = demoFileText(path);
  if (text === undefined) throw new Error(`File not found: ${path}`);
  return text;
}

const demoReads: Reads = {
  async readDir(path) {
    requireAbsolute(path);
    const listing = demoListing(path);
    if (!listing) throw new Error(`Directory not found: ${path}`);
    return listing.map((e) => ({ name: e.name, type: e.type, modified: e.modified, size: e.type === 'folder' ? '—' : formatFileSize(e.bytes) }));
  },
  readFile: async (path) => demoText(path),
  readFileBytes: async (path) => new TextEncoder().encode(demoText(path)),
  // The sample files are small: one piece holds any of them.
  async readFilePart(path, offset) {
    const text = demoText(path);
    const size = new TextEncoder().encode(text).length;
    return offset === 0 ? { text, next: size, size } : { text: '', next: size, size };
  },
};

// ---- write routing ---------------------------------------------------------------------

const OPERATION_NAMES = { write: 'writeFile', mkdir: 'mkdir', delete: 'delete', rename: 'rename' } as const;

function nativeWrite(op: WriteOperation): Promise<null> {
  switch (op.type) {
    case 'write':
      return invoke('native_write_file', { path: op.path, content: op.content });
    case 'mkdir':
      return invoke('native_make_dir', { path: op.path });
    case 'delete':
      return invoke('native_delete_path', { path: op.path });
    case 'rename':
      return invoke('native_rename_path', { path: op.path, newName: op.newName });
  }
}

/** One write to the workspace server's file service. */
export function sendToFileService(op: WriteOperation): Promise<void> {
  const { token, user } = useSession.getState();
  return sendFileOperation(op, { token, identity: user?.username ?? null });
}

async function serverWrite(op: WriteOperation): Promise<void> {
  const queue = readString(STORAGE_KEYS.featureOfflineQueue) === 'true' ? offlineQueue : null;
  if (readString(STORAGE_KEYS.featureServerFileWrites) !== 'false') {
    try {
      await sendToFileService(op);
      return;
    } catch (error) {
      if (!queue || !isNetworkFailure(error)) throw error;
    }
  }
  if (queue) {
    await queue.enqueue(op);
    return;
  }
  throw new Error(`${OPERATION_NAMES[op.type]} is not implemented without Phase 3 file service: ${op.path}`);
}

interface Writes {
  write(op: WriteOperation): Promise<unknown>;
  writeBytes(path: string, bytes: Uint8Array, appId: string): Promise<unknown>;
}

const nativeWrites: Writes = {
  write: nativeWrite,
  writeBytes: (path, bytes) => invoke('native_write_binary_file', { path, bytes: Array.from(bytes) }),
};

const serverWrites: Writes = {
  write: serverWrite,
  writeBytes: saveBinaryFileToWorkspace,
};

// ---- the implementation in use ---------------------------------------------------------

type Backend = Reads & Writes;

/** Local mode: the user's own disk. A shell with a workspace server reads its disk and writes to the server. */
const BACKENDS = {
  local: { ...nativeReads, ...nativeWrites },
  server: { ...nativeReads, ...serverWrites },
  browser: { ...demoReads, ...serverWrites },
} satisfies Record<string, Backend>;

function pick(): Backend {
  if (!isNativeShell()) return BACKENDS.browser;
  return isLocalMode() ? BACKENDS.local : BACKENDS.server;
}

// Picked at the first call and again whenever the mode is settled: at start-up
// that is before the first render, and once more if the shell answered late.
let backend: Backend | null = null;
onShellModeSettled(() => {
  backend = pick();
});
const current = (): Backend => (backend ??= pick());

async function readDir(path: string, appId: string): Promise<FsEntry[]> {
  await check(appId, 'fs.read');
  return current().readDir(path);
}

async function readFile(path: string, appId: string): Promise<string> {
  await check(appId, 'fs.read');
  return current().readFile(path);
}

async function readFileBytes(path: string, appId: string): Promise<Uint8Array> {
  await check(appId, 'fs.read');
  return current().readFileBytes(path);
}

/** A piece of a text file, for reading a large one without one long reply. */
async function readFilePart(path: string, offset: number, length: number, appId: string): Promise<NativeTextFilePart> {
  await check(appId, 'fs.read');
  return current().readFilePart(path, offset, length);
}

async function routeWrite(op: WriteOperation): Promise<void> {
  await check(op.appId, 'fs.write');
  await current().write(op);
}

async function writeFileBytes(path: string, bytes: Uint8Array, appId: string): Promise<void> {
  await check(appId, 'fs.write');
  await current().writeBytes(path, bytes, appId);
}

export const fs = {
  readDir,
  readFile,
  readFileBytes,
  readFilePart,
  writeFile: (path: string, content: string, appId: string) => routeWrite({ type: 'write', path, content, appId }),
  /** Bytes as they are (an image, a PDF): to the disk in local mode, else to the workspace server. */
  writeFileBytes,
  mkdir: (path: string, appId: string) => routeWrite({ type: 'mkdir', path, appId }),
  delete: (path: string, appId: string) => routeWrite({ type: 'delete', path, appId }),
  rename: (path: string, newName: string, appId: string) => routeWrite({ type: 'rename', path, newName, appId }),
};
