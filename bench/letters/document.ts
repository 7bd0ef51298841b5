// The benchmark's letter: about 20 A4 pages of headings, paragraphs with
// mixed marks and fonts, lists, quotes, a code block, rules and two images.
import type { DocNode } from '../../web/apps/letters/pdf/pdfLayout';

const LOREM =
  'Thank you for your letter of the fourth. We have looked at the figures again and agree that the delivery dates need a second look before the contract is signed. Our team will visit the site next week and report back with a plan that keeps the costs within the agreed budget.';

const t = (text: string, ...marks: string[]): DocNode => ({ type: 'text', text, marks: marks.map((type) => (type === 'link' ? { type, attrs: { href: 'https://example.org/' } } : { type })) as never });

function paragraph(i: number): DocNode {
  const fonts = [null, 'Georgia, serif', 'Arial, Helvetica, sans-serif', '"Times New Roman", Times, serif'];
  const aligns = [null, 'justify', 'left', 'justify', 'center'];
  return {
    type: 'paragraph',
    attrs: { textAlign: aligns[i % aligns.length], lineHeight: i % 3 === 0 ? '1.5' : null, fontFamily: fonts[i % fonts.length] },
    content: [t(`${i}. ${LOREM.slice(0, 120)} `), t('bold words', 'bold'), t(' and '), t('italic ones', 'italic'), t(', '), t('underlined', 'underline'), t(', '), t('struck', 'strike'), t(', a '), t('link', 'link'), t(`. ${LOREM}`)],
  };
}

export function benchDocument(images: [string, string]): DocNode {
  const content: DocNode[] = [];
  for (let section = 0; section < 24; section++) {
    content.push({ type: 'heading', attrs: { level: section % 3 === 0 ? 1 : 2 }, content: [t(`Section ${section + 1}: site visit and delivery`)] });
    for (let i = 0; i < 5; i++) content.push(paragraph(section * 5 + i));
    if (section % 3 === 1) {
      content.push({
        type: section % 2 ? 'orderedList' : 'bulletList',
        attrs: { start: 1 },
        content: Array.from({ length: 6 }, (_, k) => ({ type: 'listItem', content: [{ type: 'paragraph', content: [t(`Point ${k + 1}: `, 'bold'), t(LOREM.slice(0, 90))] }] })),
      });
    }
    if (section % 4 === 2) content.push({ type: 'blockquote', content: [{ type: 'paragraph', content: [t(LOREM)] }, { type: 'paragraph', content: [t(LOREM.slice(0, 100), 'italic')] }] });
    if (section === 5) content.push({ type: 'codeBlock', content: [t('total = sum(items)\nif total > budget:\n    warn("over budget")')] });
    if (section === 3) content.push({ type: 'image', attrs: { src: images[0], alt: 'photo', width: 480, align: 'center' } });
    if (section === 8) content.push({ type: 'image', attrs: { src: images[1], alt: 'chart', align: null } });
    content.push({ type: 'horizontalRule' });
  }
  return { type: 'doc', content };
}
