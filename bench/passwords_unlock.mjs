#!/usr/bin/env node
// Unlocking the Passwords vault in headless Chromium: the time from pressing
// "Unlock" to the unlocked list, and the page's longest frame meanwhile,
// beside the same Argon2id derivation (m 19456 KiB, t 2, p 1) by hash-wasm
// (WebAssembly) on the page's own thread in the same page and run; the app
// runs the same library in a worker. The pure-JavaScript @noble/hashes Argon2id
// the app used before is timed beside them.
//
// usage: (cd web && npm run build) && node bench/passwords_unlock.mjs [--runs N] [--entries N]
import { createServer } from 'node:http';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { readFile, stat } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { cpus, loadavg } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = fileURLToPath(new URL('..', import.meta.url));
const DIST = join(ROOT, 'dist');
const require = createRequire(join(ROOT, 'web', 'package.json'));
const { chromium } = require('playwright-core');
const HASH_WASM = require.resolve('hash-wasm/dist/argon2.umd.min.js');
// The library the app bundles, served as it is so the page can time it on its own.
const NOBLE = join(require.resolve('@noble/hashes/argon2.js'), '..');

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? Number(args[at + 1]) : fallback;
};
const RUNS = option('--runs', 7);
const ENTRIES = option('--entries', 20);
const MASTER = 'bench master password';

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.png': 'image/png', '.ttf': 'font/ttf', '.json': 'application/json' };

function serveDist() {
  const server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^\/+/, '');
    let file = path.startsWith('__noble/') ? join(NOBLE, path.slice('__noble/'.length)) : join(DIST, path);
    try {
      if (!(await stat(file)).isFile()) throw new Error('not a file');
    } catch {
      file = join(DIST, 'index.html');
    }
    res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
    res.end(await readFile(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

/** The shell in local mode: configuration files and secrets kept in the page. */
function fakeShell() {
  const files = {};
  const secrets = {};
  const answers = {
    native_get_runtime_context: () => ({ homeDirectory: '/home/bench', platform: 'linux', hostname: 'bench', userName: 'bench', shellMode: 'local' }),
    native_take_pending_open_path: () => null,
    native_get_main_window_insets: () => ({ left: 0, top: 0 }),
    native_read_config_file: (a) => files[a.name] ?? null,
    native_write_config_file: (a) => ((files[a.name] = a.content), null),
    native_secret_get: (a) => secrets[a.account] ?? null,
    native_secret_set: (a) => ((secrets[a.account] = a.secret), null),
    native_secret_delete: (a) => (delete secrets[a.account], null),
  };
  window.__ORLINDE__ = Object.freeze({
    invoke: async (command, a) => {
      if (!answers[command]) throw `Command ${command} not found`;
      return answers[command](a ?? {});
    },
    listen: async () => () => {},
    convertFileSrc: (p) => p,
  });
}

const FRAME_RECORDER = readFileSync(join(ROOT, 'bench', 'frames.js'), 'utf8');

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (x) => (x >= 100 ? Math.round(x).toLocaleString('en') : x.toFixed(1));

async function main() {
  const server = await serveDist();
  const origin = `http://127.0.0.1:${server.address().port}`;
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox', '--disable-gpu'] });
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.addInitScript(fakeShell);
    await page.addInitScript({ content: FRAME_RECORDER });
    await page.goto(origin);
    await page.getByTestId('product-name').first().waitFor();
    await page.getByTestId('launcher-toggle').click();
    await page.getByTestId('launch-passwords').click();
    const app = page.getByTestId('passwords-app');
    const phase = () => app.getAttribute('data-phase');
    for (let i = 0; i < 100 && (await phase()) !== 'create'; i++) await page.waitForTimeout(50);
    await app.getByLabel('Master password', { exact: true }).fill(MASTER);
    await app.getByLabel('Confirm master password').fill(MASTER);
    await app.getByRole('button', { name: 'Create vault' }).click();
    await app.getByRole('button', { name: 'Lock the vault' }).waitFor({ timeout: 60_000 });
    for (let i = 0; i < ENTRIES; i++) {
      await app.getByRole('button', { name: 'Add login' }).click();
      await app.getByLabel('Name', { exact: true }).fill(`Login ${i}`);
      await app.getByLabel('Username', { exact: true }).fill(`user${i}@example.org`);
      await app.getByRole('button', { name: 'Generate a strong password' }).click();
      await app.getByRole('button', { name: 'Save' }).click();
      await app.getByRole('status').filter({ hasText: 'Saved' }).waitFor();
    }

    const unlocks = [];
    for (let run = 0; run < RUNS; run++) {
      await app.getByRole('button', { name: 'Lock the vault' }).click();
      await app.getByLabel('Master password').fill(MASTER);
      unlocks.push(
        await page.evaluate(() => {
          const root = document.querySelector('[data-testid="passwords-app"]');
          const button = [...root.querySelectorAll('button')].find((b) => b.textContent === 'Unlock');
          return window.__recordFrames(() => button.click(), () => root.dataset.phase === 'ready');
        }),
      );
      if ((await app.getByTestId('vault-row').count()) !== ENTRIES) throw new Error('the vault did not open with all its entries');
    }

    await page.addScriptTag({ content: readFileSync(HASH_WASM, 'utf8') });
    const reference = [];
    for (let run = 0; run < RUNS; run++) {
      reference.push(
        await page.evaluate(async () => {
          let finished = false;
          const salt = crypto.getRandomValues(new Uint8Array(16));
          const result = await window.__recordFrames(
            () =>
              window.hashwasm
                .argon2id({ password: 'bench master password', salt, iterations: 2, memorySize: 19456, parallelism: 1, hashLength: 32, outputType: 'binary' })
                .then(() => (finished = true)),
            () => finished,
          );
          return result;
        }),
      );
    }

    // The app's library alone: in one blocking call, yielding every 10 ms through
    // the engine's own scheduler.yield (what the library does by itself), and
    // through a MessageChannel message (what the app lends it).
    const nobleRuns = { sync: [], native: [], channel: [] };
    for (let run = 0; run < RUNS; run++) {
      for (const mode of Object.keys(nobleRuns)) {
        nobleRuns[mode].push(
          await page.evaluate(async (mode) => {
            const { argon2id, argon2idAsync } = await import('/__noble/argon2.js');
            const salt = crypto.getRandomValues(new Uint8Array(16));
            const opts = { t: 2, m: 19456, p: 1, dkLen: 32, asyncTick: 10 };
            const native = scheduler.yield;
            if (mode === 'channel') {
              const channel = new MessageChannel();
              const waiting = [];
              channel.port1.onmessage = () => waiting.shift()();
              scheduler.yield = () => new Promise((resolve) => (waiting.push(resolve), channel.port2.postMessage(null)));
            }
            let finished = false;
            const done = () => {
              delete scheduler.yield;
              finished = true;
            };
            if (scheduler.yield !== native && mode !== 'channel') throw new Error('the engine lost its scheduler.yield');
            return window.__recordFrames(
              () => {
                if (mode === 'sync') setTimeout(() => (argon2id('bench master password', salt, opts), done()), 0);
                else argon2idAsync('bench master password', salt, opts).then(done);
              },
              () => finished,
            );
          }, mode),
        );
      }
    }

    const figures = {
      machine: { cpus: cpus().length, model: cpus()[0]?.model ?? '?', load: loadavg().map((l) => l.toFixed(1)).join(' ') },
      chromium: browser.version(),
      runs: RUNS,
      entries: ENTRIES,
      unlock: unlocks,
      nobleSync: nobleRuns.sync,
      nobleNativeYields: nobleRuns.native,
      nobleChannelYields: nobleRuns.channel,
      reference,
    };
    const unlockMs = median(unlocks.map((u) => u.ms));
    const referenceMs = median(reference.map((r) => r.ms));
    console.log(`Chromium ${figures.chromium}, ${figures.machine.cpus} CPUs (${figures.machine.model}), load ${figures.machine.load}; ${RUNS} runs, ${ENTRIES} entries\n`);
    console.log('| road | median ms | min ms | max ms | longest frame, ms (worst run) | frames over 50 ms (all runs) |');
    console.log('|---|---|---|---|---|---|');
    const row = (name, xs) =>
      console.log(
        `| ${name} | ${fmt(median(xs.map((x) => x.ms)))} | ${fmt(Math.min(...xs.map((x) => x.ms)))} | ${fmt(Math.max(...xs.map((x) => x.ms)))} | ` +
          `${fmt(Math.max(...xs.map((x) => x.longestFrame)))} | ${xs.reduce((n, x) => n + x.over50, 0)} |`,
      );
    row('app: "Unlock" pressed → list shown (Argon2id by hash-wasm in the app worker, unwrap, decrypt entries)', unlocks);
    row("before: @noble/hashes argon2idAsync alone, yielding every 10 ms by the engine's scheduler.yield (its own way)", nobleRuns.native);
    row('before: @noble/hashes argon2idAsync alone, yielding every 10 ms by MessageChannel (as the app lent it)', nobleRuns.channel);
    row('before: @noble/hashes argon2id alone, one blocking call', nobleRuns.sync);
    row("reference: hash-wasm Argon2id alone (WebAssembly, one blocking call on the page's thread)", reference);
    console.log(`\nunlock / reference derivation: ${(unlockMs / referenceMs).toFixed(2)}×`);
    mkdirSync(join(ROOT, 'build', 'bench'), { recursive: true });
    writeFileSync(join(ROOT, 'build', 'bench', 'passwords_unlock.json'), JSON.stringify(figures, null, 2));
  } finally {
    await browser.close();
    server.close();
  }
}

await main();
