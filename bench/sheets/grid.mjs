#!/usr/bin/env node
// The Sheets grid in headless Debian Chromium on a 26 × 4,096 sheet of mixed
// formulas: Enter to the painted updated cell beside the recalculation alone,
// and frame times scrolling from the top to the last row beside the same
// grid over an empty sheet of that size.
//
//   node bench/sheets/grid.mjs [--runs 30] [--against <git revision>]
//
// With --against, the same measurements also run on the Sheets code of that
// revision (its web/ tree, driven by this tree's benchmark entry), each sheet
// in its own browser, alternating with this tree's: before and after in one run.
import { execFileSync } from 'node:child_process';
import { cpSync, mkdirSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import os from 'node:os';

const here = (p) => fileURLToPath(new URL(p, import.meta.url));
const web = here('../../web/');
const out = here('../../build/bench/');
const args = process.argv.slice(2);
const runs = args.includes('--runs') ? Number(args[args.indexOf('--runs') + 1]) : 30;
const against = args.includes('--against') ? args[args.indexOf('--against') + 1] : null;

const bundle = (env) =>
  execFileSync(`${web}node_modules/.bin/rolldown`, ['-c', here('grid.rolldown.config.mjs')], { cwd: web, stdio: ['ignore', 'ignore', 'inherit'], env: { ...process.env, ...env } });
bundle({});
const trees = [['this tree', `${out}sheets-grid-bench.js`]];
if (against) {
  const root = `${out}against/`;
  rmSync(root, { recursive: true, force: true });
  mkdirSync(root, { recursive: true });
  const rev = execFileSync('git', ['rev-parse', '--short', against], { cwd: web, encoding: 'utf8' }).trim();
  execFileSync('sh', ['-c', `git archive ${rev} web/apps web/shell | tar -x -C ${root}`], { cwd: here('../../') });
  mkdirSync(`${root}bench/sheets`, { recursive: true });
  for (const f of ['grid-entry.tsx', 'workbooks.ts']) cpSync(here(f), `${root}bench/sheets/${f}`);
  bundle({ SHEETS_GRID_ENTRY: `${root}bench/sheets/grid-entry.tsx`, SHEETS_GRID_OUT: `${out}sheets-grid-bench-against.js` });
  trees.push([`at ${rev}`, `${out}sheets-grid-bench-against.js`]);
}

const require = createRequire(`${web}package.json`);
const { chromium } = require('playwright-core');
const launch = () => chromium.launch({ executablePath: process.env.ORLINDE_CHROMIUM ?? '/usr/bin/chromium', headless: true, args: ['--no-sandbox'] });
const f = (n) => n.toFixed(1);
console.log(`Machine: ${os.cpus().length} × ${os.cpus()[0]?.model ?? 'CPU'}, load average ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}\n`);
const results = {};
// One browser per sheet and tree, so that none runs beside another's garbage.
for (const kind of ['empty', 'mixed']) {
  for (const [tree, file] of trees) {
    const browser = await launch();
    try {
      if (kind === 'empty' && tree === trees[0][0]) console.log(`Chromium ${browser.version()}\n`);
      const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
      page.setDefaultTimeout(10 * 60 * 1000);
      await page.goto('about:blank');
      await page.addStyleTag({ path: here(tree === trees[0][0] ? '../../web/apps/sheets/sheets.css' : `../../build/bench/against/web/apps/sheets/sheets.css`) });
      await page.addScriptTag({ path: file });
      await page.evaluate((k) => globalThis.sheetsGridBench.mount(k), kind);
      results[tree] ??= {};
      results[tree][kind] = {
        scroll: await page.evaluate(() => globalThis.sheetsGridBench.scroll(480)),
        typing: kind === 'mixed' ? await page.evaluate((n) => globalThis.sheetsGridBench.typing(n), runs) : null,
      };
      process.stderr.write(`${tree}: ${kind} done\n`);
    } finally {
      await browser.close();
    }
  }
}
console.log('| typing (Enter → painted cell), ms | median | p95 | longest | runs |');
console.log('|---|---|---|---|---|');
for (const [tree] of trees) {
  const t = results[tree].mixed.typing;
  console.log(`| ${tree}: grid, keystroke to painted cell | ${f(t.keystroke.median)} | ${f(t.keystroke.p95)} | ${f(t.keystroke.max)} | ${t.keystroke.n} |`);
  console.log(`| ${tree}: baseline, recalculation alone | ${f(t.recalc.median)} | ${f(t.recalc.p95)} | ${f(t.recalc.max)} | ${t.recalc.n} |`);
  console.log(`| ${tree}: difference of medians | ${f(t.keystroke.median - t.recalc.median)} | | | |`);
}
console.log('\n| scrolling top to last row, 480 px a frame, frame ms | median | p95 | longest | frames |');
console.log('|---|---|---|---|---|');
for (const [tree] of trees) {
  for (const [kind, label] of [['mixed', 'mixed formulas'], ['empty', 'baseline, empty sheet']]) {
    const s = results[tree][kind].scroll;
    console.log(`| ${tree}: ${label} | ${f(s.median)} | ${f(s.p95)} | ${f(s.max)} | ${s.n} |`);
  }
}
