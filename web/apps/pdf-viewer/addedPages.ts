// Pages and images that come from other files: an image as a page, the pages
// of another PDF, a signature image.
import { errorMessage } from '../../shell/bridge';
import { insertPages, type ImageFormat, type PageEntry } from './editState';
import type { EditorStore } from './editorStore';
import { readFileBytes } from './files';
import { openForViewing } from './pdfjs';
import { imageFormatOf } from './signatures';

export function failure(error: unknown, fallback: string): string {
  return errorMessage(error).trim() || fallback;
}

/** An image's size in pixels; throws when the bytes do not decode. */
async function imageSize(bytes: Uint8Array, format: ImageFormat): Promise<{ width: number; height: number }> {
  const bitmap = await createImageBitmap(new Blob([bytes.slice()], { type: format === 'png' ? 'image/png' : 'image/jpeg' }));
  const size = { width: bitmap.width, height: bitmap.height };
  bitmap.close();
  if (!size.width || !size.height) throw new Error('empty image');
  return size;
}

/** New pages after the selected one. */
export function addPages(store: EditorStore, entries: PageEntry[]): void {
  const s = store.getState();
  s.change((st) => insertPages(st, entries, s.selectedPageId));
}

/** A PNG or JPEG file with its size; the errors are the messages given. */
export async function readImage(path: string, wrongType: string, unreadable: string) {
  let bytes: Uint8Array;
  try {
    bytes = await readFileBytes(path);
  } catch {
    throw new Error(unreadable);
  }
  const format = imageFormatOf(bytes);
  if (!format) throw new Error(wrongType);
  try {
    return { bytes, format, ...(await imageSize(bytes, format)) };
  } catch {
    throw new Error(unreadable);
  }
}

export async function addImagePage(store: EditorStore, path: string) {
  try {
    const image = await readImage(path, 'Only PNG and JPEG images can be added as pages.', 'Could not read that image.');
    addPages(store, [{ id: store.getState().nextId('img'), kind: 'image', ...image }]);
  } catch (error) {
    store.getState().set({ status: failure(error, 'Could not read that image.') });
  }
}

/** Every page of another PDF, after the selected page. */
export async function mergePdf(store: EditorStore, path: string) {
  try {
    const bytes = await readFileBytes(path);
    const pdf = await openForViewing(bytes);
    const s = store.getState();
    const docKey = s.nextId('doc');
    const entries: PageEntry[] = [];
    for (let i = 0; i < pdf.numPages; i += 1) {
      const v = (await pdf.getPage(i + 1)).getViewport({ scale: 1 });
      entries.push({ id: s.nextId('pdfp'), kind: 'pdf', docKey, index: i, width: v.width, height: v.height });
    }
    s.addMerged(docKey, { bytes, pdf });
    addPages(store, entries);
  } catch {
    store.getState().set({ status: 'Could not read that PDF.' });
  }
}
