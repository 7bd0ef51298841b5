import { describe, expect, it } from 'vitest';
import { baseName, extensionOf, isInside, joinPath, parentPath, pathSegments, plainName, splitExtension } from './paths';

describe('path helpers', () => {
  it.each([
    ['/', 'a', '/a'],
    ['/home/user', 'notes.txt', '/home/user/notes.txt'],
    ['/home/user/', 'notes.txt', '/home/user/notes.txt'],
  ])('joins %s and %s', (folder, name, path) => {
    expect(joinPath(folder, name)).toBe(path);
  });

  it.each([
    ['/home/user/notes.txt', '/home/user', 'notes.txt'],
    ['/home/user/Docs/', '/home/user', 'Docs'],
    ['/top', '/', 'top'],
    ['/', '/', ''],
  ])('%s lies in %s and is called %j', (path, parent, name) => {
    expect(parentPath(path)).toBe(parent);
    expect(baseName(path)).toBe(name);
  });

  it.each([
    ['Report.PDF', 'pdf', { stem: 'Report', extension: '.PDF' }],
    ['archive.tar.gz', 'gz', { stem: 'archive.tar', extension: '.gz' }],
    ['.bashrc', '', { stem: '.bashrc', extension: '' }],
    ['trailing.', '', { stem: 'trailing.', extension: '' }],
    ['/dir.d/README', '', null],
    ['/music/Song.MP3', 'mp3', null],
  ])('%s has the extension %j', (name, extension, split) => {
    expect(extensionOf(name)).toBe(extension);
    if (split) expect(splitExtension(name)).toEqual(split);
  });

  it.each([
    ['/home/user', '/home/user/a', true],
    ['/home/user', '/home/user', true],
    ['/home/user/', '/home/user/a', true],
    ['/home/user', '/home/username', false],
    ['/', '/anything', true],
  ])('%s holds %s: %s', (folder, path, inside) => {
    expect(isInside(folder, path)).toBe(inside);
  });

  it('lists the segments down to a folder', () => {
    expect(pathSegments('/home/user/Docs')).toEqual([
      { name: 'home', path: '/home' },
      { name: 'user', path: '/home/user' },
      { name: 'Docs', path: '/home/user/Docs' },
    ]);
  });
});

describe('plainName', () => {
  it.each([
    ['right-to-left override hiding a script', 'invoice\u202Efdp.sh', 'invoicefdp.sh'],
    ['every embedding and override', '\u202Aa\u202Bb\u202Cc\u202Dd\u202Ee.txt', 'abcde.txt'],
    ['isolates', '\u2066x\u2067y\u2068z\u2069.png', 'xyz.png'],
    ['direction marks and the Arabic letter mark', 'r\u200Ee\u200Fport\u061C.doc', 'report.doc'],
    ['right-to-left letters stay', 'تقرير.pdf', 'تقرير.pdf'],
    ['zero-width joiner in an emoji stays', 'team 👩\u200D💻.png', 'team 👩\u200D💻.png'],
    ['a plain name', 'Budget 2026.owsheet', 'Budget 2026.owsheet'],
  ])('%s', (_, name, shown) => {
    expect(plainName(name)).toBe(shown);
  });
});
