#!/usr/bin/env node
// The Mail app's local filter and rules runner in headless Debian Chromium,
// each beside a plain baseline in the same run.
//
//   node bench/mail-rules/run.mjs
//
// BEFORE_BUNDLE=<an older build's build/bench/mail-rules-bench.js> adds that
// build's cold first run to the first-run rounds, for a before/after in one run.
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import os from 'node:os';

const here = (p) => fileURLToPath(new URL(p, import.meta.url));
const web = here('../../web/');
const bundle = here('../../build/bench/mail-rules-bench.js');

execFileSync(`${web}node_modules/.bin/rolldown`, ['-c', here('rolldown.config.mjs')], { cwd: web, stdio: ['ignore', 'ignore', 'inherit'] });
console.log(`Machine: ${os.cpus().length} × ${os.cpus()[0]?.model ?? 'CPU'}, load average ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}\n`);

// A page with a real origin, so the regular-expression worker can start from a blob.
const server = createServer((req, res) => {
  if (req.url === '/bench.js' || req.url === '/before.js') {
    res.writeHead(200, { 'content-type': 'text/javascript' });
    res.end(readFileSync(req.url === '/before.js' ? process.env.BEFORE_BUNDLE : bundle));
  } else {
    const script = req.url === '/before' ? '/before.js' : '/bench.js';
    res.writeHead(200, { 'content-type': 'text/html' });
    res.end(`<!doctype html><title>mail rules bench</title><script src="${script}"></script>`);
  }
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const require = createRequire(`${web}package.json`);
const { chromium } = require('playwright-core');
const browser = await chromium.launch({ executablePath: process.env.ORLINDE_CHROMIUM ?? '/usr/bin/chromium', headless: true, args: ['--no-sandbox'] });
try {
  const page = await browser.newPage();
  page.setDefaultTimeout(10 * 60 * 1000);
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  const result = await page.evaluate(() => globalThis.mailRulesBench.run());
  console.log(`### Chromium ${browser.version()}\n`);
  console.log(result.table);
  // The first run of a runner, each in a fresh page: cold, and after the worker was warmed while idle;
  // beside them, plain slices of work in a fresh page.
  const kinds = ['slices', ...(process.env.BEFORE_BUNDLE ? ['before'] : []), 'cold', 'warm'];
  const firsts = { slices: [], before: [], cold: [], warm: [] };
  const rounds = Number(process.env.FIRST_RUN_ROUNDS ?? 7);
  for (let i = 0; i < rounds; i += 1) {
    for (const kind of kinds) {
      const fresh = await browser.newPage();
      await fresh.goto(`http://127.0.0.1:${server.address().port}/${kind === 'before' ? 'before' : ''}`);
      // The older build's firstRun took whether to warm first.
      firsts[kind].push(await fresh.evaluate((k) => globalThis.mailRulesBench.firstRun(k === 'before' ? false : k), kind));
      await fresh.close();
    }
  }
  const med = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  console.log(`\nFirst run of a fresh runner in a fresh page (${rounds} pages each, alternating):\n`);
  console.log('| first run | median ms | longest frame ms (median) | longest frame ms (worst) | longest blocking pattern hand-over ms (median) |');
  console.log('|---|---:|---:|---:|---:|');
  const labels = { slices: 'baseline: 1 s of plain 8 ms slices, setTimeout(0) between', before: 'before: the older build, cold', cold: 'cold (worker starts inside the run)', warm: 'after warm() while idle' };
  for (const kind of kinds) {
    const xs = firsts[kind];
    const label = labels[kind];
    console.log(`| ${label} | ${med(xs.map((x) => x.ms)).toFixed(1)} | ${med(xs.map((x) => x.longestFrame)).toFixed(1)} | ${Math.max(...xs.map((x) => x.longestFrame)).toFixed(1)} | ${med(xs.map((x) => x.engineSyncMs)).toFixed(1)} |`);
  }
} finally {
  await browser.close();
  server.close();
}
