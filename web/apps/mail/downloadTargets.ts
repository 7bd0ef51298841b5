// Where a saved attachment goes: in local mode "~/Downloads" on the user's own
// disk through the file commands, else the workspace's Downloads folder.
import { getRuntimeContext, isLocalMode } from '../../shell/bridge';
import { fs } from '../../shell/sdk';
import { createFolderViaServer, readResourceFromServer, saveBinaryFileToWorkspace } from '../../shell/server/files';
import type { DownloadsDeps } from './downloads';

const APP_ID = 'mail';
export const NO_HOME = 'The home folder is not known, so there is no Downloads folder to save into.';

const workspace: DownloadsDeps = {
  readFolder: readResourceFromServer,
  createFolder: createFolderViaServer,
  save: saveBinaryFileToWorkspace,
  now: () => Date.now(),
};

const home: DownloadsDeps = {
  async parent() {
    const dir = (await getRuntimeContext()).homeDirectory;
    if (!dir) throw new Error(NO_HOME);
    return dir;
  },
  async readFolder(path) {
    const entries = await fs.readDir(path, APP_ID);
    return { kind: 'folder', entries: entries.map((e) => ({ name: e.name })) };
  },
  createFolder: (parent, name) => fs.mkdir(`${parent}/${name}`, APP_ID),
  async save(path, bytes) {
    await fs.writeFileBytes(path, bytes, APP_ID);
    return { path };
  },
  now: () => Date.now(),
};

export const downloadsTarget = (): DownloadsDeps => (isLocalMode() ? home : workspace);
