// The desktop's demonstration file tree of a plain browser, as the console walks it.
import { demoFileText, demoListing } from '../../shell/sdk/demoTree';
import type { DemoEntry, DemoTree } from './demoConsole';

export const demoTree: DemoTree = {
  list(path) {
    return demoListing(path)?.map((e): DemoEntry => ({ name: e.name, folder: e.type === 'folder' })) ?? null;
  },
  read(path) {
    return demoFileText(path) ?? null;
  },
};
