// Reads an attached file into what the request carries: a scaled image as
// Base64, or text (PDF pages, office text through the gateway, plain text).
import { isNativeShell } from '../../shell/bridge';
import { toBase64 } from '../../shell/server/files';
import { currentSessionToken, pageOrigin } from '../../shell/server/serverClient';
import { ai, fs } from '../../shell/sdk';
import { cutText, kindOf, MAX_ATTACHMENT_CHARS, scaledSize, unsupportedMessage, type TextAttachment } from './attachments';

export const APP_ID = 'ai-chat';

export type Attachment = { kind: 'image'; name: string; base64: string } | ({ kind: 'text' } & TextAttachment);

async function scaledImage(bytes: Uint8Array, name: string): Promise<string> {
  const bitmap = await createImageBitmap(new Blob([bytes.slice()]));
  try {
    const size = scaledSize(bitmap.width, bitmap.height);
    const canvas = document.createElement('canvas');
    canvas.width = size.width;
    canvas.height = size.height;
    const context = canvas.getContext('2d');
    if (!context) throw new Error('Could not read file');
    context.drawImage(bitmap, 0, 0, size.width, size.height);
    // PNG keeps transparency; photographs are far smaller as JPEG.
    const type = /\.png$/i.test(name) ? 'image/png' : 'image/jpeg';
    const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, type, 0.88));
    if (!blob) throw new Error('Could not read file');
    return toBase64(new Uint8Array(await blob.arrayBuffer()));
  } finally {
    bitmap.close();
  }
}

async function pdfText(bytes: Uint8Array): Promise<string> {
  const [pdfjs, worker] = await Promise.all([import('pdfjs-dist'), import('pdfjs-dist/build/pdf.worker.min.mjs?url')]);
  pdfjs.GlobalWorkerOptions.workerSrc = worker.default;
  const doc = await pdfjs.getDocument({ data: bytes.slice(), isEvalSupported: false, enableXfa: false, disableAutoFetch: true }).promise;
  try {
    let text = '';
    for (let page = 1; page <= doc.numPages && text.length <= MAX_ATTACHMENT_CHARS; page++) {
      const content = await (await doc.getPage(page)).getTextContent();
      text += content.items.map((item) => ('str' in item ? item.str : '')).join(' ') + '\n\n';
    }
    return text.trim();
  } finally {
    void doc.destroy();
  }
}

export async function readAttachment(name: string, bytes: Uint8Array): Promise<Attachment> {
  const kind = kindOf(name);
  if (!kind) throw new Error(unsupportedMessage(name));
  try {
    if (kind === 'image') return { kind: 'image', name, base64: await scaledImage(bytes, name) };
    const text =
      kind === 'pdf' ? await pdfText(bytes) : kind === 'office' ? await ai.extractOfficeText(name, bytes, APP_ID) : new TextDecoder().decode(bytes);
    return { kind: 'text', ...cutText(name, text) };
  } catch (error) {
    // The gateway's own words about an office file say more than ours.
    if (kind === 'office' && error instanceof Error && error.message) throw error;
    throw new Error('Could not read file', { cause: error });
  }
}

/** The bytes of a file on the drive: through the SDK in the native shell, else from the workspace server. */
export async function readDriveFile(path: string): Promise<Uint8Array> {
  if (isNativeShell()) return fs.readFileBytes(path, APP_ID);
  const token = currentSessionToken();
  const response = await fetch(`${pageOrigin()}/api/files/download?path=${encodeURIComponent(path)}`, {
    headers: token ? { authorization: `Bearer ${token}` } : {},
  });
  if (!response.ok) throw new Error(`Could not read file (${response.status})`);
  return new Uint8Array(await response.arrayBuffer());
}
