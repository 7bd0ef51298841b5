#!/usr/bin/env node
// Sheets formula engine beside HyperFormula, in Node and in headless Debian
// Chromium: builds the two bundles, runs each, prints the tables.
//
//   node bench/sheets/run.mjs [--only chain-down|chain-up|running-totals|mixed|error-chain] [--node-only]
//
// HyperFormula is a dev package of the web desktop used here only; it is never
// imported by shipped code.
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import os from 'node:os';

const here = (p) => fileURLToPath(new URL(p, import.meta.url));
const web = here('../../web/');
const out = here('../../build/bench/');
const args = process.argv.slice(2);
const only = args.includes('--only') ? args[args.indexOf('--only') + 1] : undefined;

execFileSync(`${web}node_modules/.bin/rolldown`, ['-c', here('rolldown.config.mjs')], { cwd: web, stdio: ['ignore', 'ignore', 'inherit'] });

console.log(`Machine: ${os.cpus().length} × ${os.cpus()[0]?.model ?? 'CPU'}, load average ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}\n`);

console.log(`### Node ${process.version}\n`);
const nodeTable = execFileSync(process.execPath, [`${out}sheets-bench-node.mjs`, ...(only ? [only] : [])], { encoding: 'utf8', maxBuffer: 1 << 24 });
console.log(nodeTable);

if (!args.includes('--node-only')) {
  const require = createRequire(`${web}package.json`);
  const { chromium } = require('playwright-core');
  const browser = await chromium.launch({ executablePath: process.env.ORLINDE_CHROMIUM ?? '/usr/bin/chromium', headless: true, args: ['--no-sandbox'] });
  try {
    const page = await browser.newPage();
    page.setDefaultTimeout(30 * 60 * 1000);
    await page.goto('about:blank');
    await page.addScriptTag({ path: `${out}sheets-bench-browser.js` });
    const version = browser.version();
    const result = await page.evaluate((w) => globalThis.sheetsBench.run(w), only);
    console.log(`### Chromium ${version}\n`);
    console.log(result.table);
  } finally {
    await browser.close();
  }
}
