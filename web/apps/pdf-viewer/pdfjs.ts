// pdf.js, loaded the first time a PDF opens; its worker is an asset of its
// own, fetched by pdf.js when the first document starts.
import type { PDFDocumentProxy } from 'pdfjs-dist';
import { ENCRYPTED_MESSAGE } from './messages';

type PdfJs = typeof import('pdfjs-dist');

let loading: Promise<PdfJs> | null = null;

export function loadPdfJs(): Promise<PdfJs> {
  loading ??= Promise.all([import('pdfjs-dist'), import('pdfjs-dist/build/pdf.worker.min.mjs?url')])
    .then(([pdfjs, worker]) => {
      pdfjs.GlobalWorkerOptions.workerSrc = worker.default;
      return pdfjs;
    })
    .catch((error: unknown) => {
      loading = null;
      throw error;
    });
  return loading;
}

/**
 * Opens bytes for drawing: no code generation from the file, no scripts, no
 * fonts or data fetched from elsewhere. An encrypted file is refused, since
 * it could not be saved again.
 */
export async function openForViewing(bytes: Uint8Array): Promise<PDFDocumentProxy> {
  const pdfjs = await loadPdfJs();
  const task = pdfjs.getDocument({
    // pdf.js takes the buffer over to its worker; the caller keeps its copy.
    data: bytes.slice(),
    isEvalSupported: false,
    enableXfa: false,
    stopAtErrors: false,
    disableAutoFetch: true,
  });
  let doc: PDFDocumentProxy;
  try {
    doc = await task.promise;
  } catch (error) {
    if ((error as { name?: unknown } | null)?.name === 'PasswordException') throw new Error(ENCRYPTED_MESSAGE, { cause: error });
    throw error;
  }
  // Page 1 is asked for with the permissions: pdf.js keeps the page, so the
  // first drawing does not wait for another round trip to its worker.
  const [permissions] = await Promise.all([doc.getPermissions(), doc.getPage(1).catch(() => null)]);
  if (permissions !== null) {
    await doc.destroy();
    throw new Error(ENCRYPTED_MESSAGE);
  }
  return doc;
}
