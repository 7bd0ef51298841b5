import { afterEach, describe, expect, it, vi } from 'vitest';
import { resolveShellMode } from '../bridge';
import { useSession } from '../session/sessionUser';
import { installFakePage } from '../testing/memoryStorage';
import { fileNameOf, readDocumentText, writeDocumentBytes, writeDocumentText } from './documentFiles';
import { openFailureMessage } from './openFailure';

describe('file name of a path', () => {
  it.each([
    ['/home/u/Docs/Plan.owsheet', 'Plan.owsheet'],
    ['C:\\Docs\\a.owdoc', 'a.owdoc'],
    ['/home/u/Docs/', 'Docs'],
    ['/', '/'],
    ['', ''],
    ['plain.csv', 'plain.csv'],
  ])('%j is %j', (path, name) => {
    expect(fileNameOf(path)).toBe(name);
  });
});

describe('a failed open in words', () => {
  it.each([
    ['Failed to read file /home/user/a.owsheet: Permission denied (os error 13)', 'Could not open “a.owsheet”: you do not have permission to read it.'],
    ['Failed to read file /home/user/a.owsheet: No such file or directory (os error 2)', 'Could not open “a.owsheet”: the file no longer exists.'],
    ['Failed to read file /home/user/a.owsheet: Is a directory (os error 21)', 'Could not open “a.owsheet”: it is a folder, not a file.'],
    // An unlisted cause keeps the system's words, without the path and the number.
    ['Failed to read file /home/user/a.owsheet: Input/output error (os error 5)', 'Could not open “a.owsheet”: input/output error.'],
    ['Failed to read file /home/user/a.owsheet: stream did not contain valid UTF-8', 'Could not open “a.owsheet”: it is not a text file.'],
    ['Not a file: /home/user/a.owsheet', 'Could not open “a.owsheet”: it is a folder, not a file.'],
    // Messages already written for people pass unchanged.
    ['Not authenticated.', 'Not authenticated.'],
  ])('%j', (cause, shown) => {
    expect(openFailureMessage('a.owsheet', new Error(cause), 'Failed to open the file.')).toBe(shown);
  });

  it('falls back when the failure says nothing', () => {
    expect(openFailureMessage('a.owsheet', new Error(''), 'Failed to open the file.')).toBe('Failed to open the file.');
    expect(openFailureMessage('a.owsheet', undefined, 'Failed to open the file.')).toBe('Failed to open the file.');
  });
});

type Mode = 'local' | 'server' | 'browser';

/** A page in the given mode: the shell's commands and the server's answers are recorded. */
async function page(mode: Mode, answers: { file?: unknown; status?: number } = {}) {
  const calls: Array<{ command: string; args: unknown }> = [];
  const requests: Array<{ url: string; method: string; body: unknown; auth: string | null }> = [];
  const bridge = {
    invoke: async (command: string, args: unknown) => {
      calls.push({ command, args });
      if (command === 'native_get_runtime_context') return { shellMode: mode === 'local' ? 'local' : 'server' };
      if (command === 'native_read_text_file') return 'local text';
      return null;
    },
    listen: async () => () => undefined,
    convertFileSrc: (p: string) => p,
  };
  installFakePage(mode === 'browser' ? {} : { __ORLINDE__: bridge });
  useSession.setState({ token: 'tok' });
  vi.stubGlobal('fetch', async (url: string, init: RequestInit = {}) => {
    const headers = new Headers(init.headers);
    requests.push({ url, method: init.method ?? 'GET', body: init.body ? JSON.parse(String(init.body)) : null, auth: headers.get('authorization') });
    const body = init.method === 'POST' ? { path: 'saved' } : answers.file;
    return new Response(JSON.stringify(body ?? {}), { status: answers.status ?? 200 });
  });
  await resolveShellMode();
  return { calls: () => calls.filter((c) => c.command !== 'native_get_runtime_context'), requests };
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('document files by mode', () => {
  it('reads and writes through the shell in local mode, within the app grant', async () => {
    const p = await page('local');
    expect(await readDocumentText('/w/a.owsheet', 'sheets')).toBe('local text');
    await writeDocumentText('/w/a.owsheet', 'text', 'sheets');
    await writeDocumentBytes('/w/a.pdf', new Uint8Array([1, 2, 255]), 'letters');
    expect(p.calls()).toEqual([
      { command: 'native_read_text_file', args: { path: '/w/a.owsheet' } },
      { command: 'native_write_file', args: { path: '/w/a.owsheet', content: 'text' } },
      { command: 'native_write_binary_file', args: { path: '/w/a.pdf', bytes: [1, 2, 255] } },
    ]);
    expect(p.requests).toEqual([]);
    await expect(readDocumentText('/w/a.owsheet', 'calendar')).rejects.toThrow('Permission denied: "calendar" lacks capability "fs.read"');
  });

  it('reads and writes through the workspace server in a browser', async () => {
    const p = await page('browser', { file: { kind: 'file', content: 'server text' } });
    expect(await readDocumentText('/home/user/a b.owsheet', 'sheets')).toBe('server text');
    await writeDocumentText('/home/user/a.owsheet', 'text', 'sheets');
    await writeDocumentBytes('/home/user/a.pdf', new Uint8Array([104, 105]), 'letters');
    expect(p.requests.map((r) => [r.method, r.url.replace(/^https?:\/\/[^/]+/, ''), r.body, r.auth])).toEqual([
      ['GET', '/api/files/%2Fhome%2Fuser%2Fa%20b.owsheet', null, 'Bearer tok'],
      ['POST', '/api/files/text/save', { path: '/home/user/a.owsheet', content: 'text', appId: 'sheets' }, 'Bearer tok'],
      ['POST', '/api/files/binary/save', { path: '/home/user/a.pdf', contentBase64: 'aGk=', appId: 'letters' }, 'Bearer tok'],
    ]);
  });

  it.each([
    ['a folder', { kind: 'folder', entries: [] }],
    ['no kind at all', { content: 'x' }],
  ])('refuses to read %s', async (_what, file) => {
    await page('browser', { file });
    await expect(readDocumentText('/home/user/x', 'sheets')).rejects.toThrow('Not a file: /home/user/x');
  });

  it('passes a server failure on with its text', async () => {
    await page('browser', { status: 500 });
    await expect(writeDocumentText('/home/user/x', 'y', 'sheets')).rejects.toThrow(/^save failed \(500\)/);
  });

  it('writes text through the app file access in server mode, and bytes through the server', async () => {
    const p = await page('server');
    await writeDocumentBytes('/home/user/a.pdf', new Uint8Array([1]), 'letters');
    expect(p.calls()).toEqual([]);
    expect(p.requests.map((r) => r.url.replace(/^https?:\/\/[^/]+/, ''))).toEqual(['/api/files/binary/save']);
  });
});
