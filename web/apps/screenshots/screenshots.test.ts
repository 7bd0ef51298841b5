import { describe, expect, it } from 'vitest';
import { buildGroups, captureError, cropInImagePixels, dayHeading, deletePrompt, displayCaptureFailure, screenshotName, timeOfName } from './screenshotsModel';

describe('names', () => {
  const at = new Date(2025, 0, 2, 9, 5, 7);
  it('gives two captures in the same second distinct names', () => {
    const first = screenshotName(at, new Set());
    const second = screenshotName(at, new Set([first]));
    const third = screenshotName(at, new Set([first, second]));
    expect([first, second, third]).toEqual(['screenshot-090507.png', 'screenshot-090507-2.png', 'screenshot-090507-3.png']);
  });

  it.each([
    ['screenshot-090507.png', '09:05:07'],
    ['screenshot-235959-2.PNG', '23:59:59'],
    ['holiday.png', null],
  ])('time of %s', (name, want) => {
    expect(timeOfName(name)).toBe(want);
  });
});

describe('listing', () => {
  it('orders days and captures newest first, keeps PNGs only and drops empty days', () => {
    const groups = buildGroups('/h/Screenshots', [
      { date: '2025-01-01', files: ['screenshot-100000.png', 'notes.txt'] },
      { date: 'misc', files: ['screenshot-120000.png'] },
      { date: '2025-01-03', files: ['screenshot-090000.png', 'screenshot-110000.png', 'screenshot-110000-2.png', 'Other.PNG'] },
      { date: '2025-01-02', files: ['readme.md'] },
    ]);
    const day3 = ['screenshot-110000-2.png', 'screenshot-110000.png', 'screenshot-090000.png', 'Other.PNG'];
    expect(groups).toEqual([
      { date: '2025-01-03', paths: day3.map((f) => `/h/Screenshots/2025-01-03/${f}`) },
      { date: '2025-01-01', paths: ['/h/Screenshots/2025-01-01/screenshot-100000.png'] },
    ]);
  });

  it('heads days Today, Yesterday or by date', () => {
    const now = new Date(2025, 2, 1, 0, 30);
    expect(dayHeading('2025-03-01', now)).toBe('Today');
    expect(dayHeading('2025-02-28', now)).toBe('Yesterday');
    expect(dayHeading('2025-02-27', now, 'en-GB')).toBe('27/02/2025');
  });
});

describe('crop and messages', () => {
  it.each([
    [{ x: 10, y: 10, w: 50, h: 20 }, { x: 20, y: 20, w: 100, h: 40 }],
    [{ x: 60, y: 30, w: -50, h: -20 }, { x: 20, y: 20, w: 100, h: 40 }],
    [{ x: 10, y: 10, w: 1.5, h: 50 }, null],
    [{ x: 390, y: 10, w: 50, h: 50 }, { x: 780, y: 20, w: 20, h: 100 }],
  ])('selection %o in image pixels', (sel, want) => {
    expect(cropInImagePixels(sel, { w: 400, h: 300 }, { w: 800, h: 600 })).toEqual(want);
  });

  it.each([
    ['native screen capture is not supported on this platform yet', 'unsupported'],
    ['Capture NOT SUPPORTED here', 'unsupported'],
    ['portal closed', 'Screen capture failed: portal closed'],
  ])('capture error %s', (message, want) => {
    expect(captureError(message)).toBe(want);
  });

  // Only a refusal is quiet; anything else says capture is unavailable
  // (WebKitGTK without a screen-cast portal rejects with OverconstrainedError).
  it.each([
    ['NotAllowedError', 'cancelled'], ['AbortError', 'cancelled'], ['OverconstrainedError', 'unsupported'],
    ['NotFoundError', 'unsupported'], ['NotReadableError', 'unsupported'], ['InvalidStateError', 'unsupported'],
    ['NotSupportedError', 'unsupported'], ['TypeError', 'unsupported'], [undefined, 'unsupported'],
  ] as const)('display capture failing with %s is %s', (name, want) => {
    expect(displayCaptureFailure(name)).toBe(want);
    // Inside the program no one was asked: every failure means capture is unavailable.
    expect(displayCaptureFailure(name, true)).toBe('unsupported');
  });

  it('counts in the delete prompt', () => {
    expect([deletePrompt(1), deletePrompt(3)]).toEqual(['Delete 1 screenshot?', 'Delete 3 screenshots?']);
  });
});
