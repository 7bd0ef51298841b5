import { describe, expect, it } from 'vitest';
import { letterParagraphs } from './aiText';
import { readDraft } from './draft';
import { imageMediaType } from './fileTypes';
import { bodyHtmlOf, completeLetterName, completePdfName, isLettersDocument, letterFileText, pdfNameFor } from './letterFile';
import { familyOf } from './pdf/pdfLayout';

describe('the .owdoc file', () => {
  it('is written line by line exactly', () => {
    expect(letterFileText('<p>Dear Ann,</p><p><strong>Thanks</strong></p>', 'A&B<C>.owdoc')).toBe(
      [
        '<!DOCTYPE html>',
        '<html lang="en">',
        '<head>',
        '<meta charset="utf-8">',
        '<meta name="viewport" content="width=device-width, initial-scale=1">',
        '<meta name="generator" content="Orlinde Razadozaz — Letters">',
        '<title>A&amp;B&lt;C&gt;</title>',
        '<style>',
        'body { font-family: -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, Georgia, serif; font-size: 15px; line-height: 1.45; color: #1f2937; max-width: 720px; margin: 40px auto; padding: 0 24px; }',
        'h1 { font-size: 28px; }',
        'h2 { font-size: 22px; }',
        'h3 { font-size: 18px; }',
        'blockquote { margin: 0 0 0.8em 0; padding: 0.3em 1em; border-left: 3px solid #cbd5e1; }',
        'img { max-width: 100%; height: auto; }',
        'li { margin-bottom: 0.1em; }',
        'li > p { margin: 0; }',
        'a { color: #2563eb; }',
        '@media print { body { margin: 0; max-width: none; padding: 0; } }',
        '</style>',
        '</head>',
        '<body>',
        '<p>Dear Ann,</p><p><strong>Thanks</strong></p>',
        '</body>',
        '</html>',
        '',
      ].join('\n'),
    );
  });

  it.each([
    ['a saved document', letterFileText('<p>x</p>', 'Offer.owdoc'), true],
    ['content before name, single quotes', `<meta content='Orlinde Razadozaz — Letters' name='generator'>`, true],
    ['other attributes between, upper case', '<META NAME="Generator" data-x="1" CONTENT="ORLINDE RAZADOZAZ 2">', true],
    ['unquoted name', '<meta name=generator content="Orlinde Razadozaz">', true],
    ['another product', '<meta name="generator" content="Some Office 7">', false],
    ['no generator meta', '<html><body><p>Orlinde Razadozaz</p></body></html>', false],
    ['the product named in another meta', '<meta name="description" content="Orlinde Razadozaz">', false],
    ['generator in the content, not the name', '<meta name="author" content="generator" data="Orlinde Razadozaz">', false],
  ])('recognises %s: %s', (_label, text, expected) => {
    expect(isLettersDocument(text)).toBe(expected);
  });

  it.each([
    ['its body, trimmed', '<html><head><title>t</title></head><BODY class="x">\n <p>a</p>\n</BODY><body><p>b</p></body></html>', '<p>a</p>'],
    ['without a body: the doctype, head and html tags removed', '<!DOCTYPE html><html><head><style>p{}</style></head><p>a</p></html>', '<p>a</p>'],
    ['a fragment as it is', ' <h1>Hi</h1> ', '<h1>Hi</h1>'],
  ])('takes %s', (_label, text, expected) => {
    expect(bodyHtmlOf(text)).toBe(expected);
  });

  it.each([
    ['Offer', 'Offer.owdoc'],
    ['Offer.HTM', 'Offer.HTM'],
    ['page.html', 'page.html'],
    ['notes.txt', 'notes.txt.owdoc'],
  ])('completes the save name %s as %s', (name, expected) => {
    expect(completeLetterName(name)).toBe(expected);
  });

  it.each([
    ['Offer.owdoc', 'Offer.pdf'],
    ['Page.HTML', 'Page.pdf'],
    ['.owdoc', 'Letter.pdf'],
  ])('proposes the PDF name of %s as %s', (name, expected) => {
    expect(pdfNameFor(name)).toBe(expected);
  });

  it('completes a PDF name only when it lacks .pdf in any case', () => {
    expect([completePdfName('a'), completePdfName('a.PDF')]).toEqual(['a.pdf', 'a.PDF']);
  });
});

describe('the draft', () => {
  it.each([
    ['nothing stored', null, { content: '<p></p>', filename: 'Untitled.owdoc', sourcePath: null }],
    ['a full draft', { content: '<p>x</p>', filename: 'A.owdoc', sourcePath: '/w/A.owdoc' }, { content: '<p>x</p>', filename: 'A.owdoc', sourcePath: '/w/A.owdoc' }],
    ['a name without a path', { content: '', filename: 'A.owdoc' }, { content: '<p></p>', filename: 'Untitled.owdoc', sourcePath: null }],
    ['fields of the wrong kind', { content: 3, filename: '', sourcePath: '/w/B.owdoc' }, { content: '<p></p>', filename: 'Untitled.owdoc', sourcePath: '/w/B.owdoc' }],
  ])('reads %s', (_label, stored, expected) => {
    expect(readDraft(stored)).toEqual(expected);
  });
});

describe('small rules', () => {
  it.each([
    [undefined, 'sans'],
    ['Arial, Helvetica, sans-serif', 'sans'],
    ['Verdana, Geneva, sans-serif', 'sans'],
    ['Georgia, serif', 'serif'],
    ['"Times New Roman", Times, serif', 'serif'],
    ['"Courier New", monospace', 'mono'],
    ['ui-monospace', 'mono'],
  ])('sets %s in the %s family', (stack, family) => {
    expect(familyOf(stack)).toBe(family);
  });

  it.each([
    ['a.PNG', 'image/png'],
    ['b.jpeg', 'image/jpeg'],
    ['c.svg', 'image/svg+xml'],
    ['d.avif', 'image/avif'],
    ['e', 'application/octet-stream'],
  ])('types %s as %s', (name, type) => {
    expect(imageMediaType(name)).toBe(type);
  });

  it('turns a generated letter into paragraphs of text with hard breaks, never markup', () => {
    expect(letterParagraphs('Dear <b>Ann</b>,\n\n\nLine one\r\nLine two & more\n\n')).toEqual([
      { type: 'paragraph', content: [{ type: 'text', text: 'Dear <b>Ann</b>,' }] },
      { type: 'paragraph', content: [{ type: 'text', text: 'Line one' }, { type: 'hardBreak' }, { type: 'text', text: 'Line two & more' }] },
    ]);
  });
});
