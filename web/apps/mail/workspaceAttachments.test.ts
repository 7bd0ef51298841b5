import { describe, expect, it, vi } from 'vitest';
import { contentTypeFor, droppedPaths, folderRefusal, lookupWorkspaceFile, splitPath, type DragData } from './workspaceAttachments';

describe('media types by extension', () => {
  it.each([
    ['Report.PDF', 'application/pdf'],
    ['photo.jpeg', 'image/jpeg'],
    ['notes.md', 'text/markdown'],
    ['deck.pptx', 'application/vnd.openxmlformats-officedocument.presentationml.presentation'],
    ['clip.webm', 'video/webm'],
    ['archive.tar.gz', 'application/octet-stream'],
    ['.bashrc', 'application/octet-stream'],
    ['constructor', 'application/octet-stream'],
    ['x.constructor', 'application/octet-stream'],
  ])('%s', (name, type) => {
    expect(contentTypeFor(name)).toBe(type);
  });
});

describe('looking a path up in its folder', () => {
  const listing = { '/home/user/docs': [{ name: 'a.pdf', kind: 'file' as const, size: 1234 }, { name: 'sub', kind: 'folder' as const }] };
  const list = async (folder: string) => {
    const entries = (listing as Record<string, { name: string; kind: 'file' | 'folder'; size?: number }[]>)[folder];
    if (!entries) throw new Error('no such folder');
    return entries;
  };

  it('takes the size and type from the listing', async () => {
    expect(await lookupWorkspaceFile('/home/user/docs/a.pdf', list)).toEqual({ path: '/home/user/docs/a.pdf', name: 'a.pdf', size: 1234, contentType: 'application/pdf' });
  });

  it('refuses a folder', async () => {
    await expect(lookupWorkspaceFile('/home/user/docs/sub/', list)).rejects.toThrow("Can't attach folders (sub). Pick or drop a file instead.");
    expect(folderRefusal('x')).toBe("Can't attach folders (x). Pick or drop a file instead.");
  });

  it('logs a failed lookup and counts 0 bytes', async () => {
    const warn = vi.fn();
    expect(await lookupWorkspaceFile('/elsewhere/b.txt', list, warn)).toMatchObject({ name: 'b.txt', size: 0, contentType: 'text/plain' });
    expect(warn).toHaveBeenCalledOnce();
  });

  it.each([
    ['/a', '/', 'a'],
    ['/a/b/c.txt', '/a/b', 'c.txt'],
    ['/a/b/', '/a', 'b'],
  ])('splits %s', (path, folder, name) => {
    expect(splitPath(path)).toEqual({ folder, name });
  });
});

describe('dropped workspace files', () => {
  const drag = (data: Record<string, string>): DragData => ({ types: Object.keys(data), getData: (t) => data[t] ?? '' });
  const files = 'application/x-orlinde-file-drag';
  const drive = 'application/x-ow-drive-file';
  it.each<[string, Record<string, string>, 'local' | 'workspace', string[]]>([
    ['the Files app list, each path once', { [files]: '{"paths":["/w/a.txt","/w/b.txt","/w/a.txt",""],"fromFolder":"/w"}' }, 'workspace', ['/w/a.txt', '/w/b.txt']],
    ['a single reference of the wanted source', { [drive]: '{"source":"local","path":"/home/me/a.txt","name":"a.txt"}' }, 'local', ['/home/me/a.txt']],
    ['a reference of the other source', { [drive]: '{"source":"workspace","path":"/w/a.txt","name":"a.txt"}' }, 'local', []],
    ['no list in local mode', { [files]: '{"paths":["/w/a.txt"]}' }, 'local', []],
    ['broken JSON falls back to the reference', { [files]: '{', [drive]: '{"path":"/w/c.txt","name":"c.txt"}' }, 'workspace', ['/w/c.txt']],
    ['plain desktop files', { Files: '' }, 'workspace', []],
  ])('%s', (_name, data, source, paths) => {
    expect(droppedPaths(drag(data), source)).toEqual(paths);
  });
});
