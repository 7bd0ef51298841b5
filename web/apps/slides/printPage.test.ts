import { describe, expect, it } from 'vitest';
import { readDeck } from './deckFile';
import { buildPrintPage, escapeHtml } from './printPage';

const EVIL = '</div><script>alert("x")</script>&<img src=x onerror=alert(1)>';

/** A deck read as from a file: every outside value goes through the reader. */
function page(elements: unknown[], background: unknown = '#fff', title = 'Deck') {
  return buildPrintPage(readDeck({ slides: [{ background, elements }, { elements: [] }] }, () => true), title);
}

describe('the print page', () => {
  it('is an English UTF-8 HTML5 page whose policy allows no script and loads only inline images', () => {
    const html = page([]);
    expect(html.startsWith('<!DOCTYPE html>\n<html lang="en">')).toBe(true);
    expect(html).toContain('<meta charset="utf-8">');
    const csp = /Content-Security-Policy" content="([^"]*)"/.exec(html)?.[1];
    expect(csp).toBe("default-src 'none'; img-src data:; style-src 'unsafe-inline'; script-src 'none'");
    expect(html).toContain('@page { size: landscape; margin: 0; }');
    expect(html.match(/<section /g)).toHaveLength(2);
  });

  it('escapes every text and attribute value', () => {
    const html = page(
      [
        { type: 'text', text: `${EVIL}\nline two` },
        { type: 'shape', text: EVIL },
        { type: 'table', rows: 1, cols: 1, cells: [[EVIL]] },
        { type: 'image', src: 'data:image/png;base64,"onload="alert(1)' },
      ],
      '#fff',
      'A "quoted" <title> & more',
    );
    expect(html).not.toMatch(/<script|<img src=x|onload="/i);
    expect(html).toContain('<title>A &quot;quoted&quot; &lt;title&gt; &amp; more</title>');
    expect(html).toContain('&lt;/div&gt;&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;&amp;&lt;img src=x onerror=alert(1)&gt;<br>line two');
    expect(html).toContain('src="data:image/png;base64,&quot;onload=&quot;alert(1)"');
  });

  it('carries no outside value into a style when the reader refused it', () => {
    const html = buildPrintPage(
      readDeck({ slides: [{ background: 'red;background:url(https://x/a)', elements: [{ type: 'rect', fill: 'url(https://x/b)' }] }] }),
      'T',
    );
    expect(html).not.toContain('url(');
    expect(html).toContain('<section style="background:#ffffff">');
  });

  it('places elements in percent, rotated about their centre, with fonts in container units', () => {
    const html = page([{ type: 'text', x: 96, y: 54, w: 480, h: 270, rotation: 30, fontSize: 54, text: 'Hi', bold: true }]);
    expect(html).toContain('left:10%;top:10%;width:50%;height:50%;transform:rotate(30deg);color:#1f2937;font-size:10cqh;text-align:left;font-weight:bold');
  });

  it('writes spans only when greater than one, and the header row bold on grey', () => {
    const html = page([{ type: 'table', rows: 2, cols: 3, merges: [{ r: 0, c: 0, colSpan: 2 }], cells: [['a', 'covered-cell', 'b'], ['c', 'd', 'e']] }]);
    expect(html).toContain('<td colspan="2" style="border:1px solid #9ca3af;background:#f3f4f6;font-weight:bold">a</td><td style');
    expect(html).not.toContain('covered-cell');
    expect(html).not.toContain('rowspan');
  });

  it('draws all connectors of a slide in one layer over it, with arrowheads', () => {
    const html = page([
      { id: 'r', type: 'rect', x: 0, y: 0, w: 100, h: 100 },
      { type: 'connector', start: { kind: 'shape', ref: 'r', anchor: 'right' }, end: { x: 300, y: 50 }, arrowEnd: true },
      { type: 'connector', start: { x: 0, y: 500 }, end: { x: 900, y: 500 } },
    ]);
    expect(html.match(/<svg class="connectors" viewBox="0 0 960 540"/g)).toHaveLength(1);
    expect(html).toContain('<polyline points="100,50 300,50"');
    expect(html.match(/<polygon points="300,50 /g)).toHaveLength(1);
  });

  it('draws an unknown icon as nothing', () => {
    expect(page([{ type: 'icon', iconId: 'nope' }])).toContain('<svg viewBox="0 0 24 24"></svg>');
  });
});

describe('escaping', () => {
  it('escapes &, <, > and "', () => {
    expect(escapeHtml(`a&b<c>d"e'f`)).toBe(`a&amp;b&lt;c&gt;d&quot;e'f`);
  });
});
