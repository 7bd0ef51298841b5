import { afterEach, describe, expect, it, vi } from 'vitest';
import { makeTrack } from './library';

vi.mock('../../shell/bridge', () => ({ isLocalMode: () => false, localMediaUrl: (p: string) => `media://${p}` }));
vi.mock('../../shell/server/files', () => ({ downloadRequest: (p: string) => ({ url: `https://ws.test/dl${p}`, headers: { authorization: 'Bearer t' } }) }));

const { readTags, TAG_HEAD_BYTES } = await import('./sources');

const latin1 = (s: string) => Uint8Array.from([...s].map((c) => c.charCodeAt(0)));
const synchsafe = (n: number) => Uint8Array.of((n >> 21) & 0x7f, (n >> 14) & 0x7f, (n >> 7) & 0x7f, n & 0x7f);
function id3(title: string): Uint8Array {
  const body = Uint8Array.from([0, ...latin1(title)]);
  const frame = Uint8Array.from([...latin1('TIT2'), ...synchsafe(body.length), 0, 0, ...body]);
  return Uint8Array.from([...latin1('ID3'), 4, 0, 0, ...synchsafe(frame.length), ...frame]);
}

/** A file of `size` bytes starting with `head`, served in 64 KiB chunks; counts the chunks read. */
function served(head: Uint8Array, size: number) {
  const file = new Uint8Array(size);
  file.set(head);
  const seen = { chunks: 0, cancelled: false };
  const body = () =>
    new ReadableStream<Uint8Array>({
      pull(controller) {
        const at = seen.chunks++ * 65_536;
        if (at >= size) return controller.close();
        controller.enqueue(file.slice(at, at + 65_536));
      },
      cancel() {
        seen.cancelled = true;
      },
    });
  return { file, seen, body };
}

afterEach(() => vi.unstubAllGlobals());

describe('reading tags over the network', () => {
  it.each([
    // status, whether the server honours ranges, the title found
    ['a server that answers the range with 206', 206, 'Ranged'],
    ['a server that ignores the range and sends the whole file with 200', 200, 'Whole'],
    ['a server that fails', 500, null],
  ] as const)('%s', async (_, status, title) => {
    const size = 8 * TAG_HEAD_BYTES;
    const { file, seen, body } = served(id3(title ?? 'x'), size);
    const asked: string[] = [];
    vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
      asked.push(`${url} ${(init.headers as Record<string, string>).range}`);
      if (status === 206) return new Response(file.slice(0, TAG_HEAD_BYTES), { status });
      return new Response(status === 200 ? body() : 'down', { status });
    });
    const found = await readTags(makeTrack('/Music/a.flac', 'workspace', 0));
    expect(found?.title ?? null).toBe(title);
    expect(asked).toEqual([`https://ws.test/dl/Music/a.flac bytes=0-${TAG_HEAD_BYTES - 1}`]);
    if (status === 200) {
      // Only the head was read; the rest of the file stayed on the wire.
      expect(seen.chunks).toBeLessThanOrEqual(TAG_HEAD_BYTES / 65_536 + 1);
      expect(seen.cancelled).toBe(true);
    }
  });

  it('does not read a whole file for the ID3v1 tail when the range is ignored', async () => {
    const { seen, body } = served(new Uint8Array(0), 4 * TAG_HEAD_BYTES);
    vi.stubGlobal('fetch', async () => new Response(body(), { status: 200 }));
    expect(await readTags(makeTrack('/Music/b.mp3', 'workspace', 0))).toBeNull();
    expect(seen.chunks).toBeLessThanOrEqual(TAG_HEAD_BYTES / 65_536 + 2);
  });
});
