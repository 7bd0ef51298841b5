// The web-app bridge's round trip in a browser frame: the built desktop in
// headless Chromium against the stand-in, an installed web app (the fixture
// site on a second loopback origin) in its iframe. Its `sdk-call`
// (system.getTheme) until the `sdk-response`, beside a bare postMessage echo
// between the same two frames (a listener in the desktop's page posts a
// "bench-echo" message straight back), in the same run. The site's own loop
// (tests/fixtures/webapp/index.html, `fixtureBench`): batches of 10 sequential
// round trips of each kind in turn after 50 warm-up rounds of each; a figure
// is a batch's time / 10. The native view's counterpart: bench/webapp_bridge.py.
//
//   cd web && npx vite build --logLevel warn && npx vitest run --config ../bench/webapps/vitest.config.ts
import { it } from 'vitest';
import { openDesktop, openFromLauncher, withHarnessAndWorkspace, type Harness } from '../../web/e2e/harness';
import type { Workspace } from '../../web/e2e/workspace';
import { machineLine, median, quantile } from '../chromium';

const BATCHES = Number(process.env.WEBAPP_BENCH_BATCHES ?? 200);

let h: Harness;
let ws: Workspace;
withHarnessAndWorkspace((harness, workspace) => {
  h = harness;
  ws = workspace;
});

it('bridge round trip beside a bare echo, in a frame', async () => {
  const site = await ws.instance();
  const d = await openDesktop(h, {
    browser: true,
    storage: {
      'orlinde-workspace-feature-pwa-bridge': 'true',
      'orlinde-workspace-installed-pwas': JSON.stringify([{ id: 'pwa-bench', title: 'Bench', startUrl: `${site.origin}/app/` }]),
    },
  });
  try {
    await d.page.evaluate(() => {
      window.addEventListener('message', (event) => {
        const data = event.data as { kind?: unknown } | null;
        if (data && data.kind === 'bench-echo') (event.source as Window).postMessage(data, event.origin);
      });
    });
    await openFromLauncher(d.page, 'pwa-bench');
    let frame = d.page.frames().find((fr) => fr.url().startsWith(site.origin));
    while (!frame) {
      await new Promise((r) => setTimeout(r, 50));
      frame = d.page.frames().find((fr) => fr.url().startsWith(site.origin));
    }
    await frame.waitForFunction(() => typeof (window as unknown as { fixtureBench?: unknown }).fixtureBench === 'function');
    const times = await frame.evaluate(
      (batches) => (window as unknown as { fixtureBench(b: number): Promise<{ echo: number[]; call: number[] }> }).fixtureBench(batches),
      BATCHES,
    );
    const row = (name: string, samples: number[]) => `| ${name} | ${samples.length * 10} | ${median(samples).toFixed(3)} | ${quantile(samples, 0.99).toFixed(3)} |`;
    const ratio = median(times.call) / median(times.echo);
    console.log(
      [
        machineLine(),
        '',
        'Round trip from a browser frame, ms per round trip',
        '',
        '| road | round trips | p50 | p99 |',
        '|---|---|---|---|',
        row('bridge: sdk-call (system.getTheme) → sdk-response', times.call),
        row('bare postMessage echo between the same two frames', times.echo),
        '',
        `bridge / echo (p50): ${ratio.toFixed(2)}`,
      ].join('\n'),
    );
  } finally {
    await d.close();
    await site.close();
  }
});
