import { Text } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
import {
  blobPieces,
  FileTooLarge,
  LineGatherer,
  OPEN_LIMIT_BYTES,
  OpenCancelled,
  progressLabel,
  readInPieces,
  tooLargeMessage,
  type Piece,
  type Progress,
  type ReadPiece,
} from './largeFile';

const whole = (text: string) => Text.of(text.split(/\r\n|\r|\n/));

/** A file in memory served like the native command: pieces end on whole characters (here: UTF-16 units). */
function servedFile(text: string, size = text.length): { read: ReadPiece; calls: Array<[number, number]> } {
  const calls: Array<[number, number]> = [];
  return {
    calls,
    read: async (offset, length) => {
      calls.push([offset, length]);
      const end = Math.min(text.length, offset + length);
      return { text: text.slice(offset, end), next: end, size } satisfies Piece;
    },
  };
}

describe('LineGatherer', () => {
  // Every way of cutting these texts into pieces gives the lines of the whole text.
  it.each([
    ['plain lines', 'one\ntwo\nthree'],
    ['a final line break', 'one\ntwo\n'],
    ['CR LF cut between CR and LF', 'a\r\nb\r\nc'],
    ['lone CRs, and CR at the very end', 'a\rb\r'],
    ['CR then CR LF', 'a\r\r\nb'],
    ['empty lines only', '\n\n\r\n\r'],
    ['nothing', ''],
  ])('%s', (_name, text) => {
    for (let size = 1; size <= Math.max(1, text.length); size++) {
      const lines = new LineGatherer();
      for (let i = 0; i < text.length; i += size) lines.add(text.slice(i, i + size));
      const got = lines.finish();
      expect(got.toJSON(), `pieces of ${size}`).toEqual(whole(text).toJSON());
    }
  });
});

describe('readInPieces', () => {
  it('reads the whole file piece after piece, reporting progress after each', async () => {
    const text = 'line one\nline two\r\nline three\n'.repeat(5);
    const file = servedFile(text);
    const progress: Progress[] = [];
    const doc = await readInPieces('a.log', file.read, { pieceBytes: 16, onProgress: (p) => progress.push(p) });
    expect(doc.toString()).toBe(whole(text).toString());
    expect(file.calls.map(([offset]) => offset)).toEqual(Array.from({ length: Math.ceil(text.length / 16) }, (_, i) => i * 16));
    expect(progress.at(-1)).toEqual({ read: text.length, size: text.length });
    expect(progress.map((p) => p.read)).toEqual([...progress.map((p) => p.read)].sort((a, b) => a - b));
  });

  it.each([
    ['an empty file', '', 0],
    ['a file that shrank after its size was taken', 'short', 100],
  ])('ends on %s', async (_name, text, size) => {
    const file = servedFile(text, size);
    const doc = await readInPieces('a.txt', file.read, { pieceBytes: 4 });
    expect(doc.toString()).toBe(text);
  });

  it('refuses a file over the limit after its first piece, naming its size', async () => {
    const file = servedFile('x'.repeat(40));
    const error = await readInPieces('huge.log', file.read, { pieceBytes: 8, limit: 32 }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(FileTooLarge);
    expect((error as FileTooLarge).size).toBe(40);
    expect(file.calls).toHaveLength(1);
  });

  it('refuses a file that grows past the limit while it is read', async () => {
    let size = 16;
    const read: ReadPiece = async (offset, length) => {
      size += 16;
      return { text: 'y'.repeat(length), next: offset + length, size };
    };
    await expect(readInPieces('growing.log', read, { pieceBytes: 8, limit: 32 })).rejects.toBeInstanceOf(FileTooLarge);
  });

  it('stops between pieces once cancelled, and after the last piece too', async () => {
    const text = 'z'.repeat(64);
    for (const stopAfter of [1, 4]) {
      const file = servedFile(text);
      const controller = new AbortController();
      const onProgress = () => {
        if (file.calls.length === stopAfter) controller.abort();
      };
      await expect(
        readInPieces('a.txt', file.read, { pieceBytes: 16, signal: controller.signal, onProgress }),
      ).rejects.toBeInstanceOf(OpenCancelled);
      expect(file.calls).toHaveLength(stopAfter);
    }
    // A piece that never comes does not hold up Cancel.
    const controller = new AbortController();
    const reading = readInPieces('stuck.txt', () => new Promise<Piece>(() => {}), { signal: controller.signal });
    controller.abort();
    await expect(reading).rejects.toBeInstanceOf(OpenCancelled);
  });
});

describe('messages', () => {
  it('names the size, the limit and what to do instead', () => {
    expect(tooLargeMessage('server.log', 100 * 1024 * 1024)).toBe(
      'server.log is 100.0 MB: the Text Editor opens files up to 64.0 MB. Split it into smaller files, or view it in the Terminal (less, tail).',
    );
    expect(OPEN_LIMIT_BYTES).toBeLessThan(128 * 1024 * 1024); // the native side refuses anything larger with a vaguer message
  });

  it.each([
    [{ read: 0, size: 0 }, '0 B of 0 B', 100],
    [{ read: 3 * 1024 * 1024, size: 60 * 1024 * 1024 }, '3.0 MB of 60.0 MB', 5],
    [{ read: 60 * 1024 * 1024, size: 60 * 1024 * 1024 }, '60.0 MB of 60.0 MB', 100],
    [{ read: 70, size: 60 }, '70 B of 60 B', 100],
  ])('progress %o', (progress, text, percent) => {
    expect(progressLabel(progress)).toEqual({ text, percent });
  });
});

describe('blobPieces', () => {
  it('decodes characters cut between pieces as the whole file decodes', async () => {
    const text = 'a\u00e9b\u20acc\u{1F600}d\nend';
    const blob = new Blob([text]);
    for (const pieceBytes of [1, 2, 3, 5]) {
      const doc = await readInPieces('x.txt', blobPieces(blob), { pieceBytes });
      expect(doc.toString(), `pieces of ${pieceBytes}`).toBe(text);
    }
  });
});
