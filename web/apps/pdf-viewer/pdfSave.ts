// Building the saved copy with pdf-lib: the opened file's bytes plus the
// recorded edits. Kept free of the DOM so that it runs in tests as it runs in
// the page.
import {
  degrees,
  EncryptedPDFError,
  PDFCheckBox,
  PDFDocument,
  PDFDropdown,
  PDFOptionList,
  PDFRadioGroup,
  PDFTextField,
  rgb,
  type PDFFont,
  type PDFForm,
  type PDFImage,
  type PDFPage,
} from 'pdf-lib';
import { keepsOriginalPages, normaliseRotation, type EditState, type ImageFormat } from './editState';

import { ENCRYPTED_MESSAGE } from './messages';

export { ENCRYPTED_MESSAGE };

export type FieldType = 'text' | 'checkbox' | 'radio' | 'dropdown' | 'optionlist' | 'unsupported';

export interface FormField {
  name: string;
  type: FieldType;
  options: string[];
  value: string;
}

/** Loads a PDF for editing; an encrypted file gets a clear message instead of pdf-lib's. */
export async function loadPdf(bytes: Uint8Array): Promise<PDFDocument> {
  try {
    return await PDFDocument.load(bytes, { updateMetadata: false });
  } catch (error) {
    // pdf-lib's class may come from another copy of the module; its message is stable.
    if (error instanceof EncryptedPDFError || (error instanceof Error && /\bis encrypted\b/.test(error.message))) throw new Error(ENCRYPTED_MESSAGE, { cause: error });
    throw error;
  }
}

export function readFormFields(doc: PDFDocument): FormField[] {
  return doc
    .getForm()
    .getFields()
    .map((field): FormField => {
      const name = field.getName();
      if (field instanceof PDFTextField) return { name, type: 'text', options: [], value: field.getText() ?? '' };
      if (field instanceof PDFCheckBox) return { name, type: 'checkbox', options: [], value: field.isChecked() ? 'on' : 'off' };
      if (field instanceof PDFRadioGroup) return { name, type: 'radio', options: field.getOptions(), value: field.getSelected() ?? '' };
      if (field instanceof PDFDropdown) return { name, type: 'dropdown', options: field.getOptions(), value: field.getSelected()[0] ?? '' };
      if (field instanceof PDFOptionList) return { name, type: 'optionlist', options: field.getOptions(), value: field.getSelected()[0] ?? '' };
      return { name, type: 'unsupported', options: [], value: '' };
    });
}

// ---- geometry ----------------------------------------------------------------------------

/** A page's visible box in its own user space, and its own rotation. */
export interface PageBox {
  x: number;
  y: number;
  width: number;
  height: number;
  rotation: number;
}

export function displaySize(box: PageBox): { width: number; height: number } {
  return box.rotation % 180 === 0 ? { width: box.width, height: box.height } : { width: box.height, height: box.width };
}

/**
 * A point of the page as a reader sees it (its own rotation applied, origin
 * top-left, y down) in the page's user space (y up, the box anywhere).
 */
export function displayToUser(box: PageBox, dx: number, dy: number): { x: number; y: number } {
  const { x, y, width: w, height: h } = box;
  switch (normaliseRotation(box.rotation)) {
    case 90:
      return { x: x + dy, y: y + dx };
    case 180:
      return { x: x + w - dx, y: y + dy };
    case 270:
      return { x: x + w - dy, y: y + h - dx };
    default:
      return { x: x + dx, y: y + h - dy };
  }
}

function boxOf(page: PDFPage): PageBox {
  const crop = page.getCropBox();
  return { x: crop.x, y: crop.y, width: crop.width, height: crop.height, rotation: normaliseRotation(page.getRotation().angle) };
}

export const LINE_HEIGHT = 1.2;

/** Where each line of a stamp starts, in user space: one line height apart, the first a font size below the top. */
export function textLineOrigins(box: PageBox, stamp: { x: number; y: number; size: number }, lines: number): { x: number; y: number }[] {
  const { width, height } = displaySize(box);
  return Array.from({ length: lines }, (_, i) => displayToUser(box, stamp.x * width, stamp.y * height + stamp.size + i * stamp.size * LINE_HEIGHT));
}

/** The image's lower-left corner (as the reader sees it) in user space, and its size. */
export function imagePlacement(box: PageBox, sig: { x: number; y: number; w: number; h: number }): { x: number; y: number; width: number; height: number } {
  const { width, height } = displaySize(box);
  const corner = displayToUser(box, sig.x * width, (sig.y + sig.h) * height);
  return { ...corner, width: sig.w * width, height: sig.h * height };
}

// ---- saving ------------------------------------------------------------------------------

export interface SaveInput {
  original: Uint8Array;
  pageCount: number;
  state: EditState;
  /** Merged documents by key. */
  docs: ReadonlyMap<string, Uint8Array>;
  /** The bytes of the face stamps are set in; asked for only when a stamp has text. */
  loadFont: () => Promise<Uint8Array>;
}

function fieldByName(form: PDFForm, name: string) {
  try {
    return form.getField(name);
  } catch {
    return null;
  }
}

/** Puts the edited values into the form; answers how many took. */
function applyFormValues(form: PDFForm, values: Record<string, string>): number {
  let applied = 0;
  for (const [name, value] of Object.entries(values)) {
    const field = fieldByName(form, name);
    if (!field) continue;
    try {
      if (field instanceof PDFTextField) field.setText(value);
      else if (field instanceof PDFCheckBox) {
        if (value === 'on' || value === 'true') field.check();
        else field.uncheck();
      } else if (field instanceof PDFRadioGroup || field instanceof PDFDropdown || field instanceof PDFOptionList) {
        if (value === '') continue;
        field.select(value);
      } else continue;
      applied += 1;
    } catch {
      // a value the field refuses is left out
    }
  }
  return applied;
}

class FontCache {
  private font: Promise<PDFFont> | null = null;
  constructor(
    private readonly doc: PDFDocument,
    private readonly load: () => Promise<Uint8Array>,
  ) {}
  get(): Promise<PDFFont> {
    this.font ??= Promise.all([this.load(), import('@pdf-lib/fontkit')]).then(([bytes, fontkit]) => {
      this.doc.registerFontkit(fontkit.default);
      return this.doc.embedFont(bytes, { subset: true });
    });
    return this.font;
  }
}

/**
 * Field appearances are drawn in Helvetica unless a value holds a character
 * it lacks; then in the stamp face, which has far more.
 */
async function refreshAppearances(form: PDFForm, fonts: FontCache): Promise<void> {
  try {
    form.updateFieldAppearances();
  } catch {
    form.updateFieldAppearances(await fonts.get());
  }
}

function embedImage(doc: PDFDocument, bytes: Uint8Array, format: ImageFormat): Promise<PDFImage> {
  return format === 'png' ? doc.embedPng(bytes) : doc.embedJpg(bytes);
}

export async function buildSavedPdf(input: SaveInput): Promise<Uint8Array> {
  const { state } = input;
  const source = await loadPdf(input.original);
  const form = source.getForm();
  const applied = applyFormValues(form, state.formValues);
  let out: PDFDocument;
  const pageOf = new Map<string, PDFPage>();

  if (keepsOriginalPages(state, input.pageCount)) {
    out = source;
    const fonts = new FontCache(out, input.loadFont);
    if (applied > 0) await refreshAppearances(form, fonts);
    if (state.flatten) form.flatten({ updateFieldAppearances: applied === 0 });
    const pages = out.getPages();
    state.pages.forEach((entry, i) => pageOf.set(entry.id, pages[i]!));
    await drawEdits(out, pageOf, state, fonts);
  } else {
    if (applied > 0) await refreshAppearances(form, new FontCache(source, input.loadFont));
    if (applied > 0 || state.flatten) form.flatten({ updateFieldAppearances: applied === 0 });
    out = await PDFDocument.create();
    const originals = state.pages.flatMap((p) => (p.kind === 'original' ? [p.index] : []));
    const copiedOriginals = await out.copyPages(source, originals);
    const merged = new Map<string, PDFPage[]>();
    for (const key of new Set(state.pages.flatMap((p) => (p.kind === 'pdf' ? [p.docKey] : [])))) {
      const bytes = input.docs.get(key);
      if (!bytes) throw new Error('A merged PDF is no longer available.');
      const doc = await loadPdf(bytes);
      merged.set(key, await out.copyPages(doc, state.pages.flatMap((p) => (p.kind === 'pdf' && p.docKey === key ? [p.index] : []))));
    }
    let nextOriginal = 0;
    const nextMerged = new Map<string, number>();
    for (const entry of state.pages) {
      let page: PDFPage;
      switch (entry.kind) {
        case 'original':
          page = out.addPage(copiedOriginals[nextOriginal++]!);
          break;
        case 'pdf': {
          const n = nextMerged.get(entry.docKey) ?? 0;
          nextMerged.set(entry.docKey, n + 1);
          page = out.addPage(merged.get(entry.docKey)![n]!);
          break;
        }
        case 'blank':
          page = out.addPage([entry.width, entry.height]);
          break;
        case 'image': {
          const image = await embedImage(out, entry.bytes, entry.format);
          page = out.addPage([entry.width, entry.height]);
          page.drawImage(image, { x: 0, y: 0, width: entry.width, height: entry.height });
          break;
        }
      }
      pageOf.set(entry.id, page);
    }
    await drawEdits(out, pageOf, state, new FontCache(out, input.loadFont));
  }
  return out.save();
}

async function drawEdits(doc: PDFDocument, pageOf: Map<string, PDFPage>, state: EditState, fonts: FontCache): Promise<void> {
  for (const sig of state.signatures) {
    const page = pageOf.get(sig.pageId);
    if (!page) continue;
    const box = boxOf(page);
    const image = await embedImage(doc, sig.bytes, sig.format);
    page.drawImage(image, { ...imagePlacement(box, sig), rotate: degrees(box.rotation) });
  }
  for (const stamp of state.texts) {
    const page = pageOf.get(stamp.pageId);
    if (!page || stamp.text.trim() === '') continue;
    const font = await fonts.get();
    const box = boxOf(page);
    const lines = stamp.text.split(/\r\n|\r|\n/);
    textLineOrigins(box, stamp, lines.length).forEach((origin, i) => {
      const line = lines[i]!;
      if (line === '') return;
      page.drawText(line, { ...origin, size: stamp.size, font, color: rgb(0, 0, 0), rotate: degrees(box.rotation) });
    });
  }
  for (const [pageId, extra] of Object.entries(state.rotations)) {
    const page = pageOf.get(pageId);
    if (page && extra) page.setRotation(degrees(normaliseRotation(page.getRotation().angle + extra)));
  }
}
