#!/usr/bin/env node
// The Mail app's local filter and rules runner in headless Debian Chromium,
// each beside a plain baseline in the same run.
//
//   node bench/mail-rules/run.mjs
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
  if (req.url === '/bench.js') {
    res.writeHead(200, { 'content-type': 'text/javascript' });
    res.end(readFileSync(bundle));
  } else {
    res.writeHead(200, { 'content-type': 'text/html' });
    res.end('<!doctype html><title>mail rules bench</title><script src="/bench.js"></script>');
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
} finally {
  await browser.close();
  server.close();
}
