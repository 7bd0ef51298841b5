import { describe, expect, it } from 'vitest';
import { buildPrintHtml, printTitle } from './sheetPrint';
import type { Sheet } from './workbook';

describe('buildPrintHtml', () => {
  const sheet: Sheet = {
    id: 's', name: 'S', rows: 10, cols: 10,
    cells: {
      B2: { raw: '<script>alert(1)</script>', bold: true, bg: 'red;x:url(y)', color: '#ff0000' },
      C3: { raw: '"q" & \'a\'', borders: { top: true } },
    },
    merges: ['B3:B4'],
    objects: [
      { id: 'i', type: 'image', x: 1, y: 2, w: 3, h: 4, src: 'data:image/png;base64,AA" onerror="x' },
      { id: 't', type: 'text', x: 0, y: 0, w: 10, h: 10, text: '</div><b>', fontSize: 12, align: 'left', color: '#000000' },
      { id: 'c', type: 'chart', x: 0, y: 0, w: 100, h: 80, chartType: 'bar', range: 'B2:C3', hasHeader: false, title: '<i>' },
    ],
  };
  const html = buildPrintHtml(sheet, (r, c) => sheet.cells[String.fromCharCode(65 + c) + (r + 1)]?.raw ?? '', '<Title>');
  it('escapes every text and attribute and allows no script', () => {
    expect(html).toContain('Content-Security-Policy');
    expect(html).toContain("script-src 'none'");
    expect(html).not.toMatch(/<script|<b>|<i>|onerror="/);
    expect(html).toContain('&lt;script&gt;alert(1)&lt;/script&gt;');
    expect(html).toContain('<title>&lt;Title&gt;</title>');
    expect(html).toContain('&quot;q&quot; &amp; &#39;a&#39;');
  });
  it('spans merges, skips covered cells and keeps only valid colours', () => {
    expect(html).toContain('rowspan="2"');
    expect((html.match(/<tr>/g) ?? []).length).toBe(3);
    expect(html).not.toContain('background:red');
    expect(html).toContain('color:#ff0000');
    expect(html).toContain('border-top:1.5px solid #374151');
  });
});

describe('printTitle', () => {
  it.each([
    ['Budget.owsheet', 'Budget'],
    ['data.csv', 'data'],
    ['x.json', 'x'],
    ['.owsheet', 'Sheet'],
    ['notes.txt', 'notes.txt'],
  ])('%s → %s', (name, title) => expect(printTitle(name)).toBe(title));
});
