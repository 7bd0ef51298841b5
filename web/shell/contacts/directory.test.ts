import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakePage } from '../testing/memoryStorage';
import { lookupDirectory, searchDirectory } from './directory';

let asked: string[];
let answer: () => Response;

beforeEach(() => {
  installFakePage().storage.setItem('orlinde-workspace-auth-token', 'tok');
  asked = [];
  vi.stubGlobal('fetch', (url: string, init: RequestInit) => {
    asked.push(`${url} ${(init.headers as Record<string, string>).authorization}`);
    return Promise.resolve(answer());
  });
});
afterEach(() => vi.unstubAllGlobals());

const people = [
  { uid: 'a', addressBookId: 'b', formattedName: 'Ann', organization: 'Acme', emails: [{ value: 'ann@x.org' }, { value: 'Ann@Home.org' }] },
  { uid: 'n', addressBookId: 'b', formattedName: 'Nobody' },
];

describe('the people directory', () => {
  it('search gives one entry per address and skips people without one; blank text asks nothing', async () => {
    answer = () => new Response(JSON.stringify(people));
    expect(await searchDirectory('  ')).toEqual([]);
    expect(asked).toEqual([]);
    const found = await searchDirectory('an n');
    expect(found.map((e) => [e.uid, e.email, e.organization])).toEqual([
      ['a', 'ann@x.org', 'Acme'],
      ['a', 'Ann@Home.org', 'Acme'],
    ]);
    expect(asked).toEqual(['/api/contacts/search?q=an%20n&limit=8 Bearer tok']);
  });

  it('lookup prefers the address asked for, then the first, then the asked one', async () => {
    answer = () => new Response(JSON.stringify(people));
    expect((await lookupDirectory('ann@home.org')).map((e) => e.email)).toEqual(['Ann@Home.org', 'ann@home.org']);
  });

  it('fails with the status and the reply, under the caller\'s words when it gives them', async () => {
    answer = () => new Response('down', { status: 502 });
    await expect(searchDirectory('ann')).rejects.toThrow('contacts lookup failed (502): down');
    await expect(searchDirectory('ann', 8, 'Lookup failed')).rejects.toThrow('Lookup failed (502): down');
  });
});
