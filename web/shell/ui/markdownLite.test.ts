import { describe, expect, it } from 'vitest';
import { BlockCutter, highlight, parseBlocks, parseInline, splitBlocks, type Inline } from './markdownLite';

/** Inline nodes as compact text: the shape is what matters here. */
function show(nodes: Inline[]): string {
  return nodes
    .map((n) => {
      switch (n.t) {
        case 'text':
          return n.v;
        case 'code':
          return `<code>${n.v}</code>`;
        case 'strong':
          return `<b>${show(n.c)}</b>`;
        case 'em':
          return `<i>${show(n.c)}</i>`;
        case 'del':
          return `<s>${show(n.c)}</s>`;
        case 'link':
          return `<a ${n.href}>${show(n.c)}</a>`;
      }
    })
    .join('');
}

describe('inline markup', () => {
  it.each([
    ['**bold** and __bold__', '<b>bold</b> and <b>bold</b>'],
    ['*it* and _it_', '<i>it</i> and <i>it</i>'],
    ['snake_case_name stays', 'snake_case_name stays'],
    ['2*3*4 stays', '2*3*4 stays'],
    ['a * b * c stays', 'a * b * c stays'],
    ['**bold with _inner_ emphasis**', '<b>bold with <i>inner</i> emphasis</b>'],
    ['~~gone~~ but not ~ this ~', '<s>gone</s> but not ~ this ~'],
    ['`**not bold**` in code', '<code>**not bold**</code> in code'],
    ['[docs](https://example.com/a?b=1)', '<a https://example.com/a?b=1>docs</a>'],
    ['[mail](mailto:ada@example.com)', '<a mailto:ada@example.com>mail</a>'],
    ['[x](javascript:alert(1))', 'x)'],
    ['[x](data:text/html,hi)', 'x'],
    ['[x](/relative/path)', 'x'],
    ['[x](  JAVASCRIPT:alert(1))', 'x)'],
    ['see https://example.com/page.', 'see <a https://example.com/page>https://example.com/page</a>.'],
    ['nohttps://example.com', 'nohttps://example.com'],
    ['<img src=x onerror=alert(1)>', '<img src=x onerror=alert(1)>'],
  ])('%s', (source, shape) => {
    expect(show(parseInline(source))).toBe(shape);
  });

  it('keeps markup as text: no node carries anything but text, code, emphasis or a checked link', () => {
    const nodes = parseInline('<script>alert(1)</script> [a](vbscript:x) [b](https://ok.example/)');
    const hrefs = JSON.stringify(nodes).match(/"href":"[^"]*"/g);
    expect(hrefs).toEqual(['"href":"https://ok.example/"']);
    expect(show(nodes)).toContain('<script>alert(1)</script>');
  });
});

describe('blocks', () => {
  it('reads fences, headings, quotes and lists, keeping the start number', () => {
    const blocks = parseBlocks('# Title\r\n###### Small\n\n```ts\nconst a = 1;\n```\n> quoted *text*\n- one\n* two\n3. three\n4. four\n\nplain\nline');
    expect(blocks.map((b) => b.t)).toEqual(['h', 'h', 'code', 'quote', 'ul', 'ol', 'p']);
    expect(blocks[1]).toMatchObject({ t: 'h', level: 6 });
    expect(blocks[2]).toEqual({ t: 'code', lang: 'ts', v: 'const a = 1;' });
    expect(blocks[5]).toMatchObject({ t: 'ol', start: 3 });
    expect(blocks[6]).toEqual({ t: 'p', c: [{ t: 'text', v: 'plain\nline' }] });
    expect(parseBlocks('####### seven')[0]).toMatchObject({ t: 'p' });
    expect(parseBlocks('#### four', 3)[0]).toMatchObject({ t: 'p' });
    expect(parseBlocks('### three', 3)[0]).toMatchObject({ t: 'h', level: 3 });
  });

  it('shows a fence still open while the answer streams as code', () => {
    expect(parseBlocks('Here:\n```py\nprint(1)')).toEqual([
      { t: 'p', c: [{ t: 'text', v: 'Here:' }] },
      { t: 'code', lang: 'py', v: 'print(1)' },
    ]);
  });

  it('splits at blank lines outside fences, so a reply re-renders only its tail', () => {
    expect(splitBlocks('a\n\nb\n```\nx\n\ny\n```\n\nc')).toEqual(['a', 'b\n```\nx\n\ny\n```', 'c']);
  });

  // A stream gives the cutter any prefix at all: cut mid-line, mid-fence or
  // between the two line ends of a blank line, it must close the same blocks.
  it.each([
    ['paragraphs and a list', 'one **two**\nthree\n\n- a\n- b\n\n\nlast'],
    ['a fence holding blank lines', 'a\n\n```ts\nx\n\n\ny\n```\n\nb\n\n'],
    ['a fence never closed', 'intro\n\n```\ncode\n\nmore'],
    ['blank lines of spaces, leading blank lines', '\n\n  \nfirst\n \n\t\nsecond'],
    ['an empty text', ''],
  ])('cuts a growing text where it cuts the whole: %s', (_, text) => {
    const whole = splitBlocks(text);
    for (const step of [1, 2, 3, 7]) {
      const cutter = new BlockCutter();
      const blocks: string[] = [];
      for (let end = 0; end <= text.length; end = end === text.length ? end + 1 : Math.min(end + step, text.length)) {
        const seen = text.slice(0, end);
        for (let b = cutter.next(seen); b !== null; b = cutter.next(seen)) blocks.push(b);
      }
      expect([...blocks, cutter.rest(text)], `step ${step}`).toEqual(whole);
    }
  });

  it('colours comments, strings, numbers and keywords', () => {
    const tokens = highlight('const s = "a"; // note\nreturn 42', 'ts').filter((t) => t.kind !== 'plain');
    expect(tokens).toEqual([
      { kind: 'keyword', text: 'const' },
      { kind: 'string', text: '"a"' },
      { kind: 'comment', text: '// note' },
      { kind: 'keyword', text: 'return' },
      { kind: 'number', text: '42' },
    ]);
    expect(highlight('# heading', 'md').every((t) => t.kind === 'plain')).toBe(true);
    expect(highlight('x = 1 # note', 'python').at(-1)).toEqual({ kind: 'comment', text: '# note' });
  });
});
