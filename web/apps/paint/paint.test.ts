import { describe, expect, it } from 'vitest';
import { embeddedImageOfSvg, floodFill, HISTORY_LIMIT, parseHexColour, pushSnapshot, saveFormatOf, wrapPngInSvg } from './paintModel';

/** A picture from rows of letters: each letter one RGBA colour. */
const COLOURS: Record<string, number[]> = {
  w: [255, 255, 255, 255], k: [0, 0, 0, 255], t: [0, 0, 0, 0], h: [255, 255, 255, 254], r: [255, 0, 0, 255],
};
function picture(rows: string[]): { data: Uint8ClampedArray; width: number; height: number } {
  const width = rows[0]!.length, height = rows.length;
  const data = new Uint8ClampedArray(width * height * 4);
  rows.forEach((row, y) => [...row].forEach((c, x) => data.set(COLOURS[c]!, (y * width + x) * 4)));
  return { data, width, height };
}
function letters(p: { data: Uint8ClampedArray; width: number; height: number }): string[] {
  const out: string[] = [];
  for (let y = 0; y < p.height; y++) {
    let row = '';
    for (let x = 0; x < p.width; x++) {
      const px = [...p.data.subarray((y * p.width + x) * 4, (y * p.width + x) * 4 + 4)];
      row += Object.entries(COLOURS).find(([, c]) => c.every((v, i) => v === px[i]))?.[0] ?? '?';
    }
    out.push(row);
  }
  return out;
}

describe('flood fill', () => {
  it.each([
    ['fills the connected area, not across a wall or diagonally',
      ['wwkww', 'wwkww', 'kkkww', 'wwwkw'], [0, 0], ['rrkww', 'rrkww', 'kkkww', 'wwwkw']],
    ['replaces only the exact seed RGBA (alpha 254 stays)',
      ['wwhw', 'hwww'], [0, 0], ['rrhr', 'hrrr']],
    ['fills transparent pixels opaque',
      ['ttk', 'ttk'], [1, 1], ['rrk', 'rrk']],
    ['follows a spiral that turns back on itself',
      ['wwwww', 'kkkkw', 'wwwkw', 'wkkkw', 'wwwww'], [0, 2], ['rrrrr', 'kkkkr', 'rrrkr', 'rkkkr', 'rrrrr']],
  ])('%s', (_name, rows, [x, y], want) => {
    const p = picture(rows);
    expect(floodFill(p.data, p.width, p.height, x!, y!, COLOURS.r!)).toBe(true);
    expect(letters(p)).toEqual(want);
  });

  it('changes nothing when the seed already has the colour fully opaque, or lies outside', () => {
    const p = picture(['rrk', 'rrk']);
    expect(floodFill(p.data, p.width, p.height, 0, 0, COLOURS.r!)).toBe(false);
    expect(floodFill(p.data, p.width, p.height, 5, 0, COLOURS.k!)).toBe(false);
    expect(letters(p)).toEqual(['rrk', 'rrk']);
  });

  it('fills a large open canvas in one go', () => {
    const width = 1200, height = 900;
    const data = new Uint8ClampedArray(width * height * 4).fill(255);
    expect(floodFill(data, width, height, 600, 450, [17, 24, 39, 255])).toBe(true);
    expect([...data.subarray(0, 4)]).toEqual([17, 24, 39, 255]);
    expect([...data.subarray(data.length - 4)]).toEqual([17, 24, 39, 255]);
  });

  it('parses the colour input', () => {
    expect(parseHexColour('#111827')).toEqual([17, 24, 39, 255]);
  });
});

describe('history', () => {
  it('drops entries after the current one and keeps the last 60', () => {
    let h = { entries: ['a', 'b', 'c'], index: 0 };
    h = pushSnapshot(h, 'd');
    expect(h).toEqual({ entries: ['a', 'd'], index: 1 });
    for (let i = 0; i < 100; i++) h = pushSnapshot(h, `s${i}`);
    expect(h.entries).toHaveLength(HISTORY_LIMIT);
    expect(h.entries[0]).toBe('s40');
    expect(h.index).toBe(HISTORY_LIMIT - 1);
  });
});

describe('files', () => {
  it('wraps a PNG in an SVG and finds it again', () => {
    const png = 'data:image/png;base64,iVBORw0KGgo=';
    const svg = wrapPngInSvg(png, 400.4, 300);
    expect(svg).toContain('width="400" height="300" viewBox="0 0 400 300"');
    expect(embeddedImageOfSvg(svg)).toBe(png);
  });

  it.each([
    ['<svg><image href="data:image/png;base64,AA"/></svg>', 'data:image/png;base64,AA'],
    ["<svg><image xlink:href='data:image/jpeg;base64,BB'/></svg>", 'data:image/jpeg;base64,BB'],
    ['<svg><a href="https://x.example"/><image href="data:image/png;base64,AA"/></svg>', null],
    ['<svg><image href="data:text/html,<script>"/></svg>', null],
    ['<svg><rect/></svg>', null],
  ])('embedded image of %s', (svg, want) => {
    expect(embeddedImageOfSvg(svg)).toBe(want);
  });

  it.each([
    ['/a/painting.png', 'png'],
    ['/a/painting.SVG', 'svg'],
    ['/a/painting', 'png'],
    ['/a/.hidden', 'png'],
    ['/a/photo.jpg', 'Unsupported format: .jpg. Use .png or .svg.'],
  ])('saving to %s', (path, want) => {
    const f = saveFormatOf(path);
    expect(f.kind === 'unsupported' ? f.message : f.kind).toBe(want);
  });
});
