// Every way the Text Editor reaches files, in one place: the local disk (as
// the app "text-editor"), the workspace server, and the desktop's save dialog.
// Until the desktop's SDK file module and server file client are in, the
// calls below stand in for them with the same commands and requests.
import { invoke, isLocalMode, isNativeShell } from '../../shell/bridge';
import { apiUrl, authHeaders, failureDetail, jsonHeaders, pathSegment, resolveFileBaseUrl } from '../../shell/server/serverClient';
import { readString, STORAGE_KEYS } from '../../shell/storage';
import { SAVE_DIALOG_FILTERS } from './document';

export const APP_ID = 'text-editor';

export { PathPicker as FilePicker } from './PathPicker';

/** Reads a text file of the local disk. */
export function readLocalText(path: string): Promise<string> {
  return invoke<string>('native_read_text_file', { path });
}

/** Writes a text file where the shell writes it for this app (local disk in local mode). */
export async function writeLocalText(path: string, content: string): Promise<void> {
  if (isNativeShell() && isLocalMode()) {
    await invoke('native_write_file', { path, content });
    return;
  }
  await saveToWorkspace(path, content);
}

function token(): string | null {
  return readString(STORAGE_KEYS.authToken);
}

/** Reads a text file of the workspace server. */
export async function readWorkspaceText(path: string): Promise<string> {
  const response = await fetch(apiUrl(resolveFileBaseUrl(), `/api/files/${pathSegment(path)}`), { headers: authHeaders(token()) });
  const text = await response.text();
  if (!response.ok) throw new Error(`file read failed (${response.status}): ${failureDetail(text) || 'empty response'}`);
  let body: unknown;
  try {
    body = JSON.parse(text);
  } catch {
    throw new Error('file read returned invalid payload');
  }
  const kind = (body as { kind?: unknown } | null)?.kind;
  if (kind === 'folder') throw new Error(`Expected a file but got a folder: ${path}`);
  if (kind !== 'file') throw new Error('file read returned invalid payload');
  const content = (body as { content?: unknown }).content;
  return typeof content === 'string' ? content : '';
}

/** Saves a text file to the workspace server; answers the path it was saved under. */
export async function saveToWorkspace(path: string, content: string): Promise<string> {
  const response = await fetch(apiUrl(resolveFileBaseUrl(), '/api/files/text/save'), {
    method: 'POST',
    headers: jsonHeaders(token()),
    body: JSON.stringify({ path, content, appId: APP_ID }),
  });
  const text = await response.text();
  if (!response.ok) throw new Error(`save failed (${response.status}): ${failureDetail(text) || 'empty response'}`);
  try {
    const saved = (JSON.parse(text) as { path?: unknown }).path;
    return typeof saved === 'string' && saved ? saved : path;
  } catch {
    return path;
  }
}

/** The desktop's save dialog writes the text itself; null when the user cancels. */
export function saveWithDesktopDialog(defaultName: string, content: string): Promise<string | null> {
  return invoke<string | null>('native_save_file_dialog', { defaultName, content, filters: SAVE_DIALOG_FILTERS });
}
