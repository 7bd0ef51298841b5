// The browser side of the benchmark: builds the letter (with two images drawn
// on a canvas), gives its editor HTML for Chromium's own printing, and exports
// it with the Letters PDF writer.
import { generateHTML } from '@tiptap/core';
import { letterExtensions } from '../../web/apps/letters/extensions';
import { letterFileText } from '../../web/apps/letters/letterFile';
import { generateLettersPdf } from '../../web/apps/letters/pdf/lettersPdf';
import type { DocNode } from '../../web/apps/letters/pdf/pdfLayout';
import { benchDocument } from './document';

let doc: DocNode | null = null;
let fonts = new Map<string, Uint8Array>();

async function image(width: number, height: number, type: 'image/jpeg' | 'image/png'): Promise<string> {
  const canvas = new OffscreenCanvas(width, height);
  const g = canvas.getContext('2d')!;
  const gradient = g.createLinearGradient(0, 0, width, height);
  gradient.addColorStop(0, '#1d4ed8');
  gradient.addColorStop(1, '#f59e0b');
  g.fillStyle = gradient;
  g.fillRect(0, 0, width, height);
  for (let i = 0; i < 400; i++) {
    g.fillStyle = `hsl(${(i * 37) % 360} 70% 60% / 0.5)`;
    g.beginPath();
    g.arc((i * 97) % width, (i * 53) % height, 10 + (i % 30), 0, Math.PI * 2);
    g.fill();
  }
  const blob = await canvas.convertToBlob(type === 'image/jpeg' ? { type, quality: 0.85 } : { type });
  const bytes = new Uint8Array(await blob.arrayBuffer());
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return `data:${type};base64,${btoa(binary)}`;
}

export async function prepare(fontFiles: Record<string, string>): Promise<{ html: string; nodes: number }> {
  fonts = new Map(Object.entries(fontFiles).map(([face, b64]) => [face, Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))]));
  doc = benchDocument([await image(1600, 1067, 'image/jpeg'), await image(900, 600, 'image/png')]);
  const html = generateHTML(doc as never, letterExtensions());
  return { html: letterFileText(html, 'Bench.owdoc'), nodes: doc.content!.length };
}

/** One export; the bytes stay in the page, their size comes back. */
export async function exportPdf(): Promise<{ bytes: number; ms: number }> {
  const start = performance.now();
  const result = await generateLettersPdf(doc!, { loadFont: async (face) => fonts.get(face)! });
  return { bytes: result.bytes.length, ms: performance.now() - start };
}

/** The last export's bytes, for counting its pages. */
export async function exportBase64(): Promise<string> {
  const result = await generateLettersPdf(doc!, { loadFont: async (face) => fonts.get(face)! });
  let binary = '';
  for (let i = 0; i < result.bytes.length; i += 0x8000) binary += String.fromCharCode(...result.bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}
