// The URL and policy rules of the untrusted-HTML renderer. The sanitiser
// itself needs a real HTML parser and is tested in Chromium
// (e2e/untrustedHtml.e2e.ts) with the hostile-input table.
import { describe, expect, it } from 'vitest';
import { framePolicy, frameDocument, linkTarget, mediaSource, sanitizeUntrustedHtml, srcsetUrls, styleRefersToRemote } from './untrustedHtml';

describe('links', () => {
  it.each([
    ['https://example.com/a?b#c', { kind: 'open', url: 'https://example.com/a?b#c' }],
    ['  http://example.com  ', { kind: 'open', url: 'http://example.com/' }],
    ['mailto:someone@example.com', { kind: 'open', url: 'mailto:someone@example.com' }],
    ['MAILTO:x@y.z', { kind: 'open', url: 'mailto:x@y.z' }],
    ['#section-2', { kind: 'fragment', id: 'section-2' }],
    ['#gr%C3%BC%C3%9Fe', { kind: 'fragment', id: 'grüße' }],
    ['javascript:alert(1)', null],
    ['JavaScript:alert(1)', null],
    ['data:text/html,<script>alert(1)</script>', null],
    ['vbscript:msgbox', null],
    ['file:///etc/passwd', null],
    ['tel:+123', null],
    ['ftp://example.com/', null],
    ['orlinde://localhost/index.html', null],
    ['/api/files/delete', null],
    ['//evil.example/', null],
    ['relative/page.html', null],
    ['', null],
  ])('%s', (href, expected) => {
    expect(linkTarget(href)).toEqual(expected);
  });
});

describe('image and media sources', () => {
  it.each<[string, boolean, 'remote' | 'data' | null]>([
    ['https://tracker.example/p.png', false, 'remote'],
    ['http://tracker.example/p.png', false, 'remote'],
    ['data:image/png;base64,AAAA', true, 'data'],
    ['data:image/png;base64,AAAA', false, null],
    ['/avatar.png', true, null],
    ['//cdn.example/x.png', true, null],
    ['javascript:alert(1)', true, null],
    ['blob:https://example.com/1', true, null],
    ['cid:part1@mail', true, null],
  ])('%s (data %s) is %s', (value, dataAllowed, kind) => {
    expect(mediaSource(value, dataAllowed)).toBe(kind);
  });

  it('reads the URLs of a srcset, commas inside URLs included', () => {
    expect(srcsetUrls('https://a.example/1.png 1x, https://a.example/2,3.png 2x')).toEqual([
      'https://a.example/1.png',
      'https://a.example/2,3.png',
    ]);
    expect(srcsetUrls('  ')).toEqual([]);
  });

  it.each([
    ['background:url(https://t.example/x.png)', true],
    ["background-image: url( 'http://t.example/x.png' )", true],
    ['background:url(//t.example/x.png)', true],
    ['background-image:image-set("https://t.example/x.png" 1x)', true],
    ['background:url(data:image/png;base64,AAAA)', false],
    ['color:red', false],
  ])('inline style %s refers to remote: %s', (style, remote) => {
    expect(styleRefersToRemote(style)).toBe(remote);
  });
});

describe('the frame document', () => {
  it('blocks remote images and media until allowed, and scripts, frames and forms always', () => {
    const blocked = framePolicy(false);
    expect(blocked).toContain("default-src 'none'");
    expect(blocked).toContain("script-src 'none'");
    expect(blocked).toContain('img-src data:;');
    expect(blocked).toContain("media-src 'none'");
    expect(blocked).not.toContain('http');
    const allowed = framePolicy(true);
    expect(allowed).toContain('img-src data: http: https:');
    expect(allowed).toContain('media-src http: https:');
    expect(allowed).toContain("script-src 'none'");
    expect(allowed).toContain("form-action 'none'");
  });

  it('puts the policy before any content and keeps the app style sheet inside its element', () => {
    const doc = frameDocument('<p>hi</p>', { allowRemote: false, css: 'p{color:red}</style><script>alert(1)</script>' });
    expect(doc.indexOf('Content-Security-Policy')).toBeLessThan(doc.indexOf('<style>'));
    expect(doc).not.toContain('</style><script>');
    expect(doc.endsWith('<body><p>hi</p></body></html>')).toBe(true);
  });

  it('refuses to pass markup through where nothing can sanitise it', () => {
    expect(() => sanitizeUntrustedHtml('<script>alert(1)</script>')).toThrow();
  });
});
