#!/usr/bin/env node
// The Sheets grid in headless Debian Chromium on a 26 × 4,096 sheet of mixed
// formulas: Enter to the painted updated cell beside the recalculation alone,
// and frame times scrolling from the top to the last row beside the same
// grid over an empty sheet of that size.
//
//   node bench/sheets/grid.mjs [--runs 30] [--against <git revision>] [--passes 1] [--scroll-only] [--mixed-only] [--trace <dir>]
//
// --passes repeats the scrolls (each in a fresh browser, the trees
// alternating) and pools their frames; --scroll-only leaves out typing, --mixed-only the empty sheet; --trace writes a Chromium trace of each
// tree's scroll over the mixed sheet into <dir> (tracing slows the frames:
// read it for where a frame's time goes, not for the figures).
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
const passes = args.includes('--passes') ? Number(args[args.indexOf('--passes') + 1]) : 1;
const scrollOnly = args.includes('--scroll-only');
const kinds = args.includes('--mixed-only') ? ['mixed'] : ['empty', 'mixed'];
const traceDir = args.includes('--trace') ? args[args.indexOf('--trace') + 1] : null;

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
const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
/** The frames of two passes as one. */
function pooled(a, b, pass) {
  const all = [...a.all, ...b.all];
  const sorted = [...all].sort((x, y) => x - y);
  return {
    all,
    mean: all.reduce((x, y) => x + y, 0) / all.length,
    median: percentile(sorted, 50),
    p95: percentile(sorted, 95),
    max: sorted[sorted.length - 1],
    n: all.length,
    longest: [...a.longest, ...b.longest.map((x) => ({ ...x, pass }))].sort((x, y) => y.ms - x.ms).slice(0, 5),
    long: [...a.long, ...b.long],
  };
}
// One browser per sheet and tree, so that none runs beside another's garbage.
for (let pass = 0; pass < passes; pass++)
for (const kind of kinds) {
  for (const [tree, file] of trees) {
    const browser = await launch();
    try {
      if (pass === 0 && kind === kinds[0] && tree === trees[0][0]) console.log(`Chromium ${browser.version()}\n`);
      const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
      page.setDefaultTimeout(10 * 60 * 1000);
      await page.goto('about:blank');
      // The desktop's theme and page styles too: without them the grid would
      // have no background, grid lines or header colours, and another font.
      const webOf = tree === trees[0][0] ? '../../web/' : '../../build/bench/against/web/';
      for (const css of ['shell/theme/theme.css', 'shell/shell.css', 'apps/sheets/sheets.css']) await page.addStyleTag({ path: here(webOf + css) });
      await page.addScriptTag({ path: file });
      await page.evaluate((k) => globalThis.sheetsGridBench.mount(k), kind);
      results[tree] ??= {};
      const traced = traceDir && kind === 'mixed';
      if (traced) {
        mkdirSync(traceDir, { recursive: true });
        await browser.startTracing(page, { path: `${traceDir}/${tree.replace(/\W+/g, '-')}-${pass + 1}.json`, screenshots: false, categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink', 'cc', 'gpu', 'v8.execute'] });
      }
      const scroll = await page.evaluate(() => globalThis.sheetsGridBench.scroll(480));
      if (traced) await browser.stopTracing();
      const typing = kind === 'mixed' && !scrollOnly && pass === 0 ? await page.evaluate((n) => globalThis.sheetsGridBench.typing(n), runs) : null;
      const before = results[tree][kind];
      results[tree][kind] = before
        ? { typing: before.typing, scroll: pooled(before.scroll, scroll, pass) }
        : { typing, scroll: { ...scroll, longest: scroll.longest.map((x) => ({ ...x, pass })) } };
      process.stderr.write(`${tree}: ${kind} pass ${pass + 1} done\n`);
    } finally {
      await browser.close();
    }
  }
}
if (!scrollOnly) console.log('| typing (Enter → painted cell), ms | median | p95 | longest | runs |');
if (!scrollOnly) console.log('|---|---|---|---|---|');
for (const [tree] of scrollOnly ? [] : trees) {
  const t = results[tree].mixed.typing;
  console.log(`| ${tree}: grid, keystroke to painted cell | ${f(t.keystroke.median)} | ${f(t.keystroke.p95)} | ${f(t.keystroke.max)} | ${t.keystroke.n} |`);
  console.log(`| ${tree}: baseline, recalculation alone | ${f(t.recalc.median)} | ${f(t.recalc.p95)} | ${f(t.recalc.max)} | ${t.recalc.n} |`);
  console.log(`| ${tree}: difference of medians | ${f(t.keystroke.median - t.recalc.median)} | | | |`);
}
console.log('\n| scrolling top to last row, 480 px a frame, frame ms | mean | median | p95 | longest | frames |');
console.log('|---|---|---|---|---|---|');
for (const [tree] of trees) {
  for (const [kind, label] of [['mixed', 'mixed formulas'], ['empty', 'baseline, empty sheet']].filter(([k]) => kinds.includes(k))) {
    const s = results[tree][kind].scroll;
    console.log(`| ${tree}: ${label} | ${f(s.mean)} | ${f(s.median)} | ${f(s.p95)} | ${f(s.max)} | ${s.n} |`);
  }
}
console.log(`\nLongest frames (frame index of ${results[trees[0][0]].mixed.scroll.n / passes}, ms into the scroll, scrollTop: frame ms):`);
for (const [tree] of trees) {
  for (const kind of kinds) {
    const s = results[tree][kind].scroll;
    const longest = s.longest.map((x) => `${passes > 1 ? `pass ${x.pass + 1} ` : ''}#${x.index} at ${f(x.at)} ms, top ${x.scrollTop}: ${f(x.ms)}`).join('; ');
    console.log(`- ${tree}, ${kind}: ${longest}`);
    const long = s.long.filter((x) => x.ms > 50);
    if (long.length) console.log(`  long animation frames over 50 ms: ${long.map((x) => `at ${f(x.at)}: ${f(x.ms)} (render from ${f(x.renderStart)}, style+layout from ${f(x.styleAndLayoutStart)}, script ${f(x.script)})`).join('; ')}`);
  }
}
