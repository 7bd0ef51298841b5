// The Music Player, Photos and Screenshots in Chromium over a stand-in disk:
// a scanned library in a list that draws only the rows on screen, the queue's
// buttons, Photos' day groups, favourites and lightbox, and Screenshots' day
// folders with a multi-select delete.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openDesktop, openFromLauncher, startHarness, windowOf, type Desktop, type Harness } from './harness';

const T = { timeout: 15_000 };
let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

type Tree = Record<string, Array<{ name: string; type: 'file' | 'folder'; modifiedEpochMs?: number }>>;

/** A folder tree served by `native_list_directory`; `native_delete_path` removes from it. */
async function disk(page: Page, tree: Tree): Promise<void> {
  await page.evaluate((t) => {
    const folders = t as Tree;
    const control = window.__ORLINDE_TEST__;
    control.handlers.native_list_directory = (args) => {
      const path = String((args as { path: string }).path).replace(/(.)\/$/, '$1');
      const entries = folders[path];
      if (!entries) throw `Directory not found: ${path}`;
      return entries.map((e) => ({ size: '1 KB', modifiedEpochMs: 0, ...e }));
    };
    control.handlers.native_delete_path = (args) => {
      const path = String((args as { path: string }).path);
      const at = path.lastIndexOf('/');
      const list = folders[path.slice(0, at)];
      const i = list?.findIndex((e) => e.name === path.slice(at + 1)) ?? -1;
      if (!list || i < 0) throw `Not found: ${path}`;
      list.splice(i, 1);
      return null;
    };
  }, tree);
}

// ---- Music Player -----------------------------------------------------------------------

const music = (page: Page) => windowOf(page, 'music-player');
const musicStatus = (page: Page) => music(page).getByTestId('music-status').textContent();
const nowTitle = (page: Page) => music(page).getByTestId('music-now-title').textContent();
const shownRows = (page: Page) => music(page).locator('[data-testid=music-tracks] [role=option]');
const selectedTitle = (page: Page) =>
  music(page).locator('[data-testid=music-tracks] [aria-selected=true] .ow-music__cell-title').textContent();

/** 30 artists of 50 songs; the first six folders hold MP3s (300 of them, more than one batch of tag reads). */
function musicTree(): Tree {
  const tree: Tree = {
    '/home/tester': [{ name: 'Music', type: 'folder' }, { name: 'notes.txt', type: 'file' }],
    '/home/tester/Music': [{ name: '.cache', type: 'folder' }, { name: 'cover.jpg', type: 'file' }],
    '/home/tester/Music/.cache': [{ name: 'hidden.mp3', type: 'file' }],
  };
  for (let a = 0; a < 30; a++) {
    const folder = `artist-${String(a).padStart(2, '0')}`;
    tree['/home/tester/Music']!.push({ name: folder, type: 'folder' });
    tree[`/home/tester/Music/${folder}`] = Array.from({ length: 50 }, (_, t) => ({
      name: `Artist ${a} - Song ${String(a * 50 + t).padStart(4, '0')}.${a < 6 ? 'mp3' : 'wav'}`,
      type: 'file' as const,
    }));
  }
  return tree;
}

async function openMusic(d: Desktop): Promise<void> {
  await openFromLauncher(d.page, 'music-player');
  await music(d.page).getByTestId('music-status').waitFor();
}

/** The Music Player over the test tree, its folder picker showing the Music folder. */
async function openMusicFolderInPicker(): Promise<Desktop> {
  const d = await openDesktop(h);
  await disk(d.page, musicTree());
  await openMusic(d);
  await music(d.page).getByRole('button', { name: 'Add Music', exact: true }).click();
  await d.page.locator('[data-testid=file-picker-list] [data-name=Music]').dblclick();
  await d.page.locator('[data-testid=file-picker-list] [data-name=artist-00]').waitFor();
  return d;
}

describe('Music Player', () => {
  it('scans a folder into a Songs list that draws only the rows in view, reads every tag, and keeps the keyboard', async () => {
    const d = await openMusicFolderInPicker();
    await d.page.locator('.ow-picker__confirm').click();
    await expect.poll(() => musicStatus(d.page), T).toBe('Added 1500 track(s) from Music');
    await expect.poll(() => music(d.page).locator('h2').textContent()).toBe('Songs');

    const list = music(d.page).getByTestId('music-tracks');
    expect(await list.getAttribute('data-count')).toBe('1500');
    const drawn = await shownRows(d.page).count();
    expect(drawn).toBeGreaterThan(5);
    expect(drawn).toBeLessThan(80);
    expect(await shownRows(d.page).first().locator('.ow-music__cell-title').textContent()).toBe('Song 0000');
    // Rows keep one height, so the list is as tall as all of them.
    const rowHeight = (await shownRows(d.page).first().boundingBox())!.height;
    expect((await list.boundingBox())!.height).toBeCloseTo(rowHeight * 1500, 0);

    // Scrolled to the end: the last songs are drawn, the first ones are not.
    await music(d.page).locator('.ow-music__content').evaluate((el) => (el.scrollTop = el.scrollHeight));
    await expect.poll(() => shownRows(d.page).last().locator('.ow-music__cell-title').textContent(), T).toBe('Song 1499');
    expect(await shownRows(d.page).count()).toBeLessThan(80);
    expect(await music(d.page).locator('[data-testid=music-tracks] [aria-posinset="1"]').count()).toBe(0);

    // The keyboard walks the whole list, bringing the selected row into view.
    await list.focus();
    await d.page.keyboard.press('Home');
    await expect.poll(() => selectedTitle(d.page), T).toBe('Song 0000');
    await d.page.keyboard.press('ArrowDown');
    await d.page.keyboard.press('ArrowDown');
    expect(await selectedTitle(d.page)).toBe('Song 0002');
    await d.page.keyboard.press('End');
    await expect.poll(() => selectedTitle(d.page), T).toBe('Song 1499');
    await d.page.keyboard.press('PageUp');
    await d.page.keyboard.press('Enter');
    const picked = await selectedTitle(d.page);
    expect(picked).not.toBe('Song 1499');
    await expect.poll(() => nowTitle(d.page), T).toBe(picked);

    // Tags are read for every MP3 (not only a first batch); WAVs need none.
    await expect
      .poll(async () => {
        const stored = JSON.parse((await d.storage('ow-music-library:local')) ?? '[]') as Array<{ enriched: boolean; path: string }>;
        return [stored.length, stored.filter((t) => !t.enriched).length, stored.some((t) => t.path.includes('.cache'))];
      }, { timeout: 30_000 })
      .toEqual([1500, 0, false]);
    await d.close();
  });

  it('shows a scan whose folder does not answer as under way, closes the picker, and cancels it', async () => {
    const d = await openMusicFolderInPicker();
    // From now on the Music folder's listing never answers.
    await d.page.evaluate(() => {
      const handlers = window.__ORLINDE_TEST__.handlers;
      const list = handlers.native_list_directory!;
      handlers.native_list_directory = (args) =>
        String((args as { path: string }).path).endsWith('/Music') ? new Promise(() => {}) : list(args);
    });
    await d.page.locator('.ow-picker__confirm').click();
    await d.page.getByTestId('file-picker').waitFor({ state: 'detached', ...T });
    expect(await musicStatus(d.page)).toBe('Scanning… 0 track(s) found');
    await music(d.page).getByRole('button', { name: 'Cancel scan', exact: true }).click();
    await expect.poll(() => musicStatus(d.page), T).toBe('Scan cancelled');
    expect(await music(d.page).getByRole('button', { name: 'Add Music', exact: true }).isEnabled()).toBe(true);
    await d.close();
  });

  it('draws a list opened from far down a scrolled view in its first frame', async () => {
    const tracks = Array.from({ length: 180 }, (_, i) => ({
      id: `lib:/m/t${i}.wav`, path: `/m/t${i}.wav`, source: 'local', ext: 'wav', addedAt: i, enriched: true,
      tags: { title: `Song ${i}`, artist: 'Band', album: `Album ${String(Math.floor(i / 3)).padStart(2, '0')}` },
    }));
    const d = await openDesktop(h, { storage: { 'ow-music-library:local': JSON.stringify(tracks) } });
    await openMusic(d);
    await music(d.page).getByRole('button', { name: 'Albums', exact: true }).click();
    await expect.poll(() => music(d.page).locator('.ow-music__tile').count(), T).toBe(60);
    // The last album, from the bottom of the grid: its rows are there as soon
    // as the click has been handled (React renders it in a microtask), before
    // any frame is drawn.
    const [scrolled, drawn] = await music(d.page).locator('.ow-music__content').evaluate(async (el) => {
      el.scrollTop = el.scrollHeight;
      const scrolledTo = el.scrollTop;
      const tiles = el.querySelectorAll<HTMLElement>('.ow-music__tile');
      tiles[tiles.length - 1]!.click();
      await new Promise<void>((r) => queueMicrotask(r));
      return [scrolledTo, el.querySelectorAll('[data-testid=music-tracks] [role=option]').length];
    });
    expect(scrolled).toBeGreaterThan(0);
    expect(drawn).toBe(3);
    await d.close();
  });

  it('plays through the queue with Next and Previous, Repeat wrapping, a row dragged onto a playlist, and Shuffle never repeating the current song', async () => {
    const tracks = ['Alpha', 'Bravo', 'Charlie', 'Delta'].map((title, i) => ({
      id: `lib:/m/${title}.wav`, path: `/m/${title}.wav`, source: 'local', ext: 'wav', tags: { title, artist: 'Band' }, addedAt: i, enriched: true,
    }));
    const d = await openDesktop(h, { storage: { 'ow-music-library:local': JSON.stringify(tracks) } });
    await openMusic(d);
    await music(d.page).getByRole('button', { name: 'Songs', exact: true }).click();
    await shownRows(d.page).nth(1).click();
    await expect.poll(() => nowTitle(d.page), T).toBe('Bravo');

    const button = (name: string) => music(d.page).locator('.ow-music__controls').getByRole('button', { name, exact: true });
    await button('Next').click();
    await expect.poll(() => nowTitle(d.page), T).toBe('Charlie');
    await button('Previous').click();
    await expect.poll(() => nowTitle(d.page), T).toBe('Bravo');
    await button('Previous').click();
    await expect.poll(() => nowTitle(d.page), T).toBe('Alpha');
    // At the start without Repeat, Previous stays on the first song.
    await button('Previous').click();
    expect(await nowTitle(d.page)).toBe('Alpha');
    // The playing row is marked in the list.
    expect(await shownRows(d.page).first().getAttribute('class')).toContain('is-playing');

    await shownRows(d.page).nth(3).click();
    await expect.poll(() => nowTitle(d.page), T).toBe('Delta');
    await button('Repeat').click();
    expect(await button('Repeat').getAttribute('aria-pressed')).toBe('true');
    await button('Next').click();
    await expect.poll(() => nowTitle(d.page), T).toBe('Alpha');
    await button('Previous').click();
    await expect.poll(() => nowTitle(d.page), T).toBe('Delta');

    // A row dragged onto a playlist in the sidebar joins it.
    await music(d.page).getByRole('button', { name: 'New Playlist', exact: true }).click();
    const naming = music(d.page).getByRole('dialog', { name: 'New Playlist' });
    await naming.getByLabel('New playlist name:').fill('Road Trip');
    await naming.getByRole('button', { name: 'Create' }).click();
    await expect.poll(() => music(d.page).locator('h2').textContent(), T).toBe('Road Trip');
    await music(d.page).getByRole('button', { name: 'Songs', exact: true }).click();
    await shownRows(d.page).nth(2).dragTo(music(d.page).locator('.ow-music__drop', { hasText: 'Road Trip' }));
    await expect.poll(() => musicStatus(d.page), T).toBe('Added “Charlie” to Road Trip');

    await button('Shuffle').click();
    expect(await button('Shuffle').getAttribute('aria-pressed')).toBe('true');
    let before = await nowTitle(d.page);
    for (let i = 0; i < 6; i++) {
      await button('Next').click();
      await expect.poll(() => nowTitle(d.page), T).not.toBe(before);
      before = await nowTitle(d.page);
    }
    await d.close();
  });

  it('says a damaged track cannot be played and starts its clock afresh, and says when it paused or ran out of songs', async () => {
    // The stand-in bridge's file URLs lead nowhere: the page's audio gets a
    // short silent WAV for the good songs and bytes that are no audio at all
    // for the damaged one.
    const initScript = `{
      const wav = (seconds) => {
        const rate = 8000, n = Math.round(rate * seconds), b = new DataView(new ArrayBuffer(44 + n));
        const text = (at, s) => [...s].forEach((c, i) => b.setUint8(at + i, c.charCodeAt(0)));
        text(0, 'RIFF'); b.setUint32(4, 36 + n, true); text(8, 'WAVEfmt '); b.setUint32(16, 16, true);
        b.setUint16(20, 1, true); b.setUint16(22, 1, true); b.setUint32(24, rate, true); b.setUint32(28, rate, true);
        b.setUint16(32, 1, true); b.setUint16(34, 8, true); text(36, 'data'); b.setUint32(40, n, true);
        for (let i = 0; i < n; i++) b.setUint8(44 + i, 128);
        return URL.createObjectURL(new Blob([b.buffer], { type: 'audio/wav' }));
      };
      const files = { Long: wav(30), Short: wav(0.6), Damaged: URL.createObjectURL(new Blob(['not audio at all'.repeat(64)], { type: 'audio/wav' })) };
      const src = Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, 'src');
      Object.defineProperty(HTMLMediaElement.prototype, 'src', {
        get() { return src.get.call(this); },
        set(v) { const m = /%2Fm%2F(\\w+)\\.wav$/.exec(v); src.set.call(this, m ? files[m[1]] : v); },
      });
    }`;
    const tracks = ['Long', 'Damaged', 'Short'].map((title, i) => ({
      id: `lib:/m/${title}.wav`, path: `/m/${title}.wav`, source: 'local', ext: 'wav', tags: { title, artist: 'Band', trackNo: i + 1 }, addedAt: i, enriched: true,
    }));
    const d = await openDesktop(h, { storage: { 'ow-music-library:local': JSON.stringify(tracks) }, initScript });
    await openMusic(d);
    const button = (name: string) => music(d.page).locator('.ow-music__controls').getByRole('button', { name, exact: true });
    const seek = music(d.page).getByLabel('Seek', { exact: true });
    await music(d.page).getByRole('button', { name: 'Artists', exact: true }).click();
    await music(d.page).locator('.ow-music__tile').first().click();
    await shownRows(d.page).first().click();
    await expect.poll(() => musicStatus(d.page), T).toBe('Playing: Long');
    await expect.poll(async () => Number(await seek.inputValue()), T).toBeGreaterThan(0);

    await button('Pause').click();
    await expect.poll(() => musicStatus(d.page), T).toBe('Paused: Long');
    await button('Play').click();
    await expect.poll(() => musicStatus(d.page), T).toBe('Playing: Long');

    await button('Next').click();
    await expect.poll(() => musicStatus(d.page), T).toBe('Cannot play “Damaged”: the file is damaged or not in a format this player reads.');
    expect(await seek.inputValue()).toBe('0');
    expect(await music(d.page).getByTestId('music-elapsed').textContent()).toBe('0:00');

    // The last song plays to its end, and the status says the queue ran out.
    await button('Next').click();
    await expect.poll(() => musicStatus(d.page), T).toMatch(/^(Playing: Short|End of the queue)$/);
    await expect.poll(() => musicStatus(d.page), T).toBe('End of the queue');
    expect(await button('Play').isVisible()).toBe(true);
    await d.close();
  });
});

// ---- Photos -----------------------------------------------------------------------------

const photos = (page: Page) => windowOf(page, 'photos');
const at = (y: number, m: number, d: number, hour: number) => new Date(y, m - 1, d, hour).getTime();
const dayHeading = (ms: number) => new Date(ms).toLocaleDateString(undefined, { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' });

describe('Photos', () => {
  it('groups the Pictures folder by day, keeps favourites, and steps through the lightbox', async () => {
    const d = await openDesktop(h);
    await disk(d.page, {
      '/home/tester/Pictures': [
        { name: 'beach.jpg', type: 'file', modifiedEpochMs: at(2026, 7, 3, 10) },
        { name: 'sunset.png', type: 'file', modifiedEpochMs: at(2026, 7, 3, 20) },
        { name: 'notes.txt', type: 'file', modifiedEpochMs: at(2026, 7, 4, 9) },
        { name: 'Trip', type: 'folder' },
      ],
      '/home/tester/Pictures/Trip': [
        { name: 'hill.webp', type: 'file', modifiedEpochMs: at(2026, 8, 12, 8) },
        { name: 'river.jpeg', type: 'file', modifiedEpochMs: at(2026, 5, 1, 12) },
      ],
    });
    await openFromLauncher(d.page, 'photos');
    const days = photos(d.page).locator('.ow-photos__day');
    await expect.poll(() => days.count(), T).toBe(3);
    const layout = await days.evaluateAll((sections) =>
      sections.map((s) => [s.querySelector('h3')!.textContent, [...s.querySelectorAll('.ow-photos__tile')].map((t) => t.getAttribute('data-name'))]));
    expect(layout).toEqual([
      [dayHeading(at(2026, 8, 12, 8)), ['hill.webp']],
      [dayHeading(at(2026, 7, 3, 10)), ['sunset.png', 'beach.jpg']],
      [dayHeading(at(2026, 5, 1, 12)), ['river.jpeg']],
    ]);

    // A favourite is kept across the tabs and in the page's storage.
    const tile = (name: string) => photos(d.page).locator(`.ow-photos__tile[data-name="${name}"]`);
    await tile('beach.jpg').getByRole('button', { name: 'Add to favourites' }).click();
    await tile('beach.jpg').getByRole('button', { name: 'Remove from favourites' }).waitFor();
    const tab = (name: string) => photos(d.page).locator('.ow-photos__tabs').getByRole('button', { name, exact: true });
    await tab('Favourites').click();
    await expect.poll(() => photos(d.page).locator('.ow-photos__tile').evaluateAll((t) => t.map((x) => x.getAttribute('data-name'))), T).toEqual(['beach.jpg']);
    expect(JSON.parse((await d.storage('orlinde-workspace-photos-favourites')) ?? 'null')).toEqual(['/home/tester/Pictures/beach.jpg']);
    await tab('Library').click();
    await expect.poll(() => photos(d.page).locator('.ow-photos__tile').count(), T).toBe(4);

    // The lightbox walks the library in its shown order and closes with Escape.
    await tile('sunset.png').getByRole('button', { name: 'sunset.png' }).click();
    const box = photos(d.page).getByRole('dialog');
    await expect.poll(() => box.getAttribute('aria-label'), T).toBe('sunset.png');
    expect(await box.locator('.ow-photos__lightbox-bar').textContent()).toContain('2 / 4');
    // The stand-in's file URLs give no picture, as a damaged file gives none:
    // the lightbox says so instead of the engine's broken-image icon.
    await expect.poll(() => box.locator('.ow-photos__stage').textContent(), T).toContain('Could not load this photo.');
    expect(await box.locator('img').count()).toBe(0);
    // Nothing of the tabs beneath shows through the lightbox's bar.
    expect(await box.evaluate((el) => getComputedStyle(el).backgroundColor)).toMatch(/^rgb\(/);
    await d.page.keyboard.press('ArrowRight');
    await expect.poll(() => box.getAttribute('aria-label'), T).toBe('beach.jpg');
    expect(await box.getByRole('button', { name: 'Remove from favourites' }).count()).toBe(1);
    await d.page.keyboard.press('ArrowRight');
    await d.page.keyboard.press('ArrowRight');
    await expect.poll(() => box.getAttribute('aria-label'), T).toBe('river.jpeg');
    expect(await box.getByRole('button', { name: 'Next' }).isDisabled()).toBe(true);
    await d.page.keyboard.press('Escape');
    await expect.poll(() => box.count(), T).toBe(0);
    await d.close();
  });
});

// ---- Screenshots ------------------------------------------------------------------------

const shots = (page: Page) => windowOf(page, 'screenshots');
const shotLayout = (page: Page) =>
  shots(page).locator('.ow-shots__body section').evaluateAll((sections) =>
    sections.map((s) => [s.querySelector('h3')!.textContent, [...s.querySelectorAll('.ow-shots__tile')].map((t) => t.getAttribute('data-name'))]));

describe('Screenshots', () => {
  it('lists day folders newest first and deletes a multi-selection after asking', async () => {
    const root = '/home/tester/Screenshots';
    const file = (name: string) => ({ name, type: 'file' as const });
    const d = await openDesktop(h);
    await disk(d.page, {
      [root]: [{ name: '2026-03-01', type: 'folder' }, { name: '2026-03-02', type: 'folder' }, { name: 'misc', type: 'folder' }, { name: '2026-02-28', type: 'folder' }],
      [`${root}/2026-03-01`]: [file('screenshot-090000.png'), file('screenshot-101500.png')],
      [`${root}/2026-03-02`]: [file('screenshot-080000.png'), file('screenshot-080000-2.png'), file('notes.txt'), file('screenshot-120000.png')],
      [`${root}/2026-02-28`]: [file('readme.txt')],
      [`${root}/misc`]: [file('screenshot-010101.png')],
    });
    await openFromLauncher(d.page, 'screenshots');
    const day = (y: number, m: number, dd: number) => new Date(y, m - 1, dd).toLocaleDateString();
    await expect.poll(() => shotLayout(d.page), T).toEqual([
      [day(2026, 3, 2), ['screenshot-120000.png', 'screenshot-080000-2.png', 'screenshot-080000.png']],
      [day(2026, 3, 1), ['screenshot-101500.png', 'screenshot-090000.png']],
    ]);

    const tile = (name: string) => shots(d.page).locator(`.ow-shots__tile[data-name="${name}"]`);
    await tile('screenshot-080000-2.png').click({ modifiers: ['Control'] });
    await tile('screenshot-090000.png').click({ modifiers: ['Control'] });
    expect(await shots(d.page).locator('.ow-shots__tile[aria-pressed=true]').count()).toBe(2);
    // Escape clears the selection; select again.
    await d.page.keyboard.press('Escape');
    expect(await shots(d.page).locator('.ow-shots__tile[aria-pressed=true]').count()).toBe(0);
    await tile('screenshot-080000-2.png').click({ modifiers: ['Control'] });
    await tile('screenshot-090000.png').click({ modifiers: ['Control'] });

    await tile('screenshot-090000.png').click({ button: 'right' });
    await d.page.getByRole('menuitem', { name: 'Delete 2 screenshots' }).click();
    const ask = shots(d.page).getByRole('alertdialog');
    expect(await ask.getAttribute('aria-label')).toBe('Delete 2 screenshots?');
    // Cancel deletes nothing.
    await ask.getByRole('button', { name: 'Cancel' }).click();
    expect(await d.callsOf('native_delete_path')).toEqual([]);

    await tile('screenshot-090000.png').click({ button: 'right' });
    await d.page.getByRole('menuitem', { name: 'Delete 2 screenshots' }).click();
    await shots(d.page).getByRole('alertdialog').getByRole('button', { name: 'Delete', exact: true }).click();
    await expect.poll(() => shotLayout(d.page), T).toEqual([
      [day(2026, 3, 2), ['screenshot-120000.png', 'screenshot-080000.png']],
      [day(2026, 3, 1), ['screenshot-101500.png']],
    ]);
    expect(((await d.callsOf('native_delete_path')) as Array<{ path: string }>).map((c) => c.path).sort()).toEqual([
      `${root}/2026-03-01/screenshot-090000.png`,
      `${root}/2026-03-02/screenshot-080000-2.png`,
    ]);
    expect(await shots(d.page).locator('.ow-shots__tile[aria-pressed=true]').count()).toBe(0);
    await d.close();
  });
});
