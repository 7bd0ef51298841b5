#!/usr/bin/env node
// The Letters PDF export beside Chromium's own printing of the same letter,
// in one headless Debian Chromium: a letter of about 20 pages with mixed
// formatting and two images (a 1600 × 1067 JPEG and a 900 × 600 PNG).
//
//   node bench/letters/run.mjs [--runs 10]
//
// Both are timed from Node, each call a round trip into the browser: ours is
// generateLettersPdf in the page (fonts already in memory, as after the first
// export in the app, where they are cached); Chromium's is page.pdf() of the
// saved .owdoc page (A4, 56 pt margins), which includes sending the file back.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import { fileURLToPath } from 'node:url';

const here = (p) => fileURLToPath(new URL(p, import.meta.url));
const web = here('../../web/');
const out = here('../../build/bench/');
const args = process.argv.slice(2);
const runs = args.includes('--runs') ? Number(args[args.indexOf('--runs') + 1]) : 10;
const FONT_DIR = '/usr/share/fonts/truetype/liberation2';
const FACES = ['Sans', 'Serif', 'Mono'].flatMap((f) => ['Regular', 'Bold', 'Italic', 'BoldItalic'].map((s) => `Liberation${f}-${s}`));

execFileSync(`${web}node_modules/.bin/rolldown`, ['-c', here('rolldown.config.mjs')], { cwd: web, stdio: ['ignore', 'ignore', 'inherit'] });

const require = createRequire(`${web}package.json`);
const { chromium } = require('playwright-core');

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const pagesOf = (bytes) => execFileSync('pdfinfo', ['-'], { input: bytes, encoding: 'utf8' }).match(/^Pages:\s+(\d+)/m)[1];

const browser = await chromium.launch({ executablePath: process.env.ORLINDE_CHROMIUM ?? '/usr/bin/chromium', headless: true, args: ['--no-sandbox'] });
try {
  const page = await browser.newPage();
  page.setDefaultTimeout(10 * 60 * 1000);
  await page.goto('about:blank');
  await page.addScriptTag({ path: `${out}letters-bench-browser.js` });
  const fonts = Object.fromEntries(FACES.map((f) => [f, readFileSync(`${FONT_DIR}/${f}.ttf`).toString('base64')]));
  const { html } = await page.evaluate((f) => globalThis.lettersBench.prepare(f), fonts);

  const printed = await browser.newPage();
  await printed.setContent(html, { waitUntil: 'load' });
  const chromiumPdf = () => printed.pdf({ format: 'A4', margin: { top: '0.7778in', right: '0.7778in', bottom: '0.7778in', left: '0.7778in' } });

  const ours = [];
  const theirs = [];
  let ourSize = 0;
  let theirSize = 0;
  // The first call of each warms up (our first export also parses the fonts).
  const t0 = performance.now();
  ourSize = (await page.evaluate(() => globalThis.lettersBench.exportPdf())).bytes;
  const ourFirst = performance.now() - t0;
  const t1 = performance.now();
  theirSize = (await chromiumPdf()).length;
  const theirFirst = performance.now() - t1;
  for (let i = 0; i < runs; i++) {
    let start = performance.now();
    ourSize = (await page.evaluate(() => globalThis.lettersBench.exportPdf())).bytes;
    ours.push(performance.now() - start);
    start = performance.now();
    theirSize = (await chromiumPdf()).length;
    theirs.push(performance.now() - start);
  }
  const ourBytes = Buffer.from(await page.evaluate(() => globalThis.lettersBench.exportBase64()), 'base64');
  const theirBytes = await chromiumPdf();
  writeFileSync(`${out}letters-bench-ours.pdf`, ourBytes);
  writeFileSync(`${out}letters-bench-chromium.pdf`, theirBytes);

  console.log(`Machine: ${os.cpus().length} × ${os.cpus()[0]?.model ?? 'CPU'}, load average ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}; Chromium ${browser.version()}; ${runs} runs\n`);
  console.log('| export | pages | size | first call | median | min | ratio (median) |');
  console.log('|---|---:|---:|---:|---:|---:|---:|');
  const kb = (n) => `${(n / 1024).toFixed(0)} KiB`;
  const ms = (n) => `${n.toFixed(0)} ms`;
  console.log(`| Letters (pdf-lib + fontkit) | ${pagesOf(ourBytes)} | ${kb(ourSize)} | ${ms(ourFirst)} | ${ms(median(ours))} | ${ms(Math.min(...ours))} | ${(median(ours) / median(theirs)).toFixed(2)}× |`);
  console.log(`| Chromium page.pdf() | ${pagesOf(theirBytes)} | ${kb(theirSize)} | ${ms(theirFirst)} | ${ms(median(theirs))} | ${ms(Math.min(...theirs))} | 1.00× |`);
} finally {
  await browser.close();
}
