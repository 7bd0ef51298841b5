import { describe, expect, it, vi } from 'vitest';
import { parseId3v1, parseId3v2, resynchronise } from './id3';
import {
  addToPlaylist, addUserStream, applyFoundTags, checkStreamUrl, laterWriter, makeTrack, mergeTracks, sortByTitle, sortByTrackNo, streamGroups, titleCollator,
  tagsFromPath, withBuiltInStreams, type Stream,
} from './library';
import { nextIndex, previousMove, formatTime } from './queue';
import { firstWindow, OVERSCAN, rowAfterKey, scrollToShow, visibleRows } from './rows';
import { SCAN_LANES, scanEntries, scanFolder, SERVER_SCAN_LANES, type ScanEntry } from './scan';
import { BUILT_IN_STREAMS, GENRES } from './streams';

// ---- ID3 fixtures, built byte by byte ---------------------------------------------------

const latin1 = (s: string) => Uint8Array.from([...s].map((c) => c.charCodeAt(0)));
const cat = (...parts: Uint8Array[]) => {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
};
const synchsafe = (n: number) => Uint8Array.of((n >> 21) & 0x7f, (n >> 14) & 0x7f, (n >> 7) & 0x7f, n & 0x7f);
const be32 = (n: number) => Uint8Array.of(n >>> 24, (n >> 16) & 0xff, (n >> 8) & 0xff, n & 0xff);
const utf16leBom = (s: string) => {
  const out = [0xff, 0xfe];
  for (const c of s) {
    const code = c.charCodeAt(0);
    out.push(code & 0xff, code >> 8);
  }
  return Uint8Array.from(out);
};

function tag(major: number, frames: Uint8Array, flags = 0, padding = 16): Uint8Array {
  const body = cat(frames, new Uint8Array(padding));
  return cat(latin1('ID3'), Uint8Array.of(major, 0, flags), synchsafe(body.length), body, latin1('audio data follows'));
}
const v22 = (id: string, body: Uint8Array) => cat(latin1(id), Uint8Array.of(body.length >> 16, (body.length >> 8) & 0xff, body.length & 0xff), body);
const v23 = (id: string, body: Uint8Array, flags = [0, 0]) => cat(latin1(id), be32(body.length), Uint8Array.from(flags), body);
const v24 = (id: string, body: Uint8Array, flags = [0, 0]) => cat(latin1(id), synchsafe(body.length), Uint8Array.from(flags), body);
const text = (encoding: number, bytes: Uint8Array) => cat(Uint8Array.of(encoding), bytes);

function v1(title: string, artist: string, album: string, year: string, track?: number): Uint8Array {
  const field = (s: string, n: number) => {
    const b = new Uint8Array(n);
    b.set(latin1(s).subarray(0, n));
    return b;
  };
  const comment = field('', 30);
  if (track !== undefined) comment[29] = track;
  return cat(latin1('TAG'), field(title, 30), field(artist, 30), field(album, 30), field(year, 4), comment, Uint8Array.of(255));
}

describe('ID3v2', () => {
  it.each([
    [
      'v2.2 with three-letter frames',
      tag(2, cat(v22('TT2', text(0, latin1('Café'))), v22('TP1', text(0, latin1('Ann'))), v22('TAL', text(0, latin1('First'))),
        v22('TRK', text(0, latin1('3/12'))), v22('TYE', text(0, latin1('1999'))))),
      { title: 'Café', artist: 'Ann', album: 'First', trackNo: 3, year: 1999 },
    ],
    [
      'v2.3 with UTF-16 and a byte-order mark',
      tag(3, cat(v23('TIT2', text(1, utf16leBom('Łódź\0'))), v23('TPE1', text(1, utf16leBom('Zoë'))), v23('TYER', text(0, latin1('2004'))))),
      { title: 'Łódź', artist: 'Zoë', year: 2004 },
    ],
    [
      'v2.4 with synchsafe frame sizes past 127 bytes and UTF-8',
      tag(4, cat(v24('TIT2', text(3, new TextEncoder().encode('Ä'.repeat(100)))), v24('TDRC', text(3, latin1('2021-05-01'))),
        v24('TALB', text(2, Uint8Array.of(0, 0x41, 0, 0x42))))),
      { title: 'Ä'.repeat(100), year: 2021, album: 'AB' },
    ],
    [
      'v2.3 with an extended header',
      tag(3, cat(be32(6), new Uint8Array(6), v23('TIT2', text(0, latin1('After ext')))), 0x40),
      { title: 'After ext' },
    ],
    [
      'v2.4 with an extended header (size includes itself)',
      tag(4, cat(synchsafe(6), Uint8Array.of(1, 0), v24('TIT2', text(3, latin1('Four ext')))), 0x40),
      { title: 'Four ext' },
    ],
  ])('%s', (_name, bytes, want) => {
    expect(parseId3v2(bytes)).toEqual(want);
  });

  it('undoes tag-wide unsynchronisation (v2.3) and per-frame unsynchronisation (v2.4)', () => {
    // "ÿ" is 0xFF in ISO-8859-1; unsynchronisation inserts 0x00 after it.
    const raw = v23('TIT2', text(0, latin1('aÿb')));
    const unsynced = cat(raw.subarray(0, 13), Uint8Array.of(0), raw.subarray(13));
    // The frame size counts the bytes before unsynchronisation.
    expect(parseId3v2(tag(3, unsynced, 0x80))).toEqual({ title: 'aÿb' });
    const frame = cat(latin1('TIT2'), synchsafe(5), Uint8Array.of(0, 0x02), text(0, Uint8Array.of(0x61, 0xff, 0x00, 0x62)));
    expect(parseId3v2(tag(4, frame))).toEqual({ title: 'aÿb' });
    expect(resynchronise(Uint8Array.of(0xff, 0x00, 0xff, 0x00, 0x00))).toEqual(Uint8Array.of(0xff, 0xff, 0x00));
  });

  it('stops at padding, at an oversized frame, and ignores what is not a tag', () => {
    const oversized = cat(v23('TIT2', text(0, latin1('ok'))), latin1('TPE1'), be32(9999), Uint8Array.of(0, 0));
    expect(parseId3v2(tag(3, oversized))).toEqual({ title: 'ok' });
    expect(parseId3v2(latin1('RIFF....WAVE'))).toBeNull();
    expect(parseId3v2(latin1('ID3'))).toBeNull();
    // A tag cut short by the 256 KiB read keeps the frames that fit.
    const cut = tag(3, cat(v23('TIT2', text(0, latin1('kept'))), v23('TPE1', text(0, latin1('x'.repeat(50))))));
    expect(parseId3v2(cut.subarray(0, 35))).toEqual({ title: 'kept' });
  });
});

describe('ID3v1', () => {
  it.each([
    ['full tag with a track number', cat(latin1('mp3 frames…'), v1('Song', 'Band', 'Record', '1987', 7)), { title: 'Song', artist: 'Band', album: 'Record', year: 1987, trackNo: 7 }],
    ['no track number', v1('Only title', '', '', ''), { title: 'Only title' }],
    ['no TAG marker', new Uint8Array(128), null],
    ['too short', latin1('TAG'), null],
  ])('%s', (_name, bytes, want) => {
    expect(parseId3v1(bytes)).toEqual(want);
  });
});

describe('library', () => {
  it.each([
    ['/home/u/Music/Artist - Song.mp3', { title: 'Song', artist: 'Artist' }],
    ['/home/u/Jazz/Blue.flac', { title: 'Blue', album: 'Jazz' }],
    ['/cloud/nextcloud/ - dash.ogg', { title: ' - dash' }],
    ['/x/cloud/A - B - C.wav', { title: 'B - C', artist: 'A' }],
    ['/Album/noext', { title: 'noext', album: 'Album' }],
    // Doubled and trailing slashes, and paths without a folder.
    ['/m//Jazz//Blue.flac', { title: 'Blue', album: 'Jazz' }],
    ['/m/Jazz/Blue.flac/', { title: 'Blue', album: 'Jazz' }],
    ['Jazz/Blue.flac', { title: 'Blue', album: 'Jazz' }],
    ['/Blue.flac', { title: 'Blue' }],
    ['Blue.flac', { title: 'Blue' }],
  ])('tags from %s', (path, want) => {
    expect(tagsFromPath(path)).toEqual(want);
  });

  it('keeps one track per path with its first addedAt', () => {
    const a = makeTrack('/m/a.mp3', 'local', 1);
    const merged = mergeTracks([a], [makeTrack('/m/a.mp3', 'local', 2), makeTrack('/m/b.mp3', 'local', 2), makeTrack('/m/b.mp3', 'local', 3)]);
    expect(merged.map((t) => [t.path, t.addedAt])).toEqual([['/m/a.mp3', 1], ['/m/b.mp3', 2]]);
    expect(merged[1]).toMatchObject({ id: 'lib:/m/b.mp3', ext: 'mp3', enriched: false });
  });

  it('lets found tags replace path tags only when not empty', () => {
    const t = makeTrack('/m/Music/Ann - Old.mp3', 'local', 1);
    expect(applyFoundTags(t, { title: '  ', artist: 'Bo', trackNo: 2 }).tags).toEqual({ title: 'Old', artist: 'Bo', trackNo: 2 });
    expect(applyFoundTags(t, null)).toMatchObject({ enriched: true, tags: t.tags });
  });

  it('sorts by the title shown, case-insensitively, falling back to the file name', () => {
    const mk = (path: string, title: string) => ({ ...makeTrack(path, 'local', 0), tags: { title } });
    expect(sortByTitle([mk('/a/c.mp3', 'beta'), mk('/a/zed.mp3', ' '), mk('/a/a.mp3', 'Alpha'), mk('/a/b.mp3', 'alpha 2')]).map((t) => t.path))
      .toEqual(['/a/a.mp3', '/a/b.mp3', '/a/c.mp3', '/a/zed.mp3']);
  });

  it.each(['en-US', 'en-US-u-va-posix', 'de-DE'])('orders titles case-insensitively when the engine runs in %s', (locale) => {
    const titles = ['banana', 'Zed', 'apple', 'Éclair', 'Cherry'];
    expect([...titles].sort(titleCollator(locale).compare)).toEqual(['apple', 'banana', 'Cherry', 'Éclair', 'Zed']);
  });

  it('writes the latest value once, a while after the first change, or at once when flushed', () => {
    vi.useFakeTimers();
    try {
      const written: number[] = [];
      const later = laterWriter<number>((v) => written.push(v), 500);
      later.set(1);
      later.set(2);
      vi.advanceTimersByTime(499);
      expect(written).toEqual([]);
      later.set(3);
      vi.advanceTimersByTime(1);
      expect(written).toEqual([3]);
      later.set(4);
      later.flush();
      later.flush();
      vi.advanceTimersByTime(1000);
      expect(written).toEqual([3, 4]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('orders by track number, tracks without one last, then by title', () => {
    const mk = (title: string, trackNo?: number) => ({ ...makeTrack(`/a/${title}.mp3`, 'local', 0), tags: { title, ...(trackNo ? { trackNo } : {}) } });
    expect(sortByTrackNo([mk('z'), mk('b', 2), mk('a'), mk('c', 1)]).map((t) => t.tags.title)).toEqual(['c', 'b', 'a', 'z']);
  });
});

describe('streams and playlists', () => {
  it('has 45 built-in streams in nine genres in the fixed order and counts', () => {
    const counts = GENRES.map((g) => BUILT_IN_STREAMS.filter((s) => s.genre === g).length);
    expect(counts).toEqual([4, 10, 3, 11, 5, 3, 2, 4, 3]);
    expect(new Set(BUILT_IN_STREAMS.map((s) => s.id)).size).toBe(45);
    expect(BUILT_IN_STREAMS.every((s) => s.url.startsWith('https://'))).toBe(true);
  });

  it('names user streams by their count, with unique ids, and groups them first', () => {
    let n = 0;
    const id = () => `uuid-${++n}`;
    const once = addUserStream(withBuiltInStreams([]), 'https://a.example/1', id);
    const twice = addUserStream(once, 'https://a.example/2', id);
    const mine = twice.filter((s) => s.genre === 'My Streams');
    expect(mine.map((s) => [s.title, s.id])).toEqual([['Custom Stream 1', 'stream-uuid-1'], ['Custom Stream 2', 'stream-uuid-2']]);
    const groups = streamGroups([...twice, { id: 'x', title: 'X', genre: 'Other', url: 'https://x' } as Stream]);
    expect(groups.map((g) => g.genre)).toEqual(['My Streams', ...GENRES, 'Other']);
  });

  it('appends missing built-in streams to the stored list', () => {
    const stored = [{ ...BUILT_IN_STREAMS[0]!, title: 'Renamed' }];
    const loaded = withBuiltInStreams(stored);
    expect(loaded).toHaveLength(45);
    expect(loaded[0]!.title).toBe('Renamed');
  });

  it.each([
    ['https://radio.example/live', true],
    ['http://radio.example:8000/a.mp3', true],
    ['  https://radio.example/x  ', true],
    ['javascript:alert(1)', false],
    ['file:///etc/passwd', false],
    ['ftp://radio.example/a', false],
    ['radio.example', false],
  ])('stream address %s accepted: %s', (url, ok) => {
    expect('url' in checkStreamUrl(url)).toBe(ok);
  });

  it('does not add a track to a playlist twice', () => {
    const lists = [{ id: 'p', name: 'Mix', paths: ['/a.mp3'] }];
    expect(addToPlaylist(lists, 'p', '/a.mp3').added).toBe(false);
    expect(addToPlaylist(lists, 'p', '/b.mp3')).toEqual({ added: true, lists: [{ id: 'p', name: 'Mix', paths: ['/a.mp3', '/b.mp3'] }] });
  });
});

describe('queue', () => {
  it.each([
    // length, index, shuffle, repeat, random, next
    [3, 0, false, false, 0, 1],
    [3, 2, false, false, 0, null],
    [3, 2, false, true, 0, 0],
    [1, 0, true, false, 0.9, null],
    [1, 0, true, true, 0.9, 0],
    [3, 1, true, false, 0, 0],
    [3, 1, true, false, 0.5, 2],
    [3, 0, true, false, 0.99, 2],
    [0, -1, false, true, 0, null],
  ])('next of %i items from %i (shuffle %s, repeat %s, random %d) is %s', (length, index, shuffle, repeat, r, want) => {
    expect(nextIndex({ length, index, shuffle, repeat }, () => r)).toBe(want);
  });

  it('never picks the current item when shuffling', () => {
    for (let r = 0; r < 1; r += 0.01) expect(nextIndex({ length: 4, index: 2, shuffle: true, repeat: false }, () => r)).not.toBe(2);
  });

  it.each([
    [5, 1, false, { restart: true }],
    [2, 1, false, { index: 0 }],
    [3, 1, false, { index: 0 }],
    [3.01, 1, false, { restart: true }],
    [1, 0, false, { index: 0 }],
    [1, 0, true, { index: 2 }],
  ])('Previous at %d s on item %i (repeat %s)', (played, index, repeat, want) => {
    expect(previousMove({ length: 3, index, shuffle: false, repeat }, played)).toEqual(want);
  });

  it.each([[0, '0:00'], [59.9, '0:59'], [61, '1:01'], [3600, '60:00'], [Number.NaN, '0:00'], [Infinity, '0:00']])('formats %d as %s', (s, want) => {
    expect(formatTime(s)).toBe(want);
  });
});

describe('scan', () => {
  const tree: Record<string, ScanEntry[]> = {
    '/m': [{ name: 'a.mp3', kind: 'file' }, { name: 'notes.txt', kind: 'file' }, { name: '.hidden', kind: 'folder' }, { name: 'sub', kind: 'folder' }, { name: 'locked', kind: 'folder' }, { name: '.x.mp3', kind: 'file' }],
    '/m/.hidden': [{ name: 'secret.mp3', kind: 'file' }, { name: 'deeper', kind: 'folder' }],
    '/m/.hidden/deeper': [{ name: 'deep.mp3', kind: 'file' }],
    '/m/sub': [{ name: 'B.FLAC', kind: 'file' }, { name: 'c.wav', kind: 'file' }],
  };
  const list = async (p: string) => {
    const entries = tree[p];
    if (!entries) throw new Error('Permission denied');
    return entries;
  };

  it('finds audio files breadth-first, skipping hidden entries and unreadable folders', async () => {
    const progress: number[] = [];
    expect(await scanFolder('/m', list, (n) => progress.push(n))).toEqual(['/m/a.mp3', '/m/sub/B.FLAC', '/m/sub/c.wav']);
    expect(progress).toEqual([1, 3]);
  });

  it.each([
    ['the disk', undefined, SCAN_LANES],
    ['the server', SERVER_SCAN_LANES, SERVER_SCAN_LANES],
  ])('lists many folders at once from %s, yet answers in breadth-first order whichever listing ends first', async (_, lanes, want) => {
    let inFlight = 0, most = 0;
    const folders = 2 * want;
    // Folder i of the top level answers after (folders - i) ms: later folders come back first.
    const slow = async (p: string): Promise<ScanEntry[]> => {
      inFlight++;
      most = Math.max(most, inFlight);
      const i = p === '/r' ? -1 : Number(p.split('/')[2]!.slice(1));
      await new Promise((r) => setTimeout(r, p === '/r' ? 0 : folders - i));
      inFlight--;
      if (p === '/r') return Array.from({ length: folders }, (_, k) => ({ name: `f${k}`, kind: 'folder' as const }));
      return [{ name: `t${i}.mp3`, kind: 'file' }];
    };
    expect(await scanFolder('/r', slow, undefined, undefined, lanes)).toEqual(Array.from({ length: folders }, (_, k) => `/r/f${k}/t${k}.mp3`));
    expect(most).toBe(want);
  });

  it('stops at depth 8 below the folder', async () => {
    const deep = async (p: string): Promise<ScanEntry[]> => [{ name: 'd', kind: 'folder' }, { name: `t${p.split('/').length - 2}.mp3`, kind: 'file' }];
    const found = await scanFolder('/r', deep);
    expect(found.at(-1)).toBe(`/r${'/d'.repeat(8)}/t8.mp3`);
    expect(found).toHaveLength(9);
  });

  it('lists at most 2000 folders and can be cancelled', async () => {
    let listed = 0;
    const wide = async (): Promise<ScanEntry[]> => {
      listed++;
      return Array.from({ length: 50 }, (_, i) => ({ name: `f${i}`, kind: 'folder' as const }));
    };
    await scanFolder('/w', wide);
    expect(listed).toBe(2000);
    const abort = new AbortController();
    abort.abort();
    await expect(scanFolder('/w', wide, () => {}, abort.signal)).rejects.toThrow('Scan cancelled');
  });

  it('makes each folder\'s records as its answer comes in, while other listings are still out', async () => {
    let releaseB = () => {};
    const made: string[] = [];
    const tree = async (p: string): Promise<ScanEntry[]> => {
      if (p === '/r') return [{ name: 'a', kind: 'folder' }, { name: 'b', kind: 'folder' }];
      if (p === '/r/b') await new Promise<void>((r) => (releaseB = r));
      return [{ name: 'x.mp3', kind: 'file' }, { name: 'cover.jpg', kind: 'file' }];
    };
    const scanning = scanFolder('/r', tree, undefined, undefined, 4, (path) => (made.push(path), { path }));
    await vi.waitFor(() => expect(made).toEqual(['/r/a/x.mp3']));
    releaseB();
    expect(await scanning).toEqual([{ path: '/r/a/x.mp3' }, { path: '/r/b/x.mp3' }]);
  });

  it('reads names and kinds from a local listing, skipping malformed entries', () => {
    expect(scanEntries([{ name: 'a', type: 'folder', size: '1' }, { name: 'b.mp3', type: 'file' }, { type: 'file' }, null, { name: 3 }])).toEqual([
      { name: 'a', kind: 'folder' }, { name: 'b.mp3', kind: 'file' },
    ]);
    expect(scanEntries({ error: 'x' })).toEqual([]);
  });

  it('ends when cancelled while a listing is still unanswered', async () => {
    const abort = new AbortController();
    const scanning = scanFolder('/w', () => new Promise<ScanEntry[]>(() => {}), () => {}, abort.signal);
    abort.abort();
    await expect(scanning).rejects.toThrow('Scan cancelled');
  });
});

// ---- the virtualised track list ---------------------------------------------------------

describe('track list rows', () => {
  const win = (scrollTop: number, viewHeight: number, listTop = 0) => ({ scrollTop, viewHeight, listTop });
  it.each([
    ['top of a long list', win(0, 320), 2000, { first: 0, last: 18 }],
    ['scrolled to the middle', win(32_000, 320), 2000, { first: 992, last: 1018 }],
    ['at the very end', win(2000 * 32 - 320, 320), 2000, { first: 1982, last: 2000 }],
    ['list below other content, not reached yet', win(0, 320, 400), 2000, { first: 0, last: 6 }],
    ['list below other content, partly scrolled', win(464, 320, 400), 2000, { first: 0, last: 20 }],
    ['fewer rows than fit', win(0, 600), 3, { first: 0, last: 3 }],
    ['list scrolled far above the view', win(99_999, 320), 10, { first: 10, last: 10 }],
    ['empty', win(0, 320), 0, { first: 0, last: 0 }],
  ])('%s', (_what, w, count, expected) => {
    expect(visibleRows(w, count)).toEqual(expected);
  });

  it.each([
    ['before the list is in a scroller', null, { scrollTop: 0, viewHeight: 600, listTop: 0, overscan: OVERSCAN }],
    ['at the top: the rows in view only', { scrollTop: 0, clientHeight: 400 }, { scrollTop: 0, viewHeight: 400, listTop: 0, overscan: 0 }],
    ['scrolled: the rows around the view too', { scrollTop: 90, clientHeight: 400 }, { scrollTop: 90, viewHeight: 400, listTop: 0, overscan: OVERSCAN }],
  ])('a list\'s first window %s', (_what, scroller, expected) => {
    expect(firstWindow(scroller)).toEqual(expected);
  });

  it('draws at first every row that shows, wherever the list turns out to start', () => {
    const first = firstWindow({ scrollTop: 0, clientHeight: 400 });
    const drawn = visibleRows(first, 2000, 32, first.overscan);
    expect(drawn).toEqual({ first: 0, last: 13 });
    for (const listTop of [0, 12, 150]) {
      const shown = visibleRows({ ...first, listTop }, 2000, 32, 0);
      expect(shown.first).toBeGreaterThanOrEqual(drawn.first);
      expect(shown.last).toBeLessThanOrEqual(drawn.last);
    }
  });

  it.each([
    ['ArrowDown', -1, 0], ['ArrowDown', 4, 5], ['ArrowDown', 9, 9], ['ArrowUp', -1, 0], ['ArrowUp', 0, 0], ['ArrowUp', 5, 4],
    ['PageDown', 2, 6], ['PageDown', 8, 9], ['PageUp', 7, 3], ['PageUp', 1, 0], ['Home', 6, 0], ['End', 0, 9],
    ['a', 3, null], ['Enter', 3, null],
  ] as const)('%s from row %i goes to %s', (key, from, to) => {
    expect(rowAfterKey(key, from, 10, 4)).toBe(to);
  });

  it('scrolls only as far as needed to show a row', () => {
    expect(scrollToShow(5, win(0, 320))).toBeNull();
    expect(scrollToShow(10, win(0, 320))).toBe(11 * 32 - 320);
    expect(scrollToShow(2, win(200, 320))).toBe(64);
    expect(scrollToShow(0, win(0, 320, 120))).toBeNull();
    expect(scrollToShow(9, win(0, 320, 120))).toBe(120 + 10 * 32 - 320);
  });

  it('a WAV needs no tag read; other formats wait for theirs', () => {
    expect(makeTrack('/m/a.wav', 'local', 0).enriched).toBe(true);
    expect(makeTrack('/m/a.mp3', 'local', 0).enriched).toBe(false);
  });
});
