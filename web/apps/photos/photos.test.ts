import { describe, expect, it } from 'vitest';
import { createLocalAlbum, groupByDay, walkPictures, wheelScale, zoomAbout, type Photo, type WalkEntry } from './photosModel';

const at = (iso: string) => new Date(iso).toISOString();

describe('local library walk', () => {
  it('skips hidden and tool folders, unreadable folders and non-photos; newest first', async () => {
    const tree: Record<string, WalkEntry[]> = {
      '/P': [
        { name: 'a.JPG', type: 'file', modified: at('2024-01-01T10:00:00') },
        { name: 'notes.txt', type: 'file', modified: at('2024-01-05T10:00:00') },
        { name: '.cache', type: 'folder', modified: '' },
        { name: 'node_modules', type: 'folder', modified: '' },
        { name: 'AppData', type: 'folder', modified: '' },
        { name: 'Trips', type: 'folder', modified: '' },
        { name: 'locked', type: 'folder', modified: '' },
      ],
      '/P/.cache': [{ name: 'x.png', type: 'file', modified: at('2024-02-01') }],
      '/P/node_modules': [{ name: 'y.png', type: 'file', modified: at('2024-02-01') }],
      '/P/AppData': [{ name: 'z.png', type: 'file', modified: at('2024-02-01') }],
      '/P/Trips': [{ name: 'b.heic', type: 'file', modified: at('2024-03-01T09:00:00') }, { name: 'c.webp', type: 'file', modified: 'bad' }],
    };
    const photos = await walkPictures('/P', async (p) => {
      if (!tree[p]) throw new Error('Permission denied');
      return tree[p]!;
    }, new Set(['/P/a.JPG']));
    expect(photos.map((p) => [p.path, p.favourite])).toEqual([['/P/Trips/b.heic', false], ['/P/a.JPG', true], ['/P/Trips/c.webp', false]]);
    expect(photos[2]!.takenMs).toBe(0);
  });

  it('lists photos down to the sixth level below Pictures, not the seventh', async () => {
    const photos = await walkPictures('/P', async (p) => {
      const level = p.split('/').length - 2;
      return [{ name: 'd', type: 'folder', modified: '' }, { name: `level${level}.png`, type: 'file', modified: at('2024-01-01') }];
    }, new Set());
    const levels = photos.map((p) => p.name).sort();
    expect(levels).toContain('level6.png');
    expect(levels).not.toContain('level7.png');
    expect(levels).toHaveLength(7);
  });

  it('stops at 5000 photos', async () => {
    const photos = await walkPictures('/P', async () => Array.from({ length: 6000 }, (_, i) => ({ name: `${i}.png`, type: 'file' as const, modified: at('2024-01-01') })), new Set());
    expect(photos).toHaveLength(5000);
  });
});

describe('day groups', () => {
  it('groups by local calendar day with a full date heading and "Unknown date" for 0', () => {
    const p = (id: string, ms: number): Photo => ({ id, path: id, name: id, takenMs: ms, favourite: false, trashed: false });
    const groups = groupByDay([p('a', new Date(2024, 4, 3, 23, 59).getTime()), p('b', new Date(2024, 4, 3, 0, 1).getTime()), p('c', new Date(2024, 4, 2, 12).getTime()), p('d', 0)], 'en-GB');
    expect(groups.map((g) => [g.heading.replace(',', ''), g.photos.map((x) => x.id)])).toEqual([
      ['Friday 3 May 2024', ['a', 'b']],
      ['Thursday 2 May 2024', ['c']],
      ['Unknown date', ['d']],
    ]);
  });
});

describe('albums and zoom', () => {
  it('numbers local album ids by the albums before them', () => {
    const one = createLocalAlbum([], 'Trip');
    expect(createLocalAlbum(one, 'Trip').map((a) => a.id)).toEqual(['local-Trip-0', 'local-Trip-1']);
  });

  it('keeps wheel zoom between 100% and 600%', () => {
    let s = 1;
    for (let i = 0; i < 200; i++) s = wheelScale(s, -120, true);
    expect(s).toBe(6);
    for (let i = 0; i < 200; i++) s = wheelScale(s, 120, false);
    expect(s).toBe(1);
    expect(wheelScale(1, -100, false)).toBeCloseTo(Math.exp(0.22));
    expect(wheelScale(1, -10, true)).toBeCloseTo(Math.exp(0.12));
  });

  it('zooms about the pointer and resets the position at 100%', () => {
    const v = zoomAbout({ scale: 1, x: 0, y: 0 }, 2, 100, 50);
    expect(v).toEqual({ scale: 2, x: -100, y: -50 });
    expect(zoomAbout(v, 1, 10, 10)).toEqual({ scale: 1, x: 0, y: 0 });
  });
});
