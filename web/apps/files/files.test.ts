import { zipSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import { bytesOfSizeText, formatFileSize, toFileManagerEntries, type FileEntry, type ShareScope } from '../../shell/server/files';
import { formatModified, nextSort, sortEntries, visibleEntries } from './listing';
import { checkArchiveName, defaultArchiveName, importedOfficeName, officeDocumentName, pasteName, renameTarget, untitledDocumentName, untitledFolderName } from './naming';
import { openTargetFor } from './opening';
import { clickSelection, EMPTY_SELECTION } from './selection';
import { shareWithOf } from './sharing';
import { ARCHIVE_ENTRY_LIMIT, buildArchive, extractArchive, formatArchiveSize, planEntry, planExtraction, readArchiveDirectory } from './zip';

describe('size texts', () => {
  it.each([
    [undefined, ''],
    [-1, ''],
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1024 ** 2 - 1, '1024.0 KB'],
    [1024 ** 2, '1.0 MB'],
    [5 * 1024 ** 3, '5.0 GB'],
    [3 * 1024 ** 4, '3072.0 GB'],
  ])('%s bytes read %j', (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text);
  });

  it.each([
    ['0 B', 0],
    ['1023 B', 1023],
    ['1.5 KB', 1536],
    ['2.0 MB', 2 * 1024 ** 2],
    ['—', undefined],
    ['', undefined],
  ])('%j stands for %s bytes', (text, bytes) => {
    expect(bytesOfSizeText(text)).toBe(bytes);
  });

  it.each([
    [999, '999 B'],
    [1536, '1.5 KB'],
    [10 * 1024 ** 2, '10.0 MB'],
    [1024 ** 3, '1.00 GB'],
  ])('archive message size of %s is %j', (bytes, text) => {
    expect(formatArchiveSize(bytes)).toBe(text);
  });

  it('turns a server folder into rows', () => {
    const rows = toFileManagerEntries({ kind: 'folder', entries: [{ name: 'a', kind: 'folder' }, { name: 'b.txt', kind: 'file', size: 2048, modified: '2026-01-01T00:00:00Z' }] }, () => 'NOW');
    expect(rows).toEqual([
      { name: 'a', type: 'folder', modified: 'NOW', size: '—' },
      { name: 'b.txt', type: 'file', modified: '2026-01-01T00:00:00Z', size: '2.0 KB', bytes: 2048 },
    ]);
  });
});

describe('sorting and showing', () => {
  const row = (name: string, type: 'file' | 'folder', modified: string, size: string, bytes?: number): FileEntry => ({ name, type, modified, size, ...(bytes === undefined ? {} : { bytes }) });
  const rows = [
    row('nine.txt', 'file', '2026-01-03', '9.0 KB'),
    row('ten.txt', 'file', '2026-01-01', '10.0 KB'),
    row('Zeta', 'folder', '2026-01-02', '—'),
    row('alpha', 'folder', '2026-01-04', '—'),
    row('small.bin', 'file', '2026-01-02', '900 B'),
    row('.hidden', 'file', '2026-01-05', '1 B'),
  ];
  it.each([
    ['name', 'asc', ['alpha', 'Zeta', '.hidden', 'nine.txt', 'small.bin', 'ten.txt']],
    ['name', 'desc', ['Zeta', 'alpha', 'ten.txt', 'small.bin', 'nine.txt', '.hidden']],
    ['modified', 'asc', ['Zeta', 'alpha', 'ten.txt', 'small.bin', 'nine.txt', '.hidden']],
    // Bytes, not texts: "10.0 KB" comes after "9.0 KB".
    ['size', 'asc', ['alpha', 'Zeta', '.hidden', 'small.bin', 'nine.txt', 'ten.txt']],
    ['size', 'desc', ['Zeta', 'alpha', 'ten.txt', 'nine.txt', 'small.bin', '.hidden']],
  ] as const)('by %s %s', (key, direction, names) => {
    expect(sortEntries(rows, { key, direction }).map((r) => r.name)).toEqual(names);
  });

  it('prefers known bytes over the text', () => {
    const a = row('a', 'file', '', '1.0 KB', 1100);
    const b = row('b', 'file', '', '1.0 KB', 1030);
    expect(sortEntries([a, b], { key: 'size', direction: 'asc' }).map((r) => r.name)).toEqual(['b', 'a']);
  });

  it('reverses the same column and starts another ascending', () => {
    expect(nextSort({ key: 'name', direction: 'asc' }, 'name')).toEqual({ key: 'name', direction: 'desc' });
    expect(nextSort({ key: 'name', direction: 'desc' }, 'size')).toEqual({ key: 'size', direction: 'asc' });
  });

  it('hides dot entries unless asked', () => {
    expect(visibleEntries(rows, false).map((r) => r.name)).not.toContain('.hidden');
    expect(visibleEntries(rows, true)).toHaveLength(rows.length);
  });

  it.each([
    ['2026-03-05T10:00:00', 'Mar 5, 2026'],
    ['not a date', 'not a date'],
  ])('shows %j as %j', (iso, text) => {
    expect(formatModified(iso)).toBe(text);
  });
});

describe('names', () => {
  it.each([
    ['a.txt', [], 'a.txt'],
    ['a.txt', ['a.txt'], 'a (copy).txt'],
    ['a.txt', ['a.txt', 'a (copy).txt'], 'a (copy 2).txt'],
    ['folder', ['folder', 'folder (copy)', 'folder (copy 2)'], 'folder (copy 3)'],
    ['.env', ['.env'], '.env (copy)'],
    ['archive.tar.gz', ['archive.tar.gz'], 'archive.tar (copy).gz'],
  ])('pasting %j beside %j gives %j', (name, taken, expected) => {
    expect(pasteName(name, new Set(taken))).toBe(expected);
  });

  it('falls back to the time once every numbered copy is taken', () => {
    const taken = new Set(['a.txt', 'a (copy).txt', ...Array.from({ length: 998 }, (_, i) => `a (copy ${i + 2}).txt`)]);
    expect(pasteName('a.txt', taken, 1234)).toBe('a-1234.txt');
    const folders = new Set(['Untitled Folder', ...Array.from({ length: 998 }, (_, i) => `Untitled Folder ${i + 2}`)]);
    expect(untitledFolderName(folders, 99)).toBe('Untitled Folder 99');
  });

  it.each([
    [[], 'Untitled Folder', 'Untitled.odt'],
    [['Untitled Folder', 'Untitled.odt', 'Untitled 2.odt'], 'Untitled Folder 2', 'Untitled 3.odt'],
  ])('new items beside %j', (taken, folder, doc) => {
    expect(untitledFolderName(new Set(taken))).toBe(folder);
    expect(untitledDocumentName('odt', new Set(taken))).toBe(doc);
  });

  it.each([
    ['Report.odt', 'Final', false, 'Final.odt'],
    ['Report.odt', 'Final.ODT', false, 'Final.ODT'],
    ['Report.xlsx', 'Q3', false, 'Q3.xlsx'],
    ['notes.txt', 'notes', false, 'notes'],
    ['notes.txt', '  ', false, null],
    ['notes.txt', 'notes.txt', false, null],
    ['Report.odt', 'Report', false, null],
    ['Photos.odt', 'Holiday', true, 'Holiday'],
  ])('renaming %j to %j (folder %s) gives %j', (old, input, folder, expected) => {
    expect(renameTarget(old, input, folder)).toBe(expected);
  });

  it.each([
    ['', 'ods', 'Untitled.ods'],
    ['Plan.odt', 'odp', 'Plan.odp'],
    ['Plan.docx', 'odt', 'Plan.docx.odt'],
    ['Plan', 'ods', 'Plan.ods'],
  ] as const)('office name %j as %s is %j', (input, ext, expected) => {
    expect(officeDocumentName(input, ext)).toBe(expected);
  });

  it.each([
    ['Quarterly report (final).docx', 'Quarterly-report-final-imported-20260304T050607Z.docx'],
    ['***.odt', 'document-imported-20260304T050607Z.odt'],
    ['Überblick_v2.ods', 'Überblick_v2-imported-20260304T050607Z.ods'],
  ])('imports %j as %j', (name, expected) => {
    expect(importedOfficeName(name, new Date(Date.UTC(2026, 2, 4, 5, 6, 7)))).toBe(expected);
  });

  it.each([
    [['Report.odt'], 'Report.zip'],
    [['a', 'b'], 'Archive-2026-03-04.zip'],
  ])('archive of %j defaults to %j', (names, expected) => {
    expect(defaultArchiveName(names, new Date(2026, 2, 4, 12))).toBe(expected);
  });

  it.each([
    ['photos', { name: 'photos.zip' }],
    ['photos.ZIP', { name: 'photos.ZIP' }],
    ['a/b', { error: 'Archive name must not contain path separators.' }],
    ['a\\b.zip', { error: 'Archive name must not contain path separators.' }],
    ['  ', null],
  ])('archive name %j', (input, expected) => {
    expect(checkArchiveName(input)).toEqual(expected);
  });
});

describe('ZIP extraction', () => {
  it.each([
    ['../evil.txt', 'Archive contains unsafe path segment: ../evil.txt'],
    ['a/../../evil.txt', 'Archive contains unsafe path segment: a/../../evil.txt'],
    ['a\\..\\evil.txt', 'Archive contains unsafe path segment: a\\..\\evil.txt'],
    ['./a.txt', 'Archive contains unsafe path segment: ./a.txt'],
    ['C:/Windows/x.dll', 'Archive entry escapes target folder: C:/Windows/x.dll'],
  ])('refuses %j', (name, message) => {
    expect(() => planEntry(name)).toThrow(message);
  });

  it.each([
    ['/abs/a.txt', ['abs', 'a.txt'], false],
    ['dir\\sub\\b.txt', ['dir', 'sub', 'b.txt'], false],
    ['a//b/', ['a', 'b'], true],
    ['..notes/x', ['..notes', 'x'], false],
  ])('places %j below the target', (name, segments, isFolder) => {
    expect(planEntry(name)).toMatchObject({ segments, isFolder });
  });

  it('lists the folders shortest first and refuses the whole archive when one name is unsafe', () => {
    const plan = planExtraction([{ name: 'a/b/c.txt', originalSize: 3 }, { name: 'd/', originalSize: 0 }, { name: 'top.txt', originalSize: 2 }]);
    expect(plan.folders).toEqual(['a', 'd', 'a/b']);
    expect(plan.files.map((f) => f.path)).toEqual(['a/b/c.txt', 'top.txt']);
    expect(plan.declaredBytes).toBe(5);
    expect(() => planExtraction([{ name: 'ok.txt', originalSize: 1 }, { name: 'x/../../y', originalSize: 1 }])).toThrow('unsafe path segment');
  });

  it.each([
    ['more than a gibibyte declared', [{ name: 'a', originalSize: 1024 ** 3 }, { name: 'b', originalSize: 1 }], 'Archive would unpack to more than 1.00 GB. Use a server-side extract.'],
    ['too many entries', Array.from({ length: ARCHIVE_ENTRY_LIMIT + 1 }, (_, i) => ({ name: `f${i}`, originalSize: 0 })), 'Archive holds more than 100,000 entries. Use a server-side extract.'],
  ])('refuses %s', (_, entries, message) => {
    expect(() => planExtraction(entries)).toThrow(message);
  });

  it('round-trips files through a real archive and reads a hostile one without inflating it', () => {
    const text = new TextEncoder().encode('hello '.repeat(1000));
    const archive = buildArchive([{ path: 'docs/a.txt', bytes: text }, { path: 'b.bin', bytes: new Uint8Array([1, 2, 3]) }]);
    const { plan, contents } = extractArchive(archive);
    expect(plan.folders).toEqual(['docs']);
    expect(new TextDecoder().decode(contents.get('docs/a.txt'))).toBe('hello '.repeat(1000));
    expect([...contents.get('b.bin')!]).toEqual([1, 2, 3]);

    const hostile = zipSync({ 'fine.txt': new Uint8Array([1]), '../escape.txt': new Uint8Array([2]) });
    expect(readArchiveDirectory(hostile).map((e) => e.name)).toEqual(['fine.txt', '../escape.txt']);
    expect(() => extractArchive(hostile)).toThrow('Archive contains unsafe path segment: ../escape.txt');
  });
});

describe('opening', () => {
  it.each([
    ['notes.TXT', {}, 'text-editor'],
    ['photo.jpeg', {}, 'image-viewer'],
    ['song.oga', {}, 'music-player'],
    ['deck.pptx', {}, 'collabora'],
    ['plan.owdoc', {}, 'letters'],
    ['Budget.owsheet', {}, 'sheets'],
    ['plan.owdoc', { owdoc: 'letters' }, 'letters'],
    ['photo.png', { png: 'paint' }, 'paint'],
    ['invite.ics', { ics: 'calendar' }, 'calendar'],
    ['notes.txt', { txt: 'no-such-app' }, 'text-editor'],
    ['README', {}, null],
  ])('%j with %j opens in %j', (name, associations, appId) => {
    expect(openTargetFor(name, associations)?.appId ?? null).toBe(appId);
  });
});

describe('selection', () => {
  const names = ['a', 'b', 'c', 'd'];
  it('selects, toggles and extends from the last clicked row', () => {
    let s = clickSelection(EMPTY_SELECTION, names, 1, { toggle: false, range: false });
    expect([...s.names]).toEqual(['b']);
    s = clickSelection(s, names, 3, { toggle: true, range: false });
    expect([...s.names].sort()).toEqual(['b', 'd']);
    s = clickSelection(s, names, 0, { toggle: false, range: true });
    expect([...s.names]).toEqual(['a', 'b', 'c', 'd']);
    s = clickSelection(s, names, 3, { toggle: true, range: false });
    expect([...s.names]).toEqual(['a', 'b', 'c']);
  });
});

describe('share recipients', () => {
  it.each<[ShareScope, string, string | null]>([
    ['user', ' alice@example.org ', 'alice'],
    ['user', 'bob', 'bob'],
    ['email', 'alice@example.org', 'alice@example.org'],
    ['group', 'staff', 'staff'],
    ['public-link', 'ignored', null],
    ['user', '   ', ''],
  ])('%s %j goes to %j', (scope, typed, shareWith) => {
    expect(shareWithOf(scope, typed)).toBe(shareWith);
  });
});
