// Opening Settings to its first painted panel, and switching its panels,
// beside opening the Calculator (the baseline: a small app with one view) in
// the same pages, in headless Chromium with the program's fake bridge (local
// mode on Linux: all ten panels).
//
//   cd web && npx vite build --logLevel warn && npx vitest run --config ../bench/settings/vitest.config.ts
//
// - open: the launcher's entry clicked until the app's first view (Settings:
//   the General panel) is in the document and a frame has been painted; each
//   run is a fresh page, so the app's chunk is loaded in the timing, and the
//   two apps take turns in going first;
// - switch: a panel's tab clicked until the panel is in the document and laid
//   out ("work": what the frame must fit), and until the next frame has been
//   painted ("to paint": includes waiting for that frame); first visits (a
//   lazy panel's chunk loads) and later visits apart.
import { afterAll, beforeAll, it } from 'vitest';
import { openDesktop, startHarness, type Harness } from '../../web/e2e/harness';
import { f, installPaintWaits, machineLine, median, quantile, type PaintWaits } from '../chromium';

const RUNS = 7;
const PANELS = process.env.PANELS ? process.env.PANELS.split(',') : ['appearance', 'display', 'wifi', 'accounts', 'ai', 'server', 'network', 'security', 'about', 'general'];
const FRAME_MS = 1000 / 60;

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

/** Page side: clicks the launcher entry of `appId` and times it to `ready` painted. */
async function openApp(page: import('playwright-core').Page, appId: string, ready: string): Promise<number> {
  await page.getByTestId('launcher-toggle').click();
  await page.getByTestId(`launch-${appId}`).waitFor();
  return page.evaluate(
    async ([id, css]) => {
      const w = window as unknown as PaintWaits;
      const t0 = performance.now();
      document.querySelector<HTMLElement>(`[data-testid="launch-${id}"]`)!.click();
      await w.__until(() => !!document.querySelector(css));
      await w.__painted();
      return performance.now() - t0;
    },
    [appId, ready] as const,
  );
}

interface Switch {
  work: number;
  paint: number;
}

async function switchPanel(page: import('playwright-core').Page, panel: string): Promise<Switch> {
  return page.evaluate(async (id) => {
    const w = window as unknown as PaintWaits;
    // While a lazy panel loads, the previous one stays in the document, hidden.
    const shown = () => {
      const main = document.querySelector(`.ow-window[data-app-id="settings"] [data-testid="settings-panel"][data-panel="${id}"]`);
      return [...(main?.querySelectorAll(':scope > section') ?? [])].some((e) => e.getClientRects().length > 0);
    };
    const t0 = performance.now();
    document.querySelector<HTMLElement>(`[data-testid="settings-tab-${id}"]`)!.click();
    await w.__until(shown);
    void document.querySelector('[data-testid="settings-panel"]')!.getBoundingClientRect();
    const work = performance.now() - t0;
    await w.__painted();
    return { work, paint: performance.now() - t0 };
  }, panel);
}

const SETTINGS_READY = '.ow-window[data-app-id="settings"] [data-testid="settings-panel"][data-panel="general"] > section';
const CALCULATOR_READY = '.ow-window[data-app-id="calculator"] [data-testid="calculator-display"]';

it('Settings: open and panel switches beside the Calculator', async () => {
  const open = { settings: [] as number[], calculator: [] as number[] };
  const first: Switch[] = [];
  const again: Switch[] = [];
  const byPanel = new Map<string, { first: number[]; again: number[] }>(PANELS.map((p) => [p, { first: [], again: [] }]));
  for (let run = 0; run < RUNS; run++) {
    const d = await openDesktop(h, {});
    await installPaintWaits(d.page);
    const order = run % 2 ? (['settings', 'calculator'] as const) : (['calculator', 'settings'] as const);
    for (const app of order) open[app].push(await openApp(d.page, app, app === 'settings' ? SETTINGS_READY : CALCULATOR_READY));
    for (const panel of PANELS) {
      const x = await switchPanel(d.page, panel);
      first.push(x);
      byPanel.get(panel)!.first.push(x.work);
    }
    for (const panel of PANELS) {
      const x = await switchPanel(d.page, panel);
      again.push(x);
      byPanel.get(panel)!.again.push(x.work);
    }
    await d.close();
  }
  const s = median(open.settings);
  const c = median(open.calculator);
  const row = (label: string, xs: Switch[], pick: (x: Switch) => number) => {
    const v = xs.map(pick);
    return `| ${label} | ${f(median(v))} | ${f(quantile(v, 0.9))} | ${f(Math.max(...v))} |`;
  };
  const lines = [
    machineLine(),
    `Chromium ${h.browser.version()}, ${RUNS} runs (fresh page each), median`,
    '',
    '| open (ms) | Calculator | Settings | ratio |',
    '|---|---|---|---|',
    `| launcher click to the first view painted | ${f(c)} | ${f(s)} | ${(s / c).toFixed(2)}× |`,
    '',
    `| panel switch (ms, ${PANELS.length} panels × ${RUNS} runs) | median | p90 | max |`,
    '|---|---|---|---|',
    row('first visit: work (click to the panel laid out)', first, (x) => x.work),
    row('first visit: to the painted frame', first, (x) => x.paint),
    row('later visit: work', again, (x) => x.work),
    row('later visit: to the painted frame', again, (x) => x.paint),
    '',
    '| work by panel (ms, median) | first visit | later visit |',
    '|---|---|---|',
    ...PANELS.map((p) => `| ${p} | ${f(median(byPanel.get(p)!.first))} | ${f(median(byPanel.get(p)!.again))} |`),
    '',
    `one frame at 60 Hz: ${f(FRAME_MS)} ms`,
  ];
  console.log(`\n${lines.join('\n')}\n`);
});
