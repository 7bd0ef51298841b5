// The demonstration file tree of a plain browser, as the console walks it.
import type { DemoEntry, DemoTree } from './demoConsole';

type Node = { kind: 'folder'; children: Record<string, Node> } | { kind: 'file'; text: string };

const folder = (children: Record<string, Node> = {}): Node => ({ kind: 'folder', children });
const file = (text: string): Node => ({ kind: 'file', text });

const ROOT = folder({
  home: folder({
    user: folder({
      Documents: folder({
        'proposal.odt': file(''),
        'budget.ods': file(''),
        'meeting-notes.md': file('# Meeting notes\n\n- Launch the workspace to the pilot group\n- Collect feedback for two weeks\n'),
      }),
      Downloads: folder(),
      Pictures: folder(),
      Projects: folder({ 'orlinde-workspace': folder(), website: folder() }),
      cloud: folder({ nextcloud: folder() }),
      'readme.md': file('# Welcome to Orlinde Razadozaz\n\nThis is a demonstration of the workspace in your browser.\n'),
      'notes.txt': file('Remember to try the Text Editor and the Files app.\n'),
    }),
  }),
});

function find(path: string): Node | null {
  let node: Node = ROOT;
  for (const part of path.split('/').filter(Boolean)) {
    if (node.kind !== 'folder') return null;
    const next: Node | undefined = node.children[part];
    if (!next) return null;
    node = next;
  }
  return node;
}

export const demoTree: DemoTree = {
  list(path) {
    const node = find(path);
    if (node?.kind !== 'folder') return null;
    return Object.entries(node.children).map(([name, child]): DemoEntry => ({ name, folder: child.kind === 'folder' }));
  },
  read(path) {
    const node = find(path);
    return node?.kind === 'file' ? node.text : null;
  },
};
