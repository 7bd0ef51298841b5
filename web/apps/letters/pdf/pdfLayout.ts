// What the PDF export reads from the editor's document: the families it uses,
// the runs of text of a block, and the face of a node. No PDF library here.

export interface DocNode {
  type?: string | undefined;
  attrs?: Record<string, unknown> | undefined;
  content?: DocNode[] | undefined;
  text?: string | undefined;
  marks?: { type: string }[] | undefined;
}

export type FaceStyle = 'Regular' | 'Bold' | 'Italic' | 'BoldItalic';

export function styleOf(bold: boolean, italic: boolean): FaceStyle {
  return bold ? (italic ? 'BoldItalic' : 'Bold') : italic ? 'Italic' : 'Regular';
}

export type Family = 'sans' | 'serif' | 'mono';

export interface Run {
  text: string;
  bold: boolean;
  italic: boolean;
  underline: boolean;
  strike: boolean;
  link: boolean;
}

/** The family of a CSS font stack. */
export function familyOf(fontFamily: unknown): Family {
  if (typeof fontFamily !== 'string') return 'sans';
  const f = fontFamily.toLowerCase();
  if (f.includes('courier') || f.includes('mono')) return 'mono';
  if (f.includes('georgia') || f.includes('times') || f.replace(/sans-serif/g, '').includes('serif')) return 'serif';
  return 'sans';
}

/** Sans always, plus the family of every node that names one (and mono for code blocks). */
export function familiesUsed(doc: DocNode): Family[] {
  const used = new Set<Family>(['sans']);
  const walk = (node: DocNode) => {
    if (node.attrs && typeof node.attrs.fontFamily === 'string') used.add(familyOf(node.attrs.fontFamily));
    if (node.type === 'codeBlock') used.add('mono');
    node.content?.forEach(walk);
  };
  walk(doc);
  return [...used];
}

function runOf(node: DocNode): Run {
  const marks = new Set((node.marks ?? []).map((m) => m.type));
  return { text: node.text ?? '', bold: marks.has('bold'), italic: marks.has('italic'), underline: marks.has('underline'), strike: marks.has('strike'), link: marks.has('link') };
}

const PLAIN: Omit<Run, 'text'> = { bold: false, italic: false, underline: false, strike: false, link: false };

/**
 * The runs of a node's inline content; hard breaks are runs of one line break.
 * Nested blocks (inside a quote) follow each other on new lines.
 */
export function runsOf(node: DocNode): Run[] {
  const runs: Run[] = [];
  const walk = (n: DocNode) => {
    for (const child of n.content ?? []) {
      if (child.type === 'text') runs.push(runOf(child));
      else if (child.type === 'hardBreak') runs.push({ ...PLAIN, text: '\n' });
      else {
        if (runs.length > 0) runs.push({ ...PLAIN, text: '\n' });
        walk(child);
      }
    }
  };
  walk(node);
  return runs;
}

/** The plain text of a code block, as one run. */
export function codeRuns(node: DocNode): Run[] {
  const text = (node.content ?? []).map((c) => c.text ?? '').join('');
  return [{ ...PLAIN, text }];
}

export interface Token {
  text: string;
  width: number;
  space: boolean;
  run: Run;
}

/** Alternating runs of white space and of anything else. */
export function splitTokens(text: string): { text: string; space: boolean }[] {
  return (text.match(/\s+|\S+/g) ?? []).map((t) => ({ text: t, space: /^\s/.test(t) }));
}

/**
 * Greedy line filling: white space starts no line (unless kept, for code) and
 * never ends one; a word that would overflow a non-empty line starts the next;
 * a word wider than the line stands alone. Trailing white space is dropped.
 */
export function breakLines(runs: Run[], lineWidth: number, measure: (text: string, run: Run) => { text: string; width: number }, keepLeadingSpace = false): Token[][] {
  const lines: Token[][] = [];
  let line: Token[] = [];
  let width = 0;
  const endLine = () => {
    while (line.length > 0 && line[line.length - 1]!.space) width -= line.pop()!.width;
    lines.push(line);
    line = [];
    width = 0;
  };
  for (const run of runs) {
    run.text.split('\n').forEach((piece, index) => {
      if (index > 0) endLine();
      for (const raw of splitTokens(piece)) {
        if (raw.space && line.length === 0 && !keepLeadingSpace) continue;
        const { text, width: w } = measure(raw.text, run);
        if (!raw.space && line.length > 0 && width + w > lineWidth) endLine();
        line.push({ text, width: w, space: raw.space, run });
        width += w;
      }
    });
  }
  if (line.length > 0 || lines.length === 0) endLine();
  return lines;
}

/**
 * The faces the layout will draw with, as "<family>-<style>": each text
 * block's family with the styles of its runs, the regular face for list
 * markers, mono for code. Only these are fetched and embedded.
 */
export function facesUsed(doc: DocNode): Set<string> {
  const used = new Set<string>();
  const text = (block: DocNode, family: Family) => {
    for (const run of runsOf(block)) used.add(`${family}-${styleOf(run.bold, run.italic)}`);
  };
  const list = (node: DocNode) => {
    for (const item of node.content ?? []) {
      for (const child of item.content ?? []) {
        if (child.type === 'bulletList' || child.type === 'orderedList') list(child);
        else {
          used.add(`${familyOf(child.attrs?.fontFamily)}-Regular`);
          text(child, familyOf(child.attrs?.fontFamily));
        }
      }
    }
  };
  const walk = (node: DocNode) => {
    switch (node.type) {
      case 'heading':
      case 'paragraph':
        text(node, familyOf(node.attrs?.fontFamily));
        return;
      case 'codeBlock':
        used.add('mono-Regular');
        return;
      case 'bulletList':
      case 'orderedList':
        list(node);
        return;
      case 'blockquote':
        for (const child of node.content ?? []) text(child, familyOf(child.attrs?.fontFamily));
        return;
      case 'image':
      case 'horizontalRule':
      case 'text':
        return;
      default:
        node.content?.forEach(walk);
    }
  };
  doc.content?.forEach(walk);
  return used;
}
