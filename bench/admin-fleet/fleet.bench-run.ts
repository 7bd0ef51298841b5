// The Admin Console's fleet list with 5,000 devices in headless Chromium,
// beside plain table rows of the same devices built in the same page (the
// baseline: one <tr> per device, filtered by hiding rows, sorted by re-adding
// them). The server's answers are served by the test, so only the page works.
//
//   cd web && npx vite build --logLevel warn && npx vitest run --config ../bench/admin-fleet/vitest.config.ts
//
// - first paint: the Devices tab clicked (console) or the rows built (plain)
//   until the rows are in the document and a frame has been painted;
// - filter: a search text typed until the filtered rows are shown and painted;
// - sort: the sort changed to "Name / user / device" until the new first row is painted.
import { afterAll, beforeAll, it } from 'vitest';
import { openDesktop, openFromLauncher, startHarness, windowOf, type Harness } from '../../web/e2e/harness';
import { f, installPaintWaits, machineLine, median, type PaintWaits } from '../chromium';

const RUNS = 5;
const COUNT = 5000;

function fleet(n: number) {
  const now = Date.now();
  const policy = { heartbeatIntervalMs: 15000, policyRefreshIntervalMs: 30000, auditFlushIntervalMs: 30000, officeEditor: 'collabora', shellCapabilities: {} };
  return Array.from({ length: n }, (_, i) => {
    const seen = new Date(now - (i % 97) * 7000).toISOString();
    return {
      userId: `user-${i % 1200}`,
      deviceId: `dev-${String(i).padStart(5, '0')}`,
      hostname: `host-${(i * 7919) % n}`,
      organizationId: `org-${i % 7}`,
      siteId: `site-${i % 23}`,
      departmentId: `dept-${i % 41}`,
      platform: i % 3 ? 'linux' : 'windows',
      runtime: 'native-shell',
      appVersion: '0.0.0',
      presence: i % 17 === 0 ? 'offline' : i % 11 === 0 ? 'stale' : 'online',
      lastSeenAt: seen,
      lastPolicyFetchAt: seen,
      lastAuditAt: seen,
      health: i % 13 === 0 ? null : { recovery: { backupStatus: i % 5 ? 'healthy' : 'warning', restoreReadiness: 'ready', lastBackupAt: new Date(now - (i % 9) * 86400_000).toISOString() } },
      policy,
      reportedPolicy: i % 19 === 0 ? null : i % 29 === 0 ? { ...policy, officeEditor: 'onlyoffice' } : policy,
      appAssignments: [],
    };
  });
}

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

interface Figures {
  paint: number[];
  filter: number[];
  sort: number[];
}

const devices = fleet(COUNT);
const answers: Record<string, unknown> = {
  '/api/devices': { devices },
  '/api/devices/organizations': { organizations: [] },
  '/api/devices/sites': { sites: [] },
  '/api/devices/departments': { departments: [] },
  '/api/auth/providers': { authPolicy: {} },
};

async function console_(): Promise<Figures> {
  const out: Figures = { paint: [], filter: [], sort: [] };
  for (let run = 0; run < RUNS; run++) {
    const session = { token: 'bench', user: { id: 'u-admin', username: 'admin', displayName: 'Admin', roles: ['admin'] } };
    const d = await openDesktop(h, { browser: true, storage: { 'orlinde-workspace-auth-session': JSON.stringify(session) } });
    await d.page.route('**/api/**', (route) => {
      const path = new URL(route.request().url()).pathname;
      return route.fulfill({ status: path in answers ? 200 : 404, contentType: 'application/json', body: JSON.stringify(answers[path] ?? { error: 'not here' }) });
    });
    await openFromLauncher(d.page, 'admin-console');
    await windowOf(d.page, 'admin-console').getByRole('tab', { name: 'Devices' }).waitFor();
    await installPaintWaits(d.page, { characterData: true });
    const figures = await d.page.evaluate(async (count) => {
      const w = window as unknown as PaintWaits;
      const tab = [...document.querySelectorAll<HTMLElement>('[role=tab]')].find((t) => t.textContent === 'Devices')!;
      const rowsText = () => [...document.querySelectorAll('.ow-admin__hint')].some((e) => e.textContent === `${count} of ${count} devices`) && !!document.querySelector('[data-device]');
      let t0 = performance.now();
      tab.click();
      await w.__until(rowsText);
      await w.__painted();
      const paint = performance.now() - t0;

      const search = document.querySelector<HTMLInputElement>('input[aria-label="Search devices"]')!;
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      t0 = performance.now();
      setValue.call(search, 'org-3');
      search.dispatchEvent(new Event('input', { bubbles: true }));
      await w.__until(() => [...document.querySelectorAll('.ow-admin__hint')].some((e) => /^\d+ of \d+ devices$/.test(e.textContent ?? '') && !e.textContent!.startsWith(`${count} of`)));
      await w.__painted();
      const filter = performance.now() - t0;
      setValue.call(search, '');
      search.dispatchEvent(new Event('input', { bubbles: true }));
      await w.__until(rowsText);

      const sort = document.querySelector<HTMLSelectElement>('select[aria-label="Sort"]')!;
      const before = document.querySelector('[data-device]')!.getAttribute('data-device');
      const setSelect = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value')!.set!;
      t0 = performance.now();
      setSelect.call(sort, 'name_asc');
      sort.dispatchEvent(new Event('change', { bubbles: true }));
      await w.__until(() => document.querySelector('[data-device]')?.getAttribute('data-device') !== before);
      await w.__painted();
      return { paint, filter, sort: performance.now() - t0 };
    }, COUNT);
    out.paint.push(figures.paint);
    out.filter.push(figures.filter);
    out.sort.push(figures.sort);
    await d.close();
  }
  return out;
}

async function plain(): Promise<Figures> {
  const out: Figures = { paint: [], filter: [], sort: [] };
  for (let run = 0; run < RUNS; run++) {
    const d = await openDesktop(h, { browser: true });
    await installPaintWaits(d.page);
    const figures = await d.page.evaluate(async (list) => {
      const w = window as unknown as PaintWaits;
      const host = document.createElement('div');
      host.style.cssText = 'position:fixed;inset:40px;overflow:auto;background:#fff;z-index:99999';
      document.body.append(host);
      let t0 = performance.now();
      const table = document.createElement('table');
      const body = table.createTBody();
      const rows = list.map((dev) => {
        const tr = body.insertRow();
        for (const text of [dev.hostname, `${dev.userId} · ${dev.deviceId}`, dev.presence, dev.organizationId, dev.lastSeenAt]) tr.insertCell().textContent = text;
        return { tr, dev, text: [dev.deviceId, dev.userId, dev.hostname, dev.organizationId, dev.siteId, dev.departmentId, dev.platform, dev.runtime].join('\n').toLowerCase() };
      });
      host.append(table);
      await w.__painted();
      const paint = performance.now() - t0;

      t0 = performance.now();
      for (const r of rows) r.tr.style.display = r.text.includes('org-3') ? '' : 'none';
      await w.__painted();
      const filter = performance.now() - t0;
      for (const r of rows) r.tr.style.display = '';

      t0 = performance.now();
      const sorted = [...rows].sort((a, b) => a.dev.hostname.localeCompare(b.dev.hostname) || a.dev.userId.localeCompare(b.dev.userId) || a.dev.deviceId.localeCompare(b.dev.deviceId));
      body.append(...sorted.map((r) => r.tr));
      await w.__painted();
      return { paint, filter, sort: performance.now() - t0 };
    }, devices);
    out.paint.push(figures.paint);
    out.filter.push(figures.filter);
    out.sort.push(figures.sort);
    await d.close();
  }
  return out;
}

it('Admin Console: fleet list of 5,000 devices beside plain rows', async () => {
  const base = await plain();
  const app = await console_();
  const row = (label: string, pick: (x: Figures) => number[]) => {
    const a = median(pick(base));
    const b = median(pick(app));
    return `| ${label} | ${f(a)} | ${f(b)} | ${(b / a).toFixed(2)}× |`;
  };
  const lines = [
    machineLine(),
    `Chromium ${h.browser.version()}, ${RUNS} runs, ${COUNT} devices`,
    '',
    '| median (ms) | plain rows | fleet list | ratio |',
    '|---|---|---|---|',
    row('first paint', (x) => x.paint),
    row('filter (text)', (x) => x.filter),
    row('sort (name)', (x) => x.sort),
  ];
  console.log(`\n${lines.join('\n')}\n`);
});
