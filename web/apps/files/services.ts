// The outside world of the Files app in one place: the SDK's file system for
// Local Files, the server file client for Razadozaz, the demonstration tree in
// a plain browser, and the hand-overs to other apps.
import { getRuntimeContext, isLocalMode, isNativeShell } from '../../shell/bridge';
import { announce, handOver, HANDOVER, HOST_CLOSE_EVENTS, type HandoverChannel } from '../../shell/apps/handover';
import { fs, notifications, windows } from '../../shell/sdk';
import type { NotificationVariant } from '../../shell/sdk';
import {
  createCollaboraEditorUrl,
  createOnlyOfficeEditorUrl,
  getPreferredOfficeEditor,
  isServerFileReadsEnabled,
  readResourceFromServer,
  toFileManagerEntries,
  type FileEntry,
} from '../../shell/server/files';
import { removeKey } from '../../shell/storage';

export const APP_ID = 'files';

export type Source = 'local' | 'workspace';

export function inShell(): boolean {
  return isNativeShell();
}

export function localMode(): boolean {
  return isLocalMode();
}

/** Razadozaz reads go to the server in the shell or with the setting on; else the demo tree. */
export function serverReads(): boolean {
  return isNativeShell() || isServerFileReadsEnabled();
}

export async function homeDirectory(): Promise<string | null> {
  try {
    return (await getRuntimeContext()).homeDirectory;
  } catch {
    return null;
  }
}

// SDK rows carry only their size text: sorting by size reads the bytes from it
// when it needs them, so a big folder is not walked once more here.
function listThroughSdk(path: string): Promise<FileEntry[]> {
  return fs.readDir(path, APP_ID);
}

export function listLocal(path: string): Promise<FileEntry[]> {
  return listThroughSdk(path);
}

export async function listWorkspace(path: string): Promise<FileEntry[]> {
  if (!serverReads()) return listThroughSdk(path);
  const resource = await readResourceFromServer(path);
  if (resource.kind !== 'folder') throw new Error('Selected path is a file, not a directory.');
  return toFileManagerEntries(resource);
}

export function openApp(appId: string): void {
  void windows.openApp(appId, APP_ID).catch(() => {});
}

export function notify(title: string, body: string, variant: NotificationVariant = 'success'): void {
  void notifications.show({ title, body, variant }, APP_ID).catch(() => {});
}

export function handOverTo(channel: HandoverChannel, value: unknown): void {
  handOver(channel, value, openApp);
}

/** Closes both office hosts, then hands the editor link to the preferred one. */
export async function openInOfficeEditor(path: string): Promise<void> {
  const editor = getPreferredOfficeEditor();
  const link = editor === 'onlyoffice' ? await createOnlyOfficeEditorUrl(path) : await createCollaboraEditorUrl(path);
  removeKey(HANDOVER.collaboraUrl.key);
  removeKey(HANDOVER.onlyofficeUrl.key);
  announce(HOST_CLOSE_EVENTS.collabora, null);
  announce(HOST_CLOSE_EVENTS.onlyoffice, null);
  handOverTo(editor === 'onlyoffice' ? HANDOVER.onlyofficeUrl : HANDOVER.collaboraUrl, link);
}
