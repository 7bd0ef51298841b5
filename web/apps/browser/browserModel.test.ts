import { describe, expect, it } from 'vitest';
import {
  browserReducer,
  currentUrl,
  HOME_URL,
  INITIAL_STATE,
  NOT_AN_ADDRESS,
  ONLY_WEB_ADDRESSES,
  normalizeAddress,
  pageKind,
  proxyUrl,
  readBookmarks,
  toggleBookmark,
  type BrowserAction,
} from './browserModel';

describe('address normalisation', () => {
  it.each([
    ['example.org', 'https://example.org'],
    ['  example.org/a?b=1#c ', 'https://example.org/a?b=1#c'],
    ['localhost:8080/x', 'https://localhost:8080/x'],
    ['127.0.0.1:3000', 'https://127.0.0.1:3000'],
    ['http://127.0.0.1:9/page', 'http://127.0.0.1:9/page'],
    ['HTTPS://Example.org/', 'https://Example.org/'],
    ['/api/files/readme', '/api/files/readme'],
    ['//example.org/x', 'https://example.org/x'],
    [HOME_URL, HOME_URL],
  ])('%j opens %j', (typed, url) => {
    expect(normalizeAddress(typed)).toEqual({ url });
  });

  it.each([
    ['javascript:alert(1)', ONLY_WEB_ADDRESSES],
    ['JavaScript:alert(1)', ONLY_WEB_ADDRESSES],
    ['data:text/html,<script>1</script>', ONLY_WEB_ADDRESSES],
    ['file:///etc/passwd', ONLY_WEB_ADDRESSES],
    ['ftp://example.org/', ONLY_WEB_ADDRESSES],
    ['orlinde://localhost/index.html', ONLY_WEB_ADDRESSES],
    ['mailto:a@example.org', ONLY_WEB_ADDRESSES],
    ['', NOT_AN_ADDRESS],
    ['   ', NOT_AN_ADDRESS],
    ['http://', NOT_AN_ADDRESS],
    ['a b', NOT_AN_ADDRESS],
  ])('%j is refused', (typed, error) => {
    expect(normalizeAddress(typed)).toEqual({ error });
  });

  it.each([
    [HOME_URL, 'home'],
    ['https://example.org/', 'web'],
    ['http://127.0.0.1/', 'web'],
    ['/api/x', 'server'],
    ['//example.org', 'none'],
    ['orlinde://other', 'none'],
  ])('%j is a %s page', (url, kind) => {
    expect(pageKind(url)).toBe(kind);
  });

  it('proxies web pages through the workspace server with the address encoded', () => {
    expect(proxyUrl('https://example.org/a?b=1&c=2#d')).toBe('/api/proxy?url=https%3A%2F%2Fexample.org%2Fa%3Fb%3D1%26c%3D2%23d');
  });
});

describe('history', () => {
  const run = (actions: BrowserAction[]) => actions.reduce(browserReducer, INITIAL_STATE);

  it('starts at home, goes back and forward, and drops what lay ahead on a new visit', () => {
    const a = { type: 'navigate', url: 'https://a.example/' } as const;
    const b = { type: 'navigate', url: 'https://b.example/' } as const;
    const c = { type: 'navigate', url: 'https://c.example/' } as const;
    expect(currentUrl(INITIAL_STATE)).toBe(HOME_URL);
    let s = run([a, b, { type: 'back' }]);
    expect([currentUrl(s), s.address]).toEqual(['https://a.example/', 'https://a.example/']);
    s = browserReducer(s, { type: 'forward' });
    expect(currentUrl(s)).toBe('https://b.example/');
    s = run([a, b, { type: 'back' }, c]);
    expect(s.history).toEqual([HOME_URL, 'https://a.example/', 'https://c.example/']);
    expect(browserReducer(s, { type: 'forward' })).toBe(s);
    expect(run([{ type: 'back' }])).toBe(INITIAL_STATE);
  });

  it('lets typing change only the address and reload only the counter', () => {
    const s = run([{ type: 'address', text: 'exa' }, { type: 'reload' }, { type: 'reload' }]);
    expect(s).toEqual({ ...INITIAL_STATE, address: 'exa', reload: 2 });
  });
});

describe('bookmarks', () => {
  it.each([
    [null, []],
    ['', []],
    ['not json', []],
    ['{"url":"https://a/","title":"a"}', []],
    [
      JSON.stringify([
        { url: 'https://a.example/', title: 'a.example' },
        { url: 'https://b.example/' },
        { title: 'no url' },
        { url: 5, title: 'x' },
        null,
        'https://c.example/',
        { url: 'javascript:alert(1)', title: 'kept, refused when opened' },
      ]),
      [
        { url: 'https://a.example/', title: 'a.example' },
        { url: 'javascript:alert(1)', title: 'kept, refused when opened' },
      ],
    ],
  ])('reads %j', (raw, list) => {
    expect(readBookmarks(raw)).toEqual(list);
  });

  it('adds a page under its host name and removes it again', () => {
    const one = toggleBookmark([], 'https://www.example.org:8443/a');
    expect(one).toEqual([{ url: 'https://www.example.org:8443/a', title: 'www.example.org' }]);
    expect(toggleBookmark(one, 'https://www.example.org:8443/a')).toEqual([]);
  });

  it('opens a bookmark only when it is a web address', () => {
    expect(normalizeAddress(readBookmarks(JSON.stringify([{ url: 'javascript:alert(1)', title: 'x' }]))[0]!.url)).toEqual({ error: ONLY_WEB_ADDRESSES });
  });
});
