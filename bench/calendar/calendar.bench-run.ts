// Calendar in headless Chromium, the built desktop in browser mode against
// the workspace server stand-in: a calendar of 5,000 stored events (4,800
// single, 200 recurring series) beside the same calendar with no events (the
// baseline), measured in the same run.
//
//   cd web && npx vite build --logLevel warn && npx vitest run --config ../bench/calendar/vitest.config.ts
//
// - view switch: a click on "Month" or "Week" until the view shows what it
//   shows once settled (the main area's text is the settled text: the
//   range's events fetched over loopback, expanded and drawn) and a frame has
//   been painted;
// - year expansion: expandOccurrences over the calendar year, in the same
//   browser, beside the year of the single events alone.
//
// CALENDAR_BENCH_BEFORE=<dist dir> (a desktop built from an earlier tree)
// adds that build's switches on both calendars, run by run in turn with this
// build's, so a change is measured beside what it replaces under the same load.
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, it } from 'vitest';
import { openDesktop, openFromLauncher, useHarnessWithBackend, windowOf, type Harness } from '../../web/e2e/harness';
import { serveDist } from '../../web/e2e/staticServer';
import type { TestServer } from '../../web/e2e/testServer';
import type { CalendarEvent } from '../../web/shell/calendar/types';
import { f, installPaintWaits, machineLine, median, quantile, type PaintWaits } from '../chromium';
import { benchEvents, inRange } from './events';

const RUNS = 3;
const SWITCHES = 10;
const here = (p: string) => fileURLToPath(new URL(p, import.meta.url));

let h: Harness;
let before: Harness | null = null;
let server: TestServer;
const BEFORE_DIST = process.env.CALENDAR_BENCH_BEFORE;

beforeAll(() => {
  execFileSync(here('../../web/node_modules/.bin/rolldown'), ['-c', here('rolldown.config.mjs')], { cwd: here('../../web/'), stdio: ['ignore', 'ignore', 'inherit'] });
});

useHarnessWithBackend(async (harness, backend) => {
  h = harness;
  server = backend;
  if (BEFORE_DIST) {
    const dist = await serveDist(BEFORE_DIST);
    dist.setBackend(server.origin);
    before = { browser: h.browser, server: dist, close: () => dist.close() };
  }
});

// After hooks run last-registered first: the earlier build's server stops before the harness.
afterAll(async () => {
  await before?.close();
});

function serve(events: CalendarEvent[]) {
  server.on('GET', '/api/calendars', { body: [{ id: 'work', name: 'Work', color: '#2563eb', readOnly: false, source: 'local' }] });
  server.on('GET', '/api/calendars/:id/events', (req) => ({ body: inRange(events, req.query.get('start')!, req.query.get('end')!) }));
}

interface Figures {
  toMonth: number[];
  toWeek: number[];
  monthChips: number;
  weekEvents: number;
}

const noFigures = (): Figures => ({ toMonth: [], toWeek: [], monthChips: 0, weekEvents: 0 });

/** One fresh page of `desktop` on `events`: SWITCHES switches each way, added to `figures`. */
async function measure(desktop: Harness, events: CalendarEvent[], figures: Figures): Promise<void> {
  serve(events);
  const d = await openDesktop(desktop, { browser: true, storage: { 'orlinde-calendar-view': 'week' } });
  const page = d.page;
  await openFromLauncher(page, 'calendar');
  const win = windowOf(page, 'calendar');
  await win.getByTestId('calendar-title').waitFor();
  await installPaintWaits(page, { characterData: true });
  await page.evaluate(() => {
    const w = window as unknown as Record<string, unknown>;
    w.__mainText = () => document.querySelector('.ow-window[data-app-id="calendar"] .ow-cal-main')?.textContent ?? '';
  });
  const settle = async (label: string) => {
    await win.getByRole('button', { name: label, exact: true }).click();
    await page.waitForTimeout(1500);
    return page.evaluate(() => (window as unknown as { __mainText(): string }).__mainText());
  };
  const monthText = await settle('Month');
  figures.monthChips = await win.locator('.ow-cal-chip').count();
  const weekText = await settle('Week');
  figures.weekEvents = await win.getByTestId('grid-event').count();

  for (let i = 0; i < SWITCHES; i += 1) {
    for (const [label, text, into] of [
      ['Month', monthText, figures.toMonth],
      ['Week', weekText, figures.toWeek],
    ] as const) {
      into.push(
        await page.evaluate(
          async ([name, settled]) => {
            const w = window as unknown as PaintWaits & { __mainText(): string };
            const button = [...document.querySelectorAll<HTMLButtonElement>('.ow-window[data-app-id="calendar"] .ow-cal-toolbar__views button')].find(
              (b) => b.textContent === name,
            )!;
            const t0 = performance.now();
            button.click();
            await w.__until(() => w.__mainText() === settled);
            await w.__painted();
            return performance.now() - t0;
          },
          [label, text] as const,
        ),
      );
      // Let the answer of the previous view's fetch land before the next switch.
      await page.waitForTimeout(300);
    }
  }
  await d.close();
}

it('times the view switch on a 5,000-event calendar beside an empty one, and the expansion of a year', async () => {
  const today = new Date();
  const around = new Date(today.getFullYear(), today.getMonth(), today.getDate());
  const events = benchEvents(around);
  const empty = noFigures();
  const full = noFigures();
  const old = { empty: noFigures(), full: noFigures() };
  for (let run = 0; run < RUNS; run += 1) {
    await measure(h, [], empty);
    await measure(h, events, full);
    if (before) {
      await measure(before, [], old.empty);
      await measure(before, events, old.full);
    }
  }

  const d = await openDesktop(h, { browser: true });
  await d.page.addScriptTag({ path: here('../../build/bench/calendar-expand-browser.js') });
  const expansion = await d.page.evaluate(
    (iso) => (globalThis as unknown as { calendarBench: { run(iso: string): { all: { ms: number; occurrences: number }; singles: { ms: number; occurrences: number }; stored: number } } }).calendarBench.run(iso),
    around.toISOString(),
  );
  await d.close();

  const row = (name: string, fig: Figures, key: 'toMonth' | 'toWeek') =>
    `| ${name} | ${fig[key].length} | ${f(median(fig[key]))} | ${f(quantile(fig[key], 0.9))} | ${f(Math.max(...fig[key]))} |`;
  console.log(
    [
      `${machineLine()}; ${h.browser.version()}`,
      `Stored events: ${events.length} (${events.filter((e) => e.rrule).length} series); shown: month ${full.monthChips} chips, week ${full.weekEvents} timed events`,
      '',
      '| switch | runs | median ms | p90 ms | max ms |',
      '|---|---|---|---|---|',
      row('week → month, empty calendar (baseline)', empty, 'toMonth'),
      row('week → month, 5,000 events', full, 'toMonth'),
      ...(before ? [row('week → month, empty calendar, earlier build', old.empty, 'toMonth'), row('week → month, 5,000 events, earlier build', old.full, 'toMonth')] : []),
      row('month → week, empty calendar (baseline)', empty, 'toWeek'),
      row('month → week, 5,000 events', full, 'toWeek'),
      ...(before ? [row('month → week, empty calendar, earlier build', old.empty, 'toWeek'), row('month → week, 5,000 events, earlier build', old.full, 'toWeek')] : []),
      '',
      '| expandOccurrences over a year | stored | occurrences | median ms |',
      '|---|---|---|---|',
      `| single events only (baseline) | ${events.length - 200} | ${expansion.singles.occurrences} | ${f(expansion.singles.ms)} |`,
      `| 4,800 single + 200 series | ${expansion.stored} | ${expansion.all.occurrences} | ${f(expansion.all.ms)} |`,
    ].join('\n'),
  );
});
