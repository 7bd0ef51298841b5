// Reading and writing the documents of Sheets, Letters and Slides, wherever
// the page runs: in the native shell in local mode (the app's own SDK file
// access, confined by the shell to the workspace), in the shell in server
// mode, or in a browser against a workspace server.
import { isLocalMode, isNativeShell } from '../bridge';
import { fs } from '../sdk';
import { readResourceFromServer, saveTextFileToWorkspace } from '../server/files';

/** The last non-empty segment of a path ("\" counts as "/"), or the path itself when it has none. */
export function fileNameOf(path: string): string {
  const segments = path.replace(/\\/g, '/').split('/').filter((s) => s !== '');
  return segments.length > 0 ? segments[segments.length - 1]! : path;
}

/** The text of a document file, read on behalf of the app. */
export async function readDocumentText(path: string, appId: string): Promise<string> {
  if (isLocalMode()) return fs.readFile(path, appId);
  let resource;
  try {
    resource = await readResourceFromServer(path);
  } catch (e) {
    // An answer that describes no file at all is as much "not a file" as a folder.
    if (e instanceof Error && e.message === 'file read returned invalid payload') throw new Error(`Not a file: ${path}`, { cause: e });
    throw e;
  }
  if (resource.kind !== 'file') throw new Error(`Not a file: ${path}`);
  return resource.content;
}

/** Writes a document's text on behalf of the app. */
export async function writeDocumentText(path: string, text: string, appId: string): Promise<void> {
  if (isNativeShell()) {
    await fs.writeFile(path, text, appId);
    return;
  }
  await saveTextFileToWorkspace(path, text, appId);
}

/** Writes a document's bytes (an exported PDF) on behalf of the app. */
export function writeDocumentBytes(path: string, bytes: Uint8Array, appId: string): Promise<void> {
  return fs.writeFileBytes(path, bytes, appId);
}
