import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakePage, type FakePage } from '../testing/memoryStorage';
import {
  appForPath,
  directoryOf,
  extensionOf,
  fileNameOf,
  normalizeDropPaths,
  resolveDroppedPaths,
  routeLocalPath,
} from './fileRouting';
import { decodeDriveFileDrag, encodeDriveFileDrag } from './contracts';
import { defaultAppForExtension } from './fileOpening';

describe('paths', () => {
  it.each([
    ['/home/ana/Report.OWDOC', 'owdoc', 'Report.OWDOC', '/home/ana'],
    ['  /home/ana/notes.txt  ', 'txt', 'notes.txt  ', '  /home/ana'],
    ['/home/ana/archive.tar.gz', 'gz', 'archive.tar.gz', '/home/ana'],
    ['/home/ana/trailing.', undefined, 'trailing.', '/home/ana'],
    ['/home/ana/README', undefined, 'README', '/home/ana'],
    ['/home/my.folder/README', undefined, 'README', '/home/my.folder'],
    ['C:\\Users\\Ana\\Budget.xlsx', 'xlsx', 'Budget.xlsx', 'C:/Users/Ana'],
    ['/top.md', 'md', 'top.md', '/'],
    ['plain.csv', 'csv', 'plain.csv', '.'],
    ['/home/ana/dir/', undefined, 'dir', '/home/ana/dir'],
    ['.bashrc', 'bashrc', '.bashrc', '.'],
  ])('%j: extension %s, file name %j, folder %j', (path, ext, name, dir) => {
    expect(extensionOf(path)).toBe(ext);
    expect(fileNameOf(path)).toBe(name);
    expect(directoryOf(path)).toBe(dir);
  });

  it.each([
    ['/a/b.owdoc', 'letters'], ['/a/b.OWSHEET', 'sheets'], ['/a/b.owslide', 'slides'],
    ['/a/b.txt', 'text-editor'], ['/a/b.md', 'text-editor'], ['/a/b.log', 'text-editor'],
    ['/a/b.json', 'text-editor'], ['/a/b.csv', 'text-editor'],
    ['/a/b.odt', 'files'], ['/a/b.ods', 'files'], ['/a/b.odp', 'files'], ['/a/b.odg', 'files'],
    ['/a/b.docx', 'files'], ['/a/b.xlsx', 'files'], ['/a/b.pptx', 'files'],
    ['/a/b.png', undefined], ['/a/b.pdf', undefined], ['/a/b.tar.gz', undefined], ['/a/b', undefined],
  ])('%s goes to %s', (path, appId) => {
    expect(appForPath(path)).toBe(appId);
  });

  it.each([['csv', 'text-editor'], ['JSON', 'text-editor'], ['png', 'image-viewer'], ['svg', 'paint'], ['ics', 'calendar'], ['docx', 'collabora'], ['xyz', undefined]])(
    'the default app for %s is %s',
    (ext, appId) => {
      expect(defaultAppForExtension(ext)).toBe(appId);
    },
  );
});

describe('routeLocalPath', () => {
  let page: FakePage;
  beforeEach(() => {
    page = installFakePage();
  });
  afterEach(() => vi.unstubAllGlobals());

  const noRead = { readText: vi.fn(async () => { throw new Error('must not read'); }) };

  it('hands a document to its app with the name as written', async () => {
    await expect(routeLocalPath(' /home/ana/Plan.OWDOC ', noRead)).resolves.toBe('letters');
    const payload = { path: '/home/ana/Plan.OWDOC', filename: 'Plan.OWDOC', source: 'local' };
    expect(JSON.parse(page.storage.getItem('orlinde-workspace-letters-pending-open')!)).toEqual(payload);
    expect(page.events).toEqual([{ type: 'orlinde:letters-open-file', detail: payload }]);
  });

  it('reads text files for the Text Editor', async () => {
    const deps = { readText: vi.fn(async () => 'hello') };
    await expect(routeLocalPath('/home/ana/a.md', deps)).resolves.toBe('text-editor');
    expect(deps.readText).toHaveBeenCalledWith('/home/ana/a.md');
    expect(page.events[0]).toEqual({
      type: 'orlinde:text-editor-open-file',
      detail: { path: '/home/ana/a.md', filename: 'a.md', content: 'hello' },
    });
  });

  it('does not route a text file that cannot be read', async () => {
    const deps = { readText: vi.fn(async () => { throw new Error('stream did not contain valid UTF-8'); }) };
    await expect(routeLocalPath('/home/ana/a.txt', deps)).resolves.toBeUndefined();
    expect(page.events).toEqual([]);
    expect(page.storage.length).toBe(0);
  });

  it('asks Files to select an office document in its folder', async () => {
    await expect(routeLocalPath('C:\\Docs\\Q3.pptx', noRead)).resolves.toBe('files');
    expect(page.events[0]).toEqual({
      type: 'orlinde:files-open-selection',
      detail: { path: 'C:\\Docs\\Q3.pptx', filename: 'Q3.pptx', directoryPath: 'C:/Docs' },
    });
  });

  it('still announces when storage refuses the value', async () => {
    page.storage.failWrites = true;
    await expect(routeLocalPath('/a/b.owslide', noRead)).resolves.toBe('slides');
    expect(page.events).toHaveLength(1);
  });

  it.each(['/a/b.png', '/a/b.', '/a/b', '   '])('leaves %j alone', async (path) => {
    await expect(routeLocalPath(path, noRead)).resolves.toBeUndefined();
    expect(page.events).toEqual([]);
  });
});

describe('in-page file drags', () => {
  it('round-trips a reference', () => {
    const ref = { source: 'local' as const, path: '/home/a/b.txt', name: 'b.txt' };
    expect(decodeDriveFileDrag(encodeDriveFileDrag(ref))).toEqual(ref);
  });

  it.each([
    ['not JSON', 'nope', null],
    ['no path', '{"name":"x"}', null],
    ['a numeric name', '{"path":"/x","name":3}', null],
    ['an unknown source', '{"path":"/x","name":"x","source":"cloud"}', { source: 'workspace', path: '/x', name: 'x' }],
    ['no source', '{"path":"/x","name":"x"}', { source: 'workspace', path: '/x', name: 'x' }],
  ])('decodes %s', (_name, data, expected) => {
    expect(decodeDriveFileDrag(data)).toEqual(expected);
  });
});

describe('dropped paths', () => {
  it.each([
    [undefined, []],
    [{}, []],
    [{ paths: 'x' }, []],
    [{ paths: ['/a', '', '  ', 3, null, '/b'] }, ['/a', '/b']],
  ])('normalises %j', (payload, expected) => {
    expect(normalizeDropPaths(payload)).toEqual(expected);
  });

  it('needs at least one path', () => {
    expect(() => resolveDroppedPaths([], { isDirectory: false, name: '', parent: '' })).toThrow('At least one dropped path is required.');
  });

  it.each([
    ['one folder', ['/home/a/Pics'], { isDirectory: true, name: 'Pics', parent: '/home/a' },
      { folder: '/home/a/Pics', selectPath: null, message: 'Opened folder /home/a/Pics.' }],
    ['one file', ['/home/a/x.txt'], { isDirectory: false, name: 'x.txt', parent: '/home/a' },
      { folder: '/home/a', selectPath: '/home/a/x.txt', selectName: 'x.txt', message: 'Selected x.txt from Local Files.' }],
    ['files in sibling folders', ['/home/a/one/x.txt', '/home/a/two/y.txt'], { isDirectory: false, name: 'x.txt', parent: '/home/a/one' },
      { folder: '/home/a', selectName: 'x.txt', message: 'Dropped 2 items. Opened /home/a and selected x.txt.' }],
    ['nothing in common', ['/srv/x', '/home/y'], { isDirectory: false, name: 'x', parent: '/srv' },
      { folder: '/', message: 'Dropped 2 items. Opened / and selected x.' }],
    ['relative paths with nothing in common', ['a/x', 'b/y'], { isDirectory: false, name: 'x', parent: 'a' },
      { folder: '.' }],
    ['Windows paths', ['C:\\D\\a\\x', 'C:\\D\\b\\y'], { isDirectory: false, name: 'x', parent: 'C:\\D\\a' },
      { folder: 'C:/D' }],
    ['a folder first', ['/home/a/one', '/home/a/y.txt'], { isDirectory: true, name: 'one', parent: '/home/a' },
      { folder: '/home/a', selectPath: null, message: 'Dropped 2 items. Opened /home/a and selected one.' }],
  ])('resolves %s', (_name, paths, first, expected) => {
    expect(resolveDroppedPaths(paths, first)).toMatchObject(expected);
  });
});
