// The untrusted-HTML renderer in Chromium: the sanitiser's hostile-input
// table (it needs the browser's own parser), and the frame: no script runs,
// nothing remote loads before the user allows it, and a clicked link leaves
// through the app instead of navigating the page or the frame.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { serveFixture } from './buildFixture';
import { openDesktop, startHarness, type Desktop, type Harness } from './harness';
import type { StaticServer } from './staticServer';
import { startTestServer, type TestServer } from './testServer';

let h: Harness;
let fixture: StaticServer;
let remote: TestServer;
beforeAll(async () => {
  h = await startHarness();
  fixture = await serveFixture('untrusted-html');
  h.server = fixture;
  remote = await startTestServer();
  for (const path of ['/pixel.png', '/bg.png', '/poster.png', '/set.png', '/page']) {
    remote.on('GET', path, { body: 'x', headers: { 'content-type': 'image/png' } });
  }
});
afterAll(async () => {
  await h?.browser.close();
  await fixture?.close();
  await remote?.close();
});

const open = () => openDesktop(h, { readySelector: '#root', browser: true });

const fx = (page: Page, body: string, arg?: unknown) =>
  page.evaluate(`((arg) => { const f = window.fixture; ${body} })(${JSON.stringify(arg ?? null)})`) as Promise<unknown>;

interface Sanitized {
  html: string;
  remoteResources: number;
}

const sanitize = (page: Page, html: string) => fx(page, 'return f.sanitize(arg);', html) as Promise<Sanitized>;

async function showDocument(d: Desktop, html: string, extra: Record<string, unknown> = {}) {
  await fx(d.page, 'f.setProps(arg);', { html, ...extra });
  const frame = d.page.frameLocator('[data-testid=untrusted-frame]');
  await frame.locator('body').waitFor();
  return frame;
}

const quiet = (page: Page) => page.evaluate(() => new Promise((r) => setTimeout(r, 300)));

describe('sanitiser: hostile input', () => {
  let d: Desktop;
  beforeAll(async () => {
    d = await open();
  });
  afterAll(async () => {
    await d?.close();
  });

  // [what, input, must not appear (case-insensitive), must appear, remote resources]
  const CASES: Array<[string, string, string[], string[], number]> = [
    ['script element', '<p>a</p><script>alert(1)</script>', ['<script', 'alert'], ['<p>a</p>'], 0],
    ['event attribute on an image', '<img src="x" onerror="alert(1)">', ['onerror', 'src='], ['<img'], 0],
    ['event attributes on text', '<p onclick="a()" onmouseover="b()">t</p>', ['onclick', 'onmouseover'], ['<p>t</p>'], 0],
    ['ontoggle on details', '<details open ontoggle="alert(1)"><summary>s</summary></details>', ['ontoggle'], ['<details'], 0],
    ['javascript: link', '<a href="javascript:alert(1)">x</a>', ['href', 'javascript'], ['<a>x</a>'], 0],
    ['mixed-case javascript: link', '<a href="JaVaScRiPt:alert(1)">x</a>', ['href', 'javascript'], [], 0],
    ['entity-encoded javascript: link', '<a href="&#x6A;avascript&colon;alert(1)">x</a>', ['href'], [], 0],
    ['javascript: link split by a tab', '<a href="java&#9;script:alert(1)">x</a>', ['href'], [], 0],
    ['data: link', '<a href="data:text/html,&lt;script&gt;alert(1)&lt;/script&gt;">x</a>', ['href', 'data:'], [], 0],
    ['vbscript: link', '<a href="vbscript:msgbox(1)">x</a>', ['href'], [], 0],
    ['file: link', '<a href="file:///etc/passwd">x</a>', ['href', 'file:'], [], 0],
    ['tel: link', '<a href="tel:+1234">x</a>', ['href'], [], 0],
    ['relative link into the desktop', '<a href="/api/files/x">x</a>', ['href'], [], 0],
    ['protocol-relative link', '<a href="//evil.example/">x</a>', ['href'], [], 0],
    ['web link', '<a href="https://example.com/a">x</a>', [], ['href="https://example.com/a"'], 0],
    ['mail link', '<a href="mailto:a@example.com">x</a>', [], ['href="mailto:a@example.com"'], 0],
    ['fragment link', '<a href="#part">x</a>', ['target'], ['href="#part"'], 0],
    ['link target', '<a href="https://example.com/" target="_top">x</a>', ['_top'], ['href=', 'target="_blank"', 'rel="noopener noreferrer"'], 0],
    ['style element', '<style>body{display:none}</style><p>t</p>', ['<style', 'display'], ['<p>t</p>'], 0],
    ['form and input', '<form action="https://evil.example/"><input name="p"><button>go</button></form>', ['<form', '<input', 'action'], [], 0],
    ['iframe', '<iframe src="https://evil.example/" srcdoc="&lt;script&gt;alert(1)&lt;/script&gt;"></iframe>', ['<iframe', 'srcdoc'], [], 0],
    ['object and embed', '<object data="https://evil.example/x.swf"></object><embed src="https://evil.example/x.swf">', ['<object', '<embed'], [], 0],
    ['meta refresh', '<meta http-equiv="refresh" content="0;url=https://evil.example/">', ['<meta', 'refresh'], [], 0],
    ['base element', '<base href="https://evil.example/"><a href="https://ok.example/">x</a>', ['<base', 'evil'], [], 0],
    ['style sheet link', '<link rel="stylesheet" href="https://evil.example/x.css">', ['<link', 'evil'], [], 0],
    ['svg with script', '<svg><script>alert(1)</script><circle onload="alert(1)"></circle></svg>', ['<svg', 'alert'], [], 0],
    ['math with a javascript: link', '<math><mi xlink:href="javascript:alert(1)">x</mi></math>', ['<math', 'javascript'], [], 0],
    ['noscript mutation', '<noscript><p title="</noscript><img src=x onerror=alert(1)>"></p></noscript>', ['onerror'], [], 0],
    ['template content', '<template><script>alert(1)</script></template>', ['alert'], [], 0],
    ['remote image', '<img src="https://t.example/p.png">', [], ['src="https://t.example/p.png"'], 1],
    ['remote srcset', '<img srcset="https://t.example/1.png 1x, https://t.example/2.png 2x">', [], ['srcset='], 2],
    ['relative srcset', '<img srcset="/a.png 1x">', ['srcset'], [], 0],
    ['remote background in a style attribute', '<div style="background:url(https://t.example/b.png)">x</div>', [], ['style='], 1],
    ['remote table background', '<table background="https://t.example/b.png"><tr><td>x</td></tr></table>', [], ['background='], 1],
    ['remote video and poster', '<video src="https://t.example/v.mp4" poster="https://t.example/p.png"></video>', [], ['poster='], 2],
    ['inline picture', '<img src="data:image/png;base64,iVBORw0KGgo=">', [], ['src="data:image/png'], 0],
    ['data: table background', '<table background="data:image/png;base64,AA=="><tr><td>x</td></tr></table>', ['background'], [], 0],
    ['data attributes', '<p data-x="1" aria-label="l">t</p>', ['data-x'], ['aria-label'], 0],
  ];

  it.each(CASES)('%s', async (_what, input, absent, present, remoteResources) => {
    const out = await sanitize(d.page, input);
    for (const text of absent) expect(out.html.toLowerCase()).not.toContain(text.toLowerCase());
    for (const text of present) expect(out.html).toContain(text);
    expect(out.remoteResources).toBe(remoteResources);
  });
});

describe('the frame', () => {
  it('runs no script of the document, whether or not the sanitiser saw it', async () => {
    const d = await open();
    const url = d.page.url();
    const frame = await showDocument(
      d,
      '<script>top.__pwned = "script"</script>' +
        '<img src="x" onerror="top.__pwned = \'onerror\'">' +
        '<svg onload="top.__pwned = \'svg\'"></svg>' +
        '<details open ontoggle="top.__pwned = \'toggle\'"><summary>s</summary></details>' +
        '<iframe srcdoc="<script>top.__pwned = 1</script>"></iframe>' +
        '<meta http-equiv="refresh" content="0;url=javascript:top.__pwned=1">' +
        '<a id="js" href="javascript:top.__pwned = \'link\'">run</a><p id="text">still here</p>',
    );
    await frame.locator('#js').click();
    await fx(d.page, 'return f.rawFrame(arg);', '<script>top.__pwned = "raw"</script><img src="x" onerror="top.__pwned = \'raw onerror\'">');
    await quiet(d.page);
    expect(await d.page.evaluate(() => (window as unknown as { __pwned?: unknown }).__pwned)).toBeUndefined();
    expect(await frame.locator('#text').textContent()).toBe('still here');
    expect(d.page.url()).toBe(url);
    await d.close();
  });

  it('loads nothing remote until the user allows it, and forgets the permission for the next document', async () => {
    const d = await open();
    remote.requests.length = 0;
    const html =
      `<p id="t">Hello</p><img src="${remote.origin}/pixel.png">` +
      `<div style="background:url(${remote.origin}/bg.png);width:10px;height:10px"></div>` +
      `<img srcset="${remote.origin}/set.png 1x">`;
    await showDocument(d, html);
    await quiet(d.page);
    expect(remote.requests.map((r) => r.path)).toEqual([]);
    const banner = d.page.getByTestId('remote-content-banner');
    expect(await banner.textContent()).toContain('Remote content in this document is blocked.');

    await banner.getByRole('button', { name: 'Load remote content' }).click();
    await expect.poll(() => remote.requests.map((r) => r.path).sort()).toEqual(['/bg.png', '/pixel.png', '/set.png']);
    expect(await banner.count()).toBe(0);
    // Images leave without the desktop's address (Chromium still sends it for
    // inline-style backgrounds; the shell's own scheme is never sent).
    expect(remote.requests.filter((r) => r.path !== '/bg.png').map((r) => r.headers.referer)).toEqual([undefined, undefined]);

    remote.requests.length = 0;
    await showDocument(d, html.replace('Hello', 'Next'));
    await quiet(d.page);
    expect(remote.requests).toEqual([]);
    expect(await d.page.getByTestId('remote-content-banner').count()).toBe(1);

    await fx(d.page, 'f.setProps({ allowRemote: true });');
    await expect.poll(() => remote.requests.length).toBeGreaterThan(0);
    await d.close();
  });

  it('hands clicked links to the app and never follows them in the page or the frame', async () => {
    const d = await open();
    const url = d.page.url();
    const frame = await showDocument(
      d,
      '<a id="web" href="https://example.com/page">web</a> <a id="mail" href="mailto:a@example.com">mail</a> ' +
        `<a id="top" href="${remote.origin}/page" target="_top">top</a> <a id="relative" href="/index.html">relative</a> ` +
        '<a id="frag" href="#bottom"><span id="inner">frag</span></a><p id="bottom" style="margin-top:3000px">bottom</p>',
    );
    await frame.locator('#web').click();
    await frame.locator('#mail').click();
    await frame.locator('#top').click();
    await frame.locator('#relative').click();
    await frame.locator('#web').click({ button: 'middle' });
    await frame.locator('#inner').click();
    await quiet(d.page);
    expect(await fx(d.page, 'return f.opened;')).toEqual([
      'https://example.com/page',
      'mailto:a@example.com',
      `${remote.origin}/page`,
      'https://example.com/page',
    ]);
    expect(d.page.url()).toBe(url);
    const inner = d.page.frames().find((f) => f !== d.page.mainFrame());
    expect(inner?.url()).toBe('about:srcdoc');
    expect(await inner?.evaluate(() => window.scrollY)).toBeGreaterThan(1000);
    expect(remote.requests.filter((r) => r.path === '/page')).toEqual([]);
    await d.close();
  });

  it('opens links with the system by default', async () => {
    const d = await openDesktop(h, { readySelector: '#root', results: { native_open_external_url: { value: null } } });
    await fx(d.page, 'f.setProps({ captureLinks: false });');
    const frame = await showDocument(d, '<a id="web" href="https://example.com/news">news</a> <a id="mail" href="mailto:a@example.com">mail</a>');
    await frame.locator('#web').click();
    await frame.locator('#mail').click();
    await expect.poll(() => d.callsOf('native_open_external_url')).toEqual([{ url: 'https://example.com/news' }, { url: 'mailto:a@example.com' }]);
    await d.close();
  });
});
