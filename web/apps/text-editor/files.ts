// Every way the Text Editor reaches files, in one place: the SDK's file module
// (as the app "text-editor"), the workspace server, and the desktop's save
// dialog.
import { isNativeShell } from '../../shell/bridge';
import { fs } from '../../shell/sdk';
import { readResourceFromServer, saveTextFileToWorkspace } from '../../shell/server/files';
import { saveFileDialog } from '../../shell/services/saveDialog';
import { SAVE_DIALOG_FILTERS } from './document';
import type { ReadPiece } from './largeFile';

export const APP_ID = 'text-editor';

export { FilePicker } from '../../shell/widgets/filePicker';

/** A text file of the local disk, read piece by piece. */
export function localPieces(path: string): ReadPiece {
  return (offset, length) => fs.readFilePart(path, offset, length, APP_ID);
}

/** Writes a text file: through the SDK inside the shell, to the workspace in a browser. */
export async function writeLocalText(path: string, content: string): Promise<void> {
  if (isNativeShell()) {
    await fs.writeFile(path, content, APP_ID);
    return;
  }
  await saveToWorkspace(path, content);
}

/** Reads a text file of the workspace server. */
export async function readWorkspaceText(path: string): Promise<string> {
  const resource = await readResourceFromServer(path);
  if (resource.kind === 'folder') throw new Error(`Expected a file but got a folder: ${path}`);
  return resource.content;
}

/** Saves a text file to the workspace server; answers the path it was saved under. */
export async function saveToWorkspace(path: string, content: string): Promise<string> {
  const saved = await saveTextFileToWorkspace(path, content, APP_ID);
  return saved.path || path;
}

/** The desktop's save dialog writes the text itself; null when the user cancels. */
export function saveWithDesktopDialog(defaultName: string, content: string): Promise<string | null> {
  return saveFileDialog(defaultName, content, SAVE_DIALOG_FILTERS);
}
