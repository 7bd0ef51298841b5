import { describe, expect, it } from 'vitest';
import { markupDepth } from './importHtml';

describe('the nesting that markup spells before it is parsed', () => {
  it.each(
    (
      [
    ['', 0],
    ['<p>a</p><p>b</p>', 0],
    ['<blockquote><blockquote>x</blockquote></blockquote>', 2],
    ['<ul><li>a<li>b<ul><li>c</ul></ul>', 2],
    // Paragraphs and cells whose end tags are left out do not count as nesting.
    ['<p>a<p>b<p>c<table><tr><td>x<td>y</table>', 1],
    ['<div><br><img src="x"><hr/><span/>x</div>', 1],
    ['<DIV><Div>x</div></DIV>', 2],
    ['</div></div><b>x</b>', 1],
    ['<div a="1>2"><em>x</em></div>', 2],
    ['<blockquote>'.repeat(66_000), 66_000],
      ] as Array<[string, number]>
    ).map(([html, depth]) => [html.length > 80 ? `${html.slice(0, 36)}… (${html.length} characters)` : html, depth, html] as const),
  )('%j: depth %i', (_shown, depth, html) => {
    expect(markupDepth(html)).toBe(depth);
  });
});
