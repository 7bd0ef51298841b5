import { describe, expect, it } from 'vitest';
import {
  dropBanner,
  openFailure,
  extensionOf,
  isDroppable,
  lastSegment,
  parseDraft,
  parseOpenRequest,
  proposedSaveName,
  serialiseDraft,
  windowTitle,
} from './document';
import { LANGUAGE_IDS, languageLoader, languageOf, loadLanguage } from './languages';

describe('file naming', () => {
  it.each([
    ['notes', 'notes.txt'],
    ['notes.txt', 'notes.txt'],
    ['README.md', 'README.md'],
    ['archive.tar.gz', 'archive.tar.gz'],
    ['.env', '.env'],
    ['Untitled', 'Untitled.txt'],
  ])('Save As proposes %s as %s', (name, proposed) => {
    expect(proposedSaveName(name)).toBe(proposed);
  });

  it.each([
    ['/home/user/notes.txt', 'notes.txt'],
    ['C:\\Users\\me\\plan.md', 'plan.md'],
    ['/home/user/folder/', 'folder'],
    ['plain', 'plain'],
  ])('the name of %s is %s', (path, name) => {
    expect(lastSegment(path)).toBe(name);
  });

  it.each([
    ['a.TXT', 'txt'],
    ['.env', ''],
    ['Makefile', ''],
    ['name.', ''],
    ['/dir.d/file', ''],
    ['x.tar.gz', 'gz'],
  ])('the extension of %s is %j', (name, ext) => {
    expect(extensionOf(name)).toBe(ext);
  });

  it('titles the window with the name and a mark while there are unsaved changes', () => {
    expect(windowTitle('notes.md', false)).toBe('notes.md — Text Editor');
    expect(windowTitle('notes.md', true)).toBe('● notes.md — Text Editor');
  });
});

describe('drafts', () => {
  it.each([
    ['nothing stored', null, { content: '', filename: 'Untitled.txt', sourcePath: null, savedContent: '' }],
    ['plain text of an older version', 'hello\nworld', { content: 'hello\nworld', filename: 'Untitled.txt', sourcePath: null, savedContent: '' }],
    ['unreadable JSON', '{"content": ', { content: '', filename: 'Untitled.txt', sourcePath: null, savedContent: '' }],
    ['JSON that is not an object', '{}x', { content: '', filename: 'Untitled.txt', sourcePath: null, savedContent: '' }],
    ['an empty file name', '{"content":"a","filename":"","sourcePath":null,"savedContent":"a"}', { content: 'a', filename: 'Untitled.txt', sourcePath: null, savedContent: 'a' }],
    ['wrong types', '{"content":5,"filename":7,"sourcePath":3,"savedContent":null}', { content: '', filename: 'Untitled.txt', sourcePath: null, savedContent: '' }],
    [
      'a full draft',
      '{"content":"b","filename":"x.md","sourcePath":"/home/u/x.md","savedContent":"a"}',
      { content: 'b', filename: 'x.md', sourcePath: '/home/u/x.md', savedContent: 'a' },
    ],
  ])('%s', (_what, raw, doc) => {
    expect(parseDraft(raw)).toEqual(doc);
  });

  it('reads back what it writes', () => {
    const doc = { content: 'é\n{', filename: 'a.json', sourcePath: '/a.json', savedContent: '' };
    expect(parseDraft(serialiseDraft(doc))).toEqual(doc);
  });
});

describe('open requests', () => {
  it.each([
    [{ path: '/a/b.md', filename: 'b.md', source: 'local' }, { path: '/a/b.md', filename: 'b.md', source: 'local' }],
    [{ path: '/a/b.md', filename: 'b.md', source: 'elsewhere' }, { path: '/a/b.md', filename: 'b.md', source: 'workspace' }],
    [{ path: '/n.txt', filename: 'n.txt', content: 'hi' }, { path: '/n.txt', filename: 'n.txt', source: 'workspace', content: 'hi' }],
    [{ filename: 'x' }, null],
    ['text', null],
    [null, null],
  ])('%j', (value, request) => {
    expect(parseOpenRequest(value)).toEqual(request);
  });
});

describe('dropping files', () => {
  it.each([
    ['/home/u/a.txt', true],
    ['/home/u/b.MD', true],
    ['/home/u/c.csv', true],
    ['/home/u/script.py', false],
    ['/home/u/archive', false],
  ])('%s may be dropped: %s', (path, ok) => {
    expect(isDroppable(path)).toBe(ok);
  });

  it('names one file, or counts several', () => {
    expect(dropBanner(['/x/notes.md'])).toBe('Drop to open notes.md');
    expect(dropBanner(['/x/a.txt', '/x/b.txt'])).toBe('Drop to open 2 text documents');
  });
});

describe('languages', () => {
  it.each([
    ['README.md', 'markdown'],
    ['notes.markdown', 'markdown'],
    ['data.json', 'json'],
    ['a.js', 'javascript'],
    ['a.mjs', 'javascript'],
    ['a.cjs', 'javascript'],
    ['view.jsx', 'javascript'],
    ['main.ts', 'typescript'],
    ['App.TSX', 'typescript'],
    ['tool.py', 'python'],
    ['index.html', 'html'],
    ['old.htm', 'html'],
    ['site.css', 'css'],
    ['ci.yaml', 'yaml'],
    ['ci.yml', 'yaml'],
    ['lib.rs', 'rust'],
    ['q.sql', 'sql'],
    ['main.go', 'go'],
    ['feed.xml', 'xml'],
    ['logo.svg', 'xml'],
    ['run.sh', 'shell'],
    ['run.bash', 'shell'],
    ['.zshrc.zsh', 'shell'],
    ['.env', null],
    ['notes.txt', null],
    ['config.toml', null],
    ['style.scss', null],
    ['Makefile', null],
  ])('%s is %s', (name, language) => {
    expect(languageOf(name)).toBe(language);
  });

  // Twelve packages are compiled on first import: slow on a busy machine.
  it('loads every language', { timeout: 60_000 }, async () => {
    for (const id of LANGUAGE_IDS) expect(await loadLanguage(id), id).not.toBeNull();
  });

  it('keeps plain text and tries again later when a language cannot be loaded', async () => {
    const errors: unknown[][] = [];
    const original = console.error;
    console.error = (...args: unknown[]) => errors.push(args);
    let calls = 0;
    const load = languageLoader({ go: () => (calls++ === 0 ? Promise.reject(new Error('offline')) : Promise.resolve([])) } as never);
    try {
      expect(await load('go')).toBeNull();
      expect(errors[0]?.slice(0, 2)).toEqual(['[code-editor] failed to load language', 'go']);
      expect(await load('go')).toEqual([]);
      expect(await load('go')).toEqual([]);
      expect(calls).toBe(2);
    } finally {
      console.error = original;
    }
  });
});

describe('open failures', () => {
  it.each([
    ['notes.md', '', 'Failed to open notes.md.'],
    ['', '', 'Failed to open the file.'],
    ['secret.txt', 'Permission denied (os error 13)', 'Failed to open secret.txt: you do not have permission to read it.'],
    ['gone.md', 'No such file or directory (os error 2)', 'Failed to open gone.md: it does not exist (it may have been moved or deleted).'],
    ['logs', 'Is a directory (os error 21)', 'Failed to open logs: it is a folder.'],
    ['photo.txt', 'stream did not contain valid UTF-8', 'Failed to open photo.txt: it is not a text document (its content is not UTF-8 text).'],
    ['a.json', 'JSON Parse error: Unterminated string', 'Failed to open a.json: the answer from the workspace server could not be read.'],
    ['big.log', 'it is larger than 64 MiB', 'Failed to open big.log: it is larger than 64 MiB.'],
    ['x.txt', 'Input/output error (os error 5)', 'Failed to open x.txt: input/output error.'],
  ])('%j failing with %j says %j', (name, error, expected) => {
    expect(openFailure(name, error)).toBe(expected);
  });
});
