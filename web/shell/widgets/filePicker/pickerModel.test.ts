import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakePage } from '../../testing/memoryStorage';
import { breadcrumb, checkSaveName, emptyText, formatOfName, initialFormat, localStartFolder, nameForFormat, NO_EXTENSION, pickerEntries, readRecent, rememberRecent, savedName, startFolder, upFrom } from './pickerModel';

describe('picker confinement', () => {
  it.each([
    [null, undefined, '/home/user'],
    ['/home/user/Documents', undefined, '/home/user/Documents'],
    ['relative/path', undefined, '/home/user'],
    ['/etc', '/home/user/cloud', '/home/user/cloud'],
    ['/home/user/cloudy', '/home/user/cloud', '/home/user/cloud'],
    ['/home/user/cloud/a/', '/home/user/cloud', '/home/user/cloud/a'],
  ])('stored %j with root %j starts in %j', (stored, root, expected) => {
    expect(startFolder(stored, root)).toBe(expected);
  });

  it.each([
    [null, '/home/ana'],
    ['/home/user', '/home/ana'],
    ['/home/ana/Music', '/home/ana/Music'],
    ['/srv/data', '/home/ana'],
  ])('in local mode stored %j starts in %j', (stored, expected) => {
    expect(localStartFolder(stored, '/home/ana')).toBe(expected);
  });

  it.each([
    ['/', false, undefined, null],
    ['/home', false, undefined, '/'],
    ['/home/user', true, undefined, null],
    ['/home/user', false, undefined, '/home'],
    ['/home/user/cloud', true, '/home/user/cloud', null],
    ['/home/user/cloud/a', true, '/home/user/cloud', '/home/user/cloud'],
    ['/home/user/Documents', true, undefined, '/home/user'],
  ])('up from %j (server %s, root %j) is %j', (path, serverMode, rootDir, expected) => {
    expect(upFrom(path, { serverMode, rootDir })).toBe(expected);
  });

  it('starts the breadcrumb at "/" or at the root', () => {
    expect(breadcrumb('/home/user/a').map((b) => b.label)).toEqual(['/', 'home', 'user', 'a']);
    expect(breadcrumb('/home/user/cloud/x/y', '/home/user/cloud')).toEqual([
      { label: 'cloud', path: '/home/user/cloud' },
      { label: 'x', path: '/home/user/cloud/x' },
      { label: 'y', path: '/home/user/cloud/x/y' },
    ]);
  });
});

describe('picker listing', () => {
  const entries = [
    { name: 'Pictures', type: 'folder' as const },
    { name: 'notes.txt', type: 'file' as const },
    { name: 'a.PNG', type: 'file' as const },
    { name: 'b.jpg', type: 'file' as const },
    { name: '.cache', type: 'folder' as const },
    { name: 'README', type: 'file' as const },
    { name: 'trailing.', type: 'file' as const },
  ];
  it('limited to png and jpg hides text files but lists folders', () => {
    expect(pickerEntries(entries, { extensions: ['png', '.jpg'], showHidden: false }).map((e) => e.name)).toEqual(['Pictures', 'a.PNG', 'b.jpg']);
    expect(pickerEntries(entries, { showHidden: true }).map((e) => e.name)).toEqual(['Pictures', '.cache', 'notes.txt', 'a.PNG', 'b.jpg', 'README', 'trailing.']);
  });

  it('lists files without an extension only when asked to', () => {
    expect(pickerEntries(entries, { extensions: ['txt'], showHidden: false }).map((e) => e.name)).toEqual(['Pictures', 'notes.txt']);
    expect(pickerEntries(entries, { extensions: ['txt', NO_EXTENSION], showHidden: false }).map((e) => e.name)).toEqual(['Pictures', 'notes.txt', 'README', 'trailing.']);
  });

  it('says why a folder looks empty', () => {
    expect(emptyText([])).toBe('This folder is empty');
    expect(emptyText([{ name: '.git', type: 'folder' }])).toBe('Only hidden items here — toggle 🙈 to show them.');
  });
});

describe('picker saving', () => {
  it.each([
    ['', { error: 'Enter a filename.' }],
    ['a/b.txt', { error: 'Filename must not contain path separators.' }],
    ['a\\b.txt', { error: 'Filename must not contain path separators.' }],
    [' report.txt ', { name: 'report.txt' }],
  ])('name %j', (input, expected) => {
    expect(checkSaveName(input)).toEqual(expected);
  });

  const formats = [{ extension: 'owdoc', label: 'Letters' }, { extension: 'pdf', label: 'PDF' }, { extension: 'txt', label: 'Text' }];
  it.each([
    ['Memo.owdoc', 'pdf', 'Memo.pdf'],
    ['Memo.PDF', 'txt', 'Memo.txt'],
    ['', 'pdf', 'Untitled.pdf'],
    ['Memo.draft', 'pdf', 'Memo.draft.pdf'],
  ])('changing %j to %s gives %j', (name, next, expected) => {
    expect(nameForFormat(name, next, formats)).toBe(expected);
  });

  it.each([
    // typed name, chosen format, format shown after typing, name saved under
    ['art.png', 'svg', 'png', 'art.png'],
    ['Art.SVG', 'png', 'svg', 'Art.SVG'],
    ['art', 'svg', undefined, 'art.svg'],
    ['art.draft', 'png', undefined, 'art.draft'],
    ['.hidden', 'png', undefined, '.hidden.png'],
  ])('typing %j over the format %s', (typed, chosen, follows, saved) => {
    const paint = [{ extension: 'png', label: 'PNG' }, { extension: 'svg', label: 'SVG' }];
    const format = formatOfName(typed, paint);
    expect(format).toBe(follows);
    expect(savedName(typed, format ?? chosen, paint)).toBe(saved);
  });

  it('leaves names alone when there are no formats to choose from', () => {
    expect(savedName('notes', undefined, [])).toBe('notes');
  });

  it('chooses the default name\'s format, else the first', () => {
    expect(initialFormat('Untitled.pdf', formats)).toBe('pdf');
    expect(initialFormat('Untitled.md', formats)).toBe('owdoc');
  });
});

describe('recent folders', () => {
  beforeEach(() => installFakePage());
  afterEach(() => vi.unstubAllGlobals());

  it('keeps five, newest first, without duplicates, per state key', () => {
    for (const f of ['/a', '/b', '/c', '/d', '/e', '/f', '/c']) rememberRecent('letters', f);
    expect(readRecent('letters')).toEqual(['/c', '/f', '/e', '/d', '/b']);
    expect(readRecent('sheets')).toEqual([]);
    localStorage.setItem('ow-file-picker:sheets:recent-dirs', '{"not":"a list"}');
    expect(readRecent('sheets')).toEqual([]);
  });
});
