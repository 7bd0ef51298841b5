// Opening a file piece by piece: no single reply or step holds the desktop's
// one page for long, the window shows how far it got, and the user can stop it.
import { Text } from '@codemirror/state';
import { formatFileSize } from '../../shell/server/files';

/** One piece per round trip: small enough that taking it in stays well under a frame budget of the busy page. */
export const PIECE_BYTES = 2 * 1024 * 1024;

/**
 * Larger files are not opened: past this, typing and scrolling in the editor
 * stop being smooth and the document's copies (the editor's, its undo
 * history's, the saved text's) take hundreds of megabytes of the shared page.
 */
export const OPEN_LIMIT_BYTES = 64 * 1024 * 1024;

/** Files at least this large show the progress bar and its Cancel button. */
export const PROGRESS_FROM_BYTES = PIECE_BYTES;

export interface Piece {
  text: string;
  /** Byte offset after this piece. */
  next: number;
  /** The file's size in bytes. */
  size: number;
}

export type ReadPiece = (offset: number, length: number) => Promise<Piece>;

export interface Progress {
  read: number;
  size: number;
}

export class FileTooLarge extends Error {
  constructor(
    readonly filename: string,
    readonly size: number,
  ) {
    super(tooLargeMessage(filename, size));
    this.name = 'FileTooLarge';
  }
}

export class OpenCancelled extends Error {
  constructor() {
    super('cancelled');
    this.name = 'OpenCancelled';
  }
}

export function tooLargeMessage(filename: string, size: number): string {
  return (
    `${filename} is ${formatFileSize(size)}: the Text Editor opens files up to ${formatFileSize(OPEN_LIMIT_BYTES)}. ` +
    'Split it into smaller files, or view it in the Terminal (less, tail).'
  );
}

export const cancelledMessage = (filename: string) => `Stopped opening ${filename}.`;

/** "12.0 MB of 60.0 MB" with the whole percentage for the bar. */
export function progressLabel({ read, size }: Progress): { text: string; percent: number } {
  const percent = size > 0 ? Math.min(100, Math.floor((read / size) * 100)) : 100;
  return { text: `${formatFileSize(read)} of ${formatFileSize(size)}`, percent };
}

/**
 * Gathers the lines of a text arriving in pieces, as CodeMirror takes them
 * (\r\n, \r and \n each end a line), so that the whole text is never split
 * in one go. A piece may end between \r and \n.
 */
export class LineGatherer {
  private readonly lines: string[] = [];
  private open = '';
  private pendingCR = false;

  add(piece: string): void {
    let text = piece;
    if (this.pendingCR) {
      this.pendingCR = false;
      this.lines.push(this.open);
      this.open = '';
      if (text.startsWith('\n')) text = text.slice(1);
    }
    if (text.endsWith('\r')) {
      this.pendingCR = true;
      text = text.slice(0, -1);
    }
    const parts = text.split(/\r\n|\r|\n/);
    parts[0] = this.open + parts[0];
    this.open = parts.pop() ?? '';
    for (const line of parts) this.lines.push(line);
  }

  finish(): Text {
    if (this.pendingCR) {
      this.lines.push(this.open);
      this.open = '';
      this.pendingCR = false;
    }
    // Called once, at the end: the last line goes in without copying the lot.
    this.lines.push(this.open);
    this.open = '';
    return Text.of(this.lines);
  }
}

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** Settles with the read, or fails as soon as the open is cancelled: a slow piece does not hold up Cancel. */
function unlessCancelled<T>(read: Promise<T>, signal: AbortSignal | undefined): Promise<T> {
  if (!signal) return read;
  return new Promise<T>((resolve, reject) => {
    const cancel = () => reject(new OpenCancelled());
    if (signal.aborted) return cancel();
    signal.addEventListener('abort', cancel, { once: true });
    read.then(resolve, reject).finally(() => signal.removeEventListener('abort', cancel));
  });
}

/**
 * Reads a text file in pieces; the first piece tells its size, and a file
 * over the limit is refused before more of it is read. Between pieces the
 * page gets to do other work, and a cancelled read stops there.
 */
export async function readInPieces(
  filename: string,
  readPiece: ReadPiece,
  { signal, onProgress, pieceBytes = PIECE_BYTES, limit = OPEN_LIMIT_BYTES }: {
    signal?: AbortSignal;
    onProgress?: (progress: Progress) => void;
    pieceBytes?: number;
    limit?: number;
  } = {},
): Promise<Text> {
  const lines = new LineGatherer();
  let offset = 0;
  let size = 0;
  for (;;) {
    if (signal?.aborted) throw new OpenCancelled();
    const piece = await unlessCancelled(readPiece(offset, pieceBytes), signal);
    if (offset === 0 && piece.size > limit) throw new FileTooLarge(filename, piece.size);
    size = Math.max(size, piece.size);
    // A file that grows while it is read is taken up to the limit, no further.
    if (piece.next > limit) throw new FileTooLarge(filename, piece.next);
    lines.add(piece.text);
    const done = piece.next <= offset || piece.next >= piece.size;
    offset = piece.next;
    onProgress?.({ read: offset, size: Math.max(size, offset) });
    if (done) break;
    await nextTask();
  }
  if (signal?.aborted) throw new OpenCancelled();
  return lines.finish();
}

/** Pieces of a file the user chose in the browser's own chooser, decoded as it would decode it whole. */
export function blobPieces(blob: Blob): ReadPiece {
  const decoder = new TextDecoder();
  return async (offset, length) => {
    const end = Math.min(blob.size, offset + length);
    const bytes = new Uint8Array(await blob.slice(offset, end).arrayBuffer());
    const text = decoder.decode(bytes, { stream: end < blob.size });
    return { text, next: end, size: blob.size };
  };
}
