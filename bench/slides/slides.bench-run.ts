// Slides in headless Chromium, the built desktop with the browser tests'
// scripted shell: a 100-slide deck of 30 elements a slide beside a
// two-slide deck of one element (the baseline), measured in the same run.
//
//   cd web && npx vite build --logLevel warn && npx vitest run --config ../bench/slides/vitest.config.ts
//
// - open: the open request handed to the app until the first slide and all
//   thumbnails are in the page and a frame has been painted;
// - slide switch: a thumbnail click until the slide's elements are drawn and
//   a frame has been painted;
// - drag frame: the main thread's work of each frame while an element is
//   dragged (the frame's callbacks, the drag's store update and React's
//   commit, style, layout and paint), from the frame's start to the first
//   task after it.
import { afterAll, beforeAll, it } from 'vitest';
import { openDesktop, openFromLauncher, startHarness, windowOf, type Harness } from '../../web/e2e/harness';
import { f, installPaintWaits, machineLine, median, quantile, type PaintWaits } from '../chromium';
import { deckText } from './deck';

const RUNS = 5;
const SWITCHES = 20;
const DRAG_MOVES = 180;

let h: Harness;

beforeAll(async () => {
  h = await startHarness();
});

afterAll(async () => {
  await h?.close();
});

interface Figures {
  open: number[];
  switches: number[];
  dragCosts: number[];
  dragGaps: number[];
  idleCosts: number[];
}

async function measure(slides: number, elements: number): Promise<Figures> {
  const text = deckText(slides, elements);
  const figures: Figures = { open: [], switches: [], dragCosts: [], dragGaps: [], idleCosts: [] };
  for (let run = 0; run < RUNS; run += 1) {
    const d = await openDesktop(h, { results: { native_read_text_file: { value: text } } });
    const page = d.page;
    await openFromLauncher(page, 'slides');
    await windowOf(page, 'slides').getByTestId('slides-stage').waitFor();

    // Painted: the frame after the condition held has been produced.
    await installPaintWaits(page);

    figures.open.push(
      await page.evaluate(async ([n, first]) => {
        const w = window as unknown as PaintWaits;
        const t0 = performance.now();
        window.dispatchEvent(new CustomEvent('orlinde:slides-open-file', { detail: { path: '/home/tester/Bench.owslide' } }));
        await w.__until(
          () =>
            document.querySelectorAll('[data-testid=slides-thumbnail]').length === n &&
            !!document.querySelector(`[data-testid=slides-stage] [data-element-id="${first}"]`),
        );
        await w.__painted();
        return performance.now() - t0;
      }, [slides, 's0-e0'] as const),
    );

    for (let i = 1; i <= SWITCHES; i += 1) {
      const target = i % slides;
      figures.switches.push(
        await page.evaluate(async (n) => {
          const w = window as unknown as PaintWaits;
          const thumb = document.querySelectorAll<HTMLElement>('[data-testid=slides-thumbnail]')[n]!;
          const t0 = performance.now();
          thumb.click();
          await w.__until(() => !!document.querySelector(`[data-testid=slides-stage] [data-element-id="s${n}-e0"]`));
          await w.__painted();
          return performance.now() - t0;
        }, target),
      );
    }

    // Frame costs: idle first, then while dragging the slide's first element (a text box) about.
    await page.evaluate(() => {
      const w = window as unknown as { __costs: number[]; __gaps: number[]; __record: boolean };
      w.__costs = [];
      w.__gaps = [];
      w.__record = true;
      let last = performance.now();
      const channel = new MessageChannel();
      let started = 0;
      channel.port1.onmessage = () => w.__costs.push(performance.now() - started);
      const frame = () => {
        if (!w.__record) return;
        started = performance.now();
        w.__gaps.push(started - last);
        last = started;
        channel.port2.postMessage(0);
        requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    });
    await page.waitForTimeout(1000);
    const idle = await page.evaluate(() => (window as unknown as { __costs: number[] }).__costs.splice(0));
    figures.idleCosts.push(...idle.slice(1));

    const el = windowOf(page, 'slides').locator(`[data-testid=slides-stage] [data-element-id="s${SWITCHES % slides}-e0"]`);
    const box = (await el.boundingBox())!;
    const start = { x: box.x + 10, y: box.y + 10 };
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.evaluate(() => {
      const w = window as unknown as { __costs: number[]; __gaps: number[] };
      w.__costs.length = 0;
      w.__gaps.length = 0;
    });
    for (let i = 1; i <= DRAG_MOVES; i += 1) {
      const t = (i / DRAG_MOVES) * Math.PI * 2;
      await page.mouse.move(start.x + 150 * Math.sin(t), start.y + 80 * Math.sin(2 * t));
    }
    await page.mouse.up();
    const drag = await page.evaluate(() => {
      const w = window as unknown as { __costs: number[]; __gaps: number[]; __record: boolean };
      w.__record = false;
      return { costs: w.__costs.slice(1), gaps: w.__gaps.slice(1) };
    });
    figures.dragCosts.push(...drag.costs);
    figures.dragGaps.push(...drag.gaps);
    await d.close();
  }
  return figures;
}

it('Slides: open, slide switch and drag frames', async () => {
  const small = await measure(2, 1);
  const big = await measure(100, 30);
  const row = (label: string, pick: (x: Figures) => number) => `| ${label} | ${f(pick(small))} | ${f(pick(big))} |`;
  const lines = [
    machineLine(),
    `Chromium ${h.browser.version()}, ${RUNS} runs, ${SWITCHES} switches and ${DRAG_MOVES} drag moves a run`,
    '',
    '| measure (ms) | baseline: 2 slides × 1 element | 100 slides × 30 elements |',
    '|---|---|---|',
    row('open to first slide painted, median', (x) => median(x.open)),
    row('open to first slide painted, worst', (x) => Math.max(...x.open)),
    row('slide switch, median', (x) => median(x.switches)),
    row('slide switch, p95', (x) => quantile(x.switches, 0.95)),
    row('idle frame work, p95', (x) => quantile(x.idleCosts, 0.95)),
    row('drag frame work, median', (x) => median(x.dragCosts)),
    row('drag frame work, p95', (x) => quantile(x.dragCosts, 0.95)),
    row('drag frame work, worst', (x) => Math.max(...x.dragCosts)),
    row('drag frames over 16 ms of work (count)', (x) => x.dragCosts.filter((c) => c > 16).length),
    row('drag frames measured (count)', (x) => x.dragCosts.length),
    row('frame interval while dragging, p95', (x) => quantile(x.dragGaps, 0.95)),
  ];
  console.log(`\n${lines.join('\n')}\n`);
});
