// What the desktop costs before any app opens: its initial scripts, and the
// time from navigation to an interactive desktop.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { openDesktop, openFromLauncher, startHarness, type Harness } from './harness';
import { DIST_DIR } from './staticServer';

const INITIAL_JS_LIMIT = 150 * 1024;

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

it('loads at most 150 kB of gzipped script before an app opens, and no app chunk', async () => {
  const d = await openDesktop(h);
  // What the desktop needs to become interactive: scripts it asked for before
  // that mark. Work it defers past it (the installed web apps, the server's
  // loops) loads after, sooner or later depending on the machine.
  await d.page.waitForFunction(() => performance.getEntriesByName('ow-desktop-interactive').length > 0);
  const scripts = await d.page.evaluate(() => {
    const interactive = performance.getEntriesByName('ow-desktop-interactive')[0]!.startTime;
    return performance
      .getEntriesByType('resource')
      .filter((e) => e.startTime <= interactive)
      .map((e) => new URL(e.name).pathname)
      .filter((p) => p.endsWith('.js'));
  });
  const gzipped = scripts.reduce((sum, path) => sum + gzipSync(readFileSync(join(DIST_DIR, path)), { level: 9 }).length, 0);
  console.log(`initial JavaScript: ${scripts.length} files, ${(gzipped / 1024).toFixed(1)} kB gzip`);
  expect(gzipped).toBeLessThanOrEqual(INITIAL_JS_LIMIT);
  expect(scripts.filter((p) => /(App|Host|Editor|Viewer|Player|Manager|Terminal|Settings|Browser|AppStore)-/.test(p))).toEqual([]);
  await d.close();
});

it('becomes interactive quickly after navigation', async () => {
  const times: number[] = [];
  for (let i = 0; i < 5; i++) {
    const d = await openDesktop(h);
    await d.page.getByTestId('launcher-toggle').click();
    const mark = await d.page.evaluate(() => performance.getEntriesByName('ow-desktop-interactive')[0]?.startTime ?? null);
    expect(mark).not.toBeNull();
    times.push(mark!);
    await d.close();
  }
  times.sort((a, b) => a - b);
  console.log(`navigation to interactive desktop (headless Chromium): median ${times[2]!.toFixed(0)} ms, runs ${times.map((t) => t.toFixed(0)).join(', ')}`);
  // A guard against gross regressions only: shared CI machines vary a lot.
  expect(times[2]).toBeLessThan(5000);
  const d = await openDesktop(h);
  await openFromLauncher(d.page, 'files');
  await d.close();
}, 180_000);
