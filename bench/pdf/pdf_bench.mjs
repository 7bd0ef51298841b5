// The PDF Editor on a 200-page PDF in headless Chromium, beside pdf.js's own
// viewer (pdfjs-dist/web/pdf_viewer) on the same file in the same browser:
// time from the open request to the first page painted, and the frame times
// while the view scrolls down through the pages at a steady speed.
//
//   (cd web && npx vite build) && node bench/pdf/pdf_bench.mjs [runs]
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';

const WEB = fileURLToPath(new URL('../../web/', import.meta.url));
const DIST = fileURLToPath(new URL('../../dist/', import.meta.url));
const require = createRequire(join(WEB, 'package.json'));
const { chromium } = require('playwright-core');
const { PDFDocument, StandardFonts, rgb } = require('pdf-lib');
const PDFJS = join(WEB, 'node_modules/pdfjs-dist/');

const RUNS = Number(process.argv[2] ?? 5);
const PAGES = 200;
const SCALE = 1.2;
const VIEW = { width: 900, height: 680 };
const SCROLL_FRAMES = 240;
const SCROLL_STEP = 60;

async function makePdf() {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  const bold = await doc.embedFont(StandardFonts.HelveticaBold);
  const words = 'lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore et dolore magna aliqua'.split(' ');
  for (let p = 0; p < PAGES; p += 1) {
    const page = doc.addPage([612, 792]);
    page.drawText(`Chapter ${p + 1}`, { x: 72, y: 720, size: 20, font: bold });
    for (let line = 0; line < 44; line += 1) {
      const text = Array.from({ length: 12 }, (_, i) => words[(p * 7 + line * 3 + i) % words.length]).join(' ');
      page.drawText(text, { x: 72, y: 690 - line * 14, size: 10, font });
    }
    page.drawRectangle({ x: 72, y: 40, width: 468, height: 10, color: rgb(0.2, 0.4, 0.8) });
  }
  return doc.save();
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.png': 'image/png', '.ttf': 'application/font-sfnt', '.pdf': 'application/pdf', '.json': 'application/json', '.bcmap': 'application/octet-stream' };

const BASELINE_PAGE = `<!doctype html><html><head><meta charset="utf-8">
<link rel="stylesheet" href="/pdfjs/web/pdf_viewer.css">
<style>html,body{margin:0}#viewerContainer{position:absolute;top:0;left:0;width:${VIEW.width}px;height:${VIEW.height}px;overflow:auto;background:#eee}</style>
</head><body><div id="viewerContainer"><div id="viewer" class="pdfViewer"></div></div></body></html>`;

function serve(pdf) {
  const server = createServer(async (req, res) => {
    const url = new URL(req.url, 'http://x');
    try {
      if (url.pathname === '/bench.pdf') return send(res, 200, 'application/pdf', pdf);
      if (url.pathname === '/baseline.html') return send(res, 200, 'text/html', BASELINE_PAGE);
      const [root, rest] = url.pathname.startsWith('/pdfjs/') ? [PDFJS, url.pathname.slice(7)] : [DIST, url.pathname.slice(1) || 'index.html'];
      const file = normalize(join(root, decodeURIComponent(rest)));
      if (!file.startsWith(root)) return send(res, 403, 'text/plain', 'no');
      const body = await readFile(file).catch(() => (extname(file) ? null : readFile(join(DIST, 'index.html'))));
      if (!body) return send(res, 404, 'text/plain', 'not found');
      send(res, 200, TYPES[extname(file)] ?? (extname(file) ? 'application/octet-stream' : 'text/html'), body);
    } catch (e) {
      send(res, 500, 'text/plain', String(e));
    }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

function send(res, status, type, body) {
  res.writeHead(status, { 'content-type': type });
  res.end(body);
}

// The shell's bridge as the app sees it in local mode, reading the one file.
function installBridge() {
  let bytes = null;
  const answers = {
    native_get_runtime_context: { homeDirectory: '/home/bench', platform: 'linux', hostname: 'bench', userName: 'bench', shellMode: 'local' },
    native_take_pending_open_path: null,
    native_get_main_window_insets: { left: 0, top: 0 },
    native_read_config_file: null,
  };
  Object.defineProperty(window, '__ORLINDE__', {
    value: Object.freeze({
      async invoke(command) {
        if (command === 'native_read_binary_file') {
          bytes ??= new Uint8Array(await (await fetch('/bench.pdf')).arrayBuffer());
          return Array.from(bytes);
        }
        if (command in answers) return answers[command];
        throw `Command ${command} not found`;
      },
      async listen() {
        return () => {};
      },
      convertFileSrc: (p) => p,
    }),
  });
}

/** Scrolls `el` down at a steady speed for a number of frames; answers the frame intervals in ms. */
const SCROLL = `(async ([selector, frames, step]) => {
  const el = document.querySelector(selector);
  const gaps = [];
  let last = await new Promise(requestAnimationFrame);
  for (let i = 0; i < frames; i += 1) {
    el.scrollTop += step;
    const now = await new Promise(requestAnimationFrame);
    gaps.push(now - last);
    last = now;
  }
  return gaps;
})`;

async function ours(browser, origin) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript(installBridge);
  const page = await context.newPage();
  await page.goto(`${origin}/`);
  await page.waitForSelector('[data-testid=product-name]');
  await page.click('[data-testid=launcher-toggle]');
  await page.click('[data-testid=launch-pdf-viewer]');
  await page.waitForSelector('.ow-window[data-app-id="pdf-viewer"] .ow-pdf');
  // The window at the baseline's view size.
  await page.evaluate(([w, h]) => {
    const view = document.querySelector('.ow-window[data-app-id="pdf-viewer"] .ow-pdf__view');
    const dw = w - view.clientWidth;
    const dh = h - view.clientHeight;
    const win = document.querySelector('.ow-window[data-app-id="pdf-viewer"]');
    win.style.width = `${win.offsetWidth + dw}px`;
    win.style.height = `${win.offsetHeight + dh}px`;
  }, [VIEW.width, VIEW.height]);
  const openMs = await page.evaluate(
    () =>
      new Promise((resolve) => {
        const t0 = performance.now();
        const done = () => {
          const first = document.querySelector('.ow-window[data-app-id="pdf-viewer"] [data-page-number="1"]');
          if (first?.dataset.painted === 'true') {
            observer.disconnect();
            resolve(performance.now() - t0);
          }
        };
        const observer = new MutationObserver(done);
        observer.observe(document.body, { subtree: true, attributes: true, attributeFilter: ['data-painted'], childList: true });
        window.dispatchEvent(new CustomEvent('orlinde:pdf-viewer-open-file', { detail: { path: '/home/bench/bench.pdf', filename: 'bench.pdf' } }));
      }),
  );
  const count = await page.textContent('.ow-pdf__count');
  if (count !== `${PAGES} pages`) throw new Error(`ours shows ${count}`);
  const gaps = await page.evaluate(`${SCROLL}(${JSON.stringify(['.ow-window[data-app-id="pdf-viewer"] .ow-pdf__view', SCROLL_FRAMES, SCROLL_STEP])})`);
  await context.close();
  return { openMs, gaps };
}

async function baseline(browser, origin) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await page.goto(`${origin}/baseline.html`);
  const openMs = await page.evaluate(
    ([scale]) =>
      new Promise(async (resolve, reject) => {
        try {
          const t0 = performance.now();
          const pdfjs = await import('/pdfjs/build/pdf.mjs');
          globalThis.pdfjsLib = pdfjs;
          pdfjs.GlobalWorkerOptions.workerSrc = '/pdfjs/build/pdf.worker.min.mjs';
          const viewer = await import('/pdfjs/web/pdf_viewer.mjs');
          const bytes = new Uint8Array(await (await fetch('/bench.pdf')).arrayBuffer());
          const eventBus = new viewer.EventBus();
          const linkService = new viewer.PDFLinkService({ eventBus });
          const container = document.getElementById('viewerContainer');
          const pdfViewer = new viewer.PDFViewer({ container, eventBus, linkService, textLayerMode: 0, annotationMode: pdfjs.AnnotationMode.ENABLE_FORMS });
          linkService.setViewer(pdfViewer);
          eventBus.on('pagerendered', (e) => {
            if (e.pageNumber === 1) resolve(performance.now() - t0);
          });
          eventBus.on('pagesinit', () => {
            pdfViewer.currentScale = scale;
          });
          const doc = await pdfjs.getDocument({ data: bytes, isEvalSupported: false }).promise;
          pdfViewer.setDocument(doc);
          linkService.setDocument(doc);
          window.__viewer = pdfViewer;
        } catch (e) {
          reject(String(e));
        }
      }),
    [SCALE],
  );
  const gaps = await page.evaluate(`${SCROLL}(${JSON.stringify(['#viewerContainer', SCROLL_FRAMES, SCROLL_STEP])})`);
  const pages = await page.evaluate(() => window.__viewer.pagesCount);
  if (pages !== PAGES) throw new Error(`baseline shows ${pages} pages`);
  await context.close();
  return { openMs, gaps };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];
const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;
const f = (x) => (x >= 100 ? x.toFixed(0) : x.toFixed(1));

const pdf = await makePdf();
const server = await serve(pdf);
const origin = `http://127.0.0.1:${server.address().port}`;
const browser = await chromium.launch({ executablePath: process.env.ORLINDE_CHROMIUM ?? '/usr/bin/chromium', headless: true, args: ['--no-sandbox', '--disable-gpu'] });
const results = { ours: [], baseline: [] };
try {
  // Alternate, so that a busy moment of the machine falls on both.
  for (let i = 0; i < RUNS; i += 1) {
    results.baseline.push(await baseline(browser, origin));
    results.ours.push(await ours(browser, origin));
  }
} finally {
  await browser.close();
  server.close();
}

const summary = (runs) => {
  const gaps = runs.flatMap((r) => r.gaps);
  return { open: median(runs.map((r) => r.openMs)), mean: mean(gaps), p95: pct(gaps, 0.95), max: Math.max(...gaps), long: gaps.filter((g) => g > 50).length / runs.length };
};
const a = summary(results.ours);
const b = summary(results.baseline);
console.log(`${PAGES}-page PDF (${(pdf.length / 1024).toFixed(0)} KiB), ${RUNS} runs each, view ${VIEW.width}×${VIEW.height} at ${SCALE * 100}%, ${SCROLL_FRAMES} frames scrolling ${SCROLL_STEP} px each`);
console.log(`Chromium ${browser.version()}`);
console.log('| measure | PDF Editor | pdf.js viewer | ratio |');
console.log('|---|---|---|---|');
console.log(`| open to first page painted, median ms | ${f(a.open)} | ${f(b.open)} | ${(a.open / b.open).toFixed(2)}× |`);
console.log(`| scrolling: mean frame ms | ${f(a.mean)} | ${f(b.mean)} | ${(a.mean / b.mean).toFixed(2)}× |`);
console.log(`| scrolling: 95th percentile frame ms | ${f(a.p95)} | ${f(b.p95)} | ${(a.p95 / b.p95).toFixed(2)}× |`);
console.log(`| scrolling: longest frame ms | ${f(a.max)} | ${f(b.max)} | ${(a.max / b.max).toFixed(2)}× |`);
console.log(`| scrolling: frames over 50 ms per run | ${a.long.toFixed(1)} | ${b.long.toFixed(1)} | |`);
