#!/usr/bin/env node
// The Sheets grid in headless Debian Chromium on a 26 × 4,096 sheet of mixed
// formulas: Enter to the painted updated cell beside the recalculation alone,
// and frame times scrolling from the top to the last row beside the same
// grid over an empty sheet of that size.
//
//   node bench/sheets/grid.mjs [--runs 30]
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import os from 'node:os';

const here = (p) => fileURLToPath(new URL(p, import.meta.url));
const web = here('../../web/');
const out = here('../../build/bench/');
const args = process.argv.slice(2);
const runs = args.includes('--runs') ? Number(args[args.indexOf('--runs') + 1]) : 30;

execFileSync(`${web}node_modules/.bin/rolldown`, ['-c', here('grid.rolldown.config.mjs')], { cwd: web, stdio: ['ignore', 'ignore', 'inherit'] });

const require = createRequire(`${web}package.json`);
const { chromium } = require('playwright-core');
const launch = () => chromium.launch({ executablePath: process.env.ORLINDE_CHROMIUM ?? '/usr/bin/chromium', headless: true, args: ['--no-sandbox'] });
const f = (n) => n.toFixed(1);
console.log(`Machine: ${os.cpus().length} × ${os.cpus()[0]?.model ?? 'CPU'}, load average ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}\n`);
const results = {};
// One browser per sheet, so that the second does not run beside the first's garbage.
for (const kind of ['empty', 'mixed']) {
  const browser = await launch();
  try {
    if (kind === 'empty') console.log(`Chromium ${browser.version()}\n`);
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    page.setDefaultTimeout(10 * 60 * 1000);
    await page.goto('about:blank');
    await page.addStyleTag({ path: here('../../web/apps/sheets/sheets.css') });
    await page.addScriptTag({ path: `${out}sheets-grid-bench.js` });
    await page.evaluate((k) => globalThis.sheetsGridBench.mount(k), kind);
    results[kind] = {
      scroll: await page.evaluate(() => globalThis.sheetsGridBench.scroll(480)),
      typing: kind === 'mixed' ? await page.evaluate((n) => globalThis.sheetsGridBench.typing(n), runs) : null,
    };
    process.stderr.write(`${kind} done\n`);
  } finally {
    await browser.close();
  }
}
{
  const t = results.mixed.typing;
  console.log('| typing (Enter → painted cell), ms | median | p95 | longest | runs |');
  console.log('|---|---|---|---|---|');
  console.log(`| grid, keystroke to painted cell | ${f(t.keystroke.median)} | ${f(t.keystroke.p95)} | ${f(t.keystroke.max)} | ${t.keystroke.n} |`);
  console.log(`| baseline: recalculation alone | ${f(t.recalc.median)} | ${f(t.recalc.p95)} | ${f(t.recalc.max)} | ${t.recalc.n} |`);
  console.log(`| difference of medians | ${f(t.keystroke.median - t.recalc.median)} | | | |\n`);
  console.log('| scrolling top to last row, 480 px a frame, frame ms | median | p95 | longest | frames |');
  console.log('|---|---|---|---|---|');
  for (const [kind, label] of [['mixed', 'mixed formulas'], ['empty', 'baseline: empty sheet']]) {
    const s = results[kind].scroll;
    console.log(`| ${label} | ${f(s.median)} | ${f(s.p95)} | ${f(s.max)} | ${s.n} |`);
  }
}
