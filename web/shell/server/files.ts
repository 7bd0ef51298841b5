// The workspace server's file service as the apps use it: read a folder or a
// file, create, save, copy, move, rename, delete, download, thumbnails,
// shares, office editor links, and the settings that say where it is and
// whether it is used.
import { readString, removeKey, STORAGE_KEYS, writeString } from '../storage';
import { currentSessionToken, pageOrigin, resolveFileBaseUrl } from './serverClient';

export interface ServerFolderEntry {
  name: string;
  kind: 'folder' | 'file';
  /** Bytes. */
  size?: number;
  modified?: string;
}

export type ServerResource = { kind: 'folder'; entries: ServerFolderEntry[] } | { kind: 'file'; content: string };

/** One listing row as the file views show it. */
export interface FileEntry {
  name: string;
  type: 'folder' | 'file';
  modified: string;
  size: string;
  /** The size in bytes where it is known, for ordering by size. */
  bytes?: number;
}

export const WORKSPACE_HOME = '/home/user';
export const NEXTCLOUD_ROOT = '/home/user/cloud/nextcloud';

// ---- size texts -------------------------------------------------------------------------

const UNITS = ['B', 'KB', 'MB', 'GB'] as const;

/** "" for nothing, "0 B", else the largest unit (up to GB) that keeps the value at least 1. */
export function formatFileSize(bytes: number | undefined | null): string {
  if (bytes === undefined || bytes === null || !Number.isFinite(bytes) || bytes < 0) return '';
  if (bytes === 0) return '0 B';
  let unit = 0;
  let value = bytes;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit++;
  }
  return unit === 0 ? `${Math.round(value)} B` : `${value.toFixed(1)} ${UNITS[unit]}`;
}

const SIZE_TEXT = /^(\d+(?:\.\d+)?) (B|KB|MB|GB)$/;

/**
 * The byte count a size text stands for (the native listing sends only the
 * text); undefined for "—" and anything unreadable.
 */
export function bytesOfSizeText(text: string): number | undefined {
  const m = SIZE_TEXT.exec(text);
  if (!m) return undefined;
  return Number(m[1]) * 1024 ** UNITS.indexOf(m[2] as (typeof UNITS)[number]);
}

// ---- settings ---------------------------------------------------------------------------

export function getServerFileBaseUrl(): string {
  return (readString(STORAGE_KEYS.serverFileBaseUrl) ?? '').trim();
}

export function setServerFileBaseUrl(url: string): void {
  const trimmed = url.trim();
  if (trimmed) writeString(STORAGE_KEYS.serverFileBaseUrl, trimmed);
  else removeKey(STORAGE_KEYS.serverFileBaseUrl);
}

export function isServerFileReadsEnabled(): boolean {
  return readString(STORAGE_KEYS.featureServerFileReads) !== 'false';
}

export function setServerFileReadsEnabled(on: boolean): void {
  writeString(STORAGE_KEYS.featureServerFileReads, on ? 'true' : 'false');
}

export type OfficeEditor = 'collabora' | 'onlyoffice';

function asEditor(v: string | null): OfficeEditor | null {
  return v === 'collabora' || v === 'onlyoffice' ? v : null;
}

export function getUserPreferredOfficeEditor(): OfficeEditor | null {
  return asEditor(readString(STORAGE_KEYS.officeEditor));
}

export function setPreferredOfficeEditor(editor: OfficeEditor): void {
  writeString(STORAGE_KEYS.officeEditor, editor);
}

export function getManagedPreferredOfficeEditor(): OfficeEditor | null {
  return asEditor(readString(STORAGE_KEYS.managedOfficeEditor));
}

export function setManagedPreferredOfficeEditor(editor: OfficeEditor): void {
  writeString(STORAGE_KEYS.managedOfficeEditor, editor);
}

export function clearManagedPreferredOfficeEditor(): void {
  removeKey(STORAGE_KEYS.managedOfficeEditor);
}

/** The administrator's choice, else the user's "onlyoffice", else Collabora. */
export function getPreferredOfficeEditor(): OfficeEditor {
  return getManagedPreferredOfficeEditor() ?? (getUserPreferredOfficeEditor() === 'onlyoffice' ? 'onlyoffice' : 'collabora');
}

// ---- requests ---------------------------------------------------------------------------

function token(): string | null {
  return currentSessionToken();
}

function headers(json: boolean): Record<string, string> {
  const t = token();
  return { ...(json ? { 'content-type': 'application/json' } : {}), ...(t ? { authorization: `Bearer ${t}` } : {}) };
}

function url(path: string): string {
  return `${resolveFileBaseUrl()}${path}`;
}

function encodedPath(path: string): string {
  return encodeURIComponent(path);
}

const DETAIL_LIMIT = 300;

/** The reply text for a failure message. */
export async function replyDetail(response: Response): Promise<string> {
  let text: string;
  try {
    text = (await response.text()).trim();
  } catch {
    return 'unreadable response body';
  }
  if (!text) return 'empty response';
  return text.length > DETAIL_LIMIT ? `${text.slice(0, DETAIL_LIMIT)}...` : text;
}

async function send(operation: string, method: string, path: string, body?: unknown): Promise<Response> {
  const init: RequestInit = { method, headers: headers(body !== undefined) };
  if (body !== undefined) init.body = JSON.stringify(body);
  const response = await fetch(url(path), init);
  if (!response.ok) throw new Error(`${operation} failed (${response.status}): ${await replyDetail(response)}`);
  return response;
}

async function jsonOf(response: Response): Promise<Record<string, unknown>> {
  try {
    const v: unknown = await response.json();
    return typeof v === 'object' && v !== null ? (v as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

function textField(body: Record<string, unknown>, field: string): string | undefined {
  const v = body[field];
  return typeof v === 'string' && v !== '' ? v : undefined;
}

/** Standard Base64 of bytes, in slices so that large files do not overflow the argument list. */
export function toBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

function parseEntries(value: unknown): ServerFolderEntry[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((e): ServerFolderEntry[] => {
    if (typeof e !== 'object' || e === null) return [];
    const r = e as Record<string, unknown>;
    if (typeof r.name !== 'string') return [];
    const entry: ServerFolderEntry = { name: r.name, kind: r.kind === 'folder' ? 'folder' : 'file' };
    if (typeof r.size === 'number') entry.size = r.size;
    if (typeof r.modified === 'string') entry.modified = r.modified;
    return [entry];
  });
}

export async function readResourceFromServer(path: string): Promise<ServerResource> {
  const body = await jsonOf(await send('file read', 'GET', `/api/files/${encodedPath(path)}`));
  if (body.kind === 'folder') return { kind: 'folder', entries: parseEntries(body.entries) };
  if (body.kind === 'file') return { kind: 'file', content: typeof body.content === 'string' ? body.content : '' };
  throw new Error('file read returned invalid payload');
}

export async function createFolderViaServer(parentPath: string, folderName: string): Promise<{ path: string }> {
  const body = await jsonOf(await send('folder create', 'POST', '/api/files/folder/create', { parentPath, folderName }));
  const path = textField(body, 'path');
  if (!path) throw new Error('folder create returned invalid payload');
  return { path };
}

export type OfficeType = 'odt' | 'ods' | 'odp';

export async function createOfficeDocumentFromTemplate(parentPath: string, fileName: string): Promise<{ path: string; type: OfficeType }> {
  const body = await jsonOf(await send('office create', 'POST', '/api/files/office/create', { parentPath, fileName }));
  const path = textField(body, 'path');
  const type = body.type;
  if (!path || (type !== 'odt' && type !== 'ods' && type !== 'odp')) throw new Error('office create returned invalid payload');
  return { path, type };
}

export async function importOfficeDocumentToWorkspace(parentPath: string, fileName: string, bytes: Uint8Array): Promise<{ path: string }> {
  const body = await jsonOf(await send('office import', 'POST', '/api/files/office/import', { parentPath, fileName, contentBase64: toBase64(bytes) }));
  const path = textField(body, 'path');
  if (!path) throw new Error('office import returned invalid payload');
  return { path };
}

export async function saveTextFileToWorkspace(path: string, content: string, appId: string): Promise<{ path: string }> {
  const body = await jsonOf(await send('save', 'POST', '/api/files/text/save', { path, content, appId }));
  return { path: textField(body, 'path') ?? path };
}

export async function saveBinaryFileToWorkspace(path: string, bytes: Uint8Array, appId: string): Promise<{ path: string }> {
  const body = await jsonOf(await send('save', 'POST', '/api/files/binary/save', { path, contentBase64: toBase64(bytes), appId }));
  return { path: textField(body, 'path') ?? path };
}

export async function deleteOnServer(path: string): Promise<void> {
  await send('delete', 'DELETE', `/api/files/${encodedPath(path)}`, { appId: 'files', actor: 'files' });
}

export async function copyOnServer(sourcePath: string, destinationPath: string): Promise<void> {
  await send('copy', 'POST', '/api/files/copy', { sourcePath, destinationPath, appId: 'files', actor: 'files' });
}

export async function moveOnServer(sourcePath: string, destinationPath: string): Promise<void> {
  await send('move', 'POST', '/api/files/move', { sourcePath, destinationPath, appId: 'files', actor: 'files' });
}

export async function renameOnServer(path: string, newName: string): Promise<void> {
  await send('rename', 'PATCH', `/api/files/${encodedPath(path)}`, { newName, appId: 'files', actor: 'files' });
}

async function editorUrl(operation: string, endpoint: string, path: string): Promise<string> {
  const body = await jsonOf(await send(operation, 'POST', endpoint, { path }));
  const link = textField(body, 'editorUrl');
  if (!link) throw new Error(`${operation} returned invalid payload`);
  return link;
}

export function createCollaboraEditorUrl(path: string): Promise<string> {
  return editorUrl('collabora open', '/api/files/wopi/open', path);
}

export function createOnlyOfficeEditorUrl(path: string): Promise<string> {
  return editorUrl('onlyoffice open', '/api/files/onlyoffice/open', path);
}

/** A URL from which the office editor may fetch the image at `path` once. */
export async function grantInsertImage(path: string): Promise<string> {
  const response = await fetch(url('/api/files/insert-image/grant'), { method: 'POST', headers: headers(true), body: JSON.stringify({ path }) });
  if (!response.ok) {
    const text = (await response.text().catch(() => '')).trim();
    throw new Error(`grant failed (${response.status}) ${text}`.trim());
  }
  const link = textField(await jsonOf(response), 'url');
  if (!link) throw new Error('grant returned invalid payload');
  return link;
}

/** Listing rows of a folder resource; a file resource has none. */
export function toFileManagerEntries(resource: ServerResource, now: () => string = () => new Date().toISOString()): FileEntry[] {
  if (resource.kind !== 'folder') return [];
  return resource.entries.map((e) => {
    const entry: FileEntry = { name: e.name, type: e.kind, modified: e.modified ?? now(), size: e.kind === 'folder' ? '—' : formatFileSize(e.size) };
    if (e.kind === 'file' && typeof e.size === 'number') entry.bytes = e.size;
    return entry;
  });
}

// ---- downloads and thumbnails ------------------------------------------------------------

function requireToken(): string {
  const t = token();
  if (!t) throw new Error('Not authenticated');
  return t;
}

/** The headers that authorise a request to the workspace server; null without a session. */
export function sessionAuthorisation(): Record<string, string> | null {
  const t = token();
  return t ? { authorization: `Bearer ${t}` } : null;
}

/** The download address of a workspace file with the headers that authorise it; null without a session. */
export function downloadRequest(path: string): { url: string; headers: Record<string, string> } | null {
  const headers = sessionAuthorisation();
  return headers ? { url: url(`/api/files/download?path=${encodeURIComponent(path)}`), headers } : null;
}

/** An object URL of a workspace file's download, for the caller to release; `what` names the file in failures. */
export async function downloadObjectUrl(path: string, what: string, signal: AbortSignal): Promise<string> {
  const request = downloadRequest(path);
  if (!request) throw new Error('Not authenticated.');
  let response: Response;
  try {
    response = await fetch(request.url, { headers: request.headers, signal });
  } catch (error) {
    if (signal.aborted) throw error;
    throw new Error(`Failed to load ${what}.`, { cause: error });
  }
  if (!response.ok) throw new Error(`Failed to load ${what} (${response.status})`);
  return URL.createObjectURL(await response.blob());
}

export async function downloadFromServer(path: string, signal?: AbortSignal): Promise<Uint8Array> {
  const t = requireToken();
  const init: RequestInit = { headers: { authorization: `Bearer ${t}` } };
  if (signal) init.signal = signal;
  const response = await fetch(url(`/api/files/download?path=${encodeURIComponent(path)}`), init);
  if (!response.ok) throw new Error(`Failed to fetch ${path} (${response.status})`);
  return new Uint8Array(await response.arrayBuffer());
}

export const THUMBNAIL_MAX = 128;

export async function fetchThumbnail(path: string, size: number, signal?: AbortSignal): Promise<Blob> {
  const t = requireToken();
  const n = Math.max(1, Math.min(THUMBNAIL_MAX, Math.round(size)));
  const init: RequestInit = { headers: { authorization: `Bearer ${t}` } };
  if (signal) init.signal = signal;
  const response = await fetch(url(`/api/files/thumbnail?path=${encodeURIComponent(path)}&size=${n}`), init);
  if (!response.ok) throw new Error(`Failed to fetch ${path} (${response.status})`);
  return response.blob();
}

// ---- shares -----------------------------------------------------------------------------

export type ShareScope = 'user' | 'group' | 'public-link' | 'email';
export type SharePermission = 'read' | 'read-write' | 'create-only';

export interface Share {
  id: string;
  scope: ShareScope;
  shareWith: string | null;
  shareWithDisplayName: string | null;
  permissions: SharePermission;
  url: string | null;
  passwordProtected: boolean;
  expireAt: string | null;
}

export interface NewShare {
  path: string;
  scope: ShareScope;
  permissions: SharePermission;
  shareWith: string | null;
  password: string | null;
  expireAt: string | null;
}

async function shareRequest(method: string, path: string, body?: unknown): Promise<Response> {
  const init: RequestInit = { method, headers: headers(body !== undefined) };
  if (body !== undefined) init.body = JSON.stringify(body);
  const response = await fetch(url(path), init);
  if (!response.ok) {
    const text = await response.text().catch(() => '');
    throw new Error(`file share request failed (${response.status}): ${text.slice(0, 500)}`);
  }
  return response;
}

const textOrNull = (v: unknown) => (typeof v === 'string' ? v : null);

function parseShare(v: unknown): Share | null {
  if (typeof v !== 'object' || v === null) return null;
  const r = v as Record<string, unknown>;
  if (typeof r.id !== 'string' && typeof r.id !== 'number') return null;
  const scope = (['user', 'group', 'public-link', 'email'] as const).find((s) => s === r.scope) ?? 'user';
  const permissions = (['read', 'read-write', 'create-only'] as const).find((p) => p === r.permissions) ?? 'read';
  return {
    id: String(r.id),
    scope,
    shareWith: textOrNull(r.shareWith),
    shareWithDisplayName: textOrNull(r.shareWithDisplayName),
    permissions,
    url: textOrNull(r.url),
    passwordProtected: r.passwordProtected === true,
    expireAt: textOrNull(r.expireAt),
  };
}

export async function listShares(path: string): Promise<Share[]> {
  const body: unknown = await (await shareRequest('GET', `/api/files/shares?path=${encodeURIComponent(path)}`)).json().catch(() => null);
  const list = Array.isArray(body) ? body : typeof body === 'object' && body !== null ? (body as { shares?: unknown }).shares : null;
  return Array.isArray(list) ? list.map(parseShare).filter((s): s is Share => s !== null) : [];
}

export async function createShare(share: NewShare): Promise<Share | null> {
  const body: unknown = await (await shareRequest('POST', '/api/files/shares', share)).json().catch(() => null);
  return parseShare(typeof body === 'object' && body !== null && 'share' in body ? (body as { share: unknown }).share : body);
}

export async function revokeShare(id: string): Promise<void> {
  await shareRequest('DELETE', `/api/files/shares/${encodeURIComponent(id)}`);
}

// ---- preferences ------------------------------------------------------------------------

export interface FilePreferences {
  favouritePaths: string[];
  fileAssociations: Record<string, string>;
}

/** Favourites and file associations; nothing readable gives empty ones. */
export async function readFilePreferences(): Promise<FilePreferences> {
  const result: FilePreferences = { favouritePaths: [], fileAssociations: {} };
  try {
    const response = await fetch(`${pageOrigin()}/api/preferences`, { headers: headers(false) });
    if (!response.ok) return result;
    const body = await jsonOf(response);
    if (Array.isArray(body.favouritePaths)) result.favouritePaths = body.favouritePaths.filter((p): p is string => typeof p === 'string');
    if (typeof body.fileAssociations === 'object' && body.fileAssociations !== null) {
      for (const [ext, app] of Object.entries(body.fileAssociations)) if (typeof app === 'string') result.fileAssociations[ext.toLowerCase()] = app;
    }
  } catch {
    // no preferences: the defaults stand
  }
  return result;
}

/** Saves part of the preferences; a failure is ignored, the local value stays. */
export async function saveFilePreferences(patch: Partial<FilePreferences>): Promise<void> {
  try {
    await fetch(`${pageOrigin()}/api/preferences`, { method: 'PUT', headers: headers(true), body: JSON.stringify(patch) });
  } catch {
    // kept locally; the next change saves again
  }
}
