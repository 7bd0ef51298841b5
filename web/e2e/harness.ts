// Headless Debian Chromium against the built desktop served on loopback.
// Each test file starts one browser; each test gets a fresh context (its own
// local storage) with the scriptable bridge installed before the page runs.
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { existsSync } from 'node:fs';
import { afterAll, beforeAll, beforeEach, inject } from 'vitest';
import { DEFAULT_RESULTS, installFakeBridge, type FakeBridgeControl, type FakeBridgeOptions, type FakeResult } from './fakeBridge';
import { serveDist, type StaticServer } from './staticServer';
import { startTestServer, type TestServer } from './testServer';
import { workspaceClient, type Workspace } from './workspace';

export const CHROMIUM = process.env.ORLINDE_CHROMIUM ?? '/usr/bin/chromium';

const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export interface Harness {
  browser: Browser;
  server: StaticServer;
  close(): Promise<void>;
}

/** One browser and one static server for a test file. */
export async function startHarness(): Promise<Harness> {
  if (!existsSync(CHROMIUM)) throw new Error(`${CHROMIUM} is missing: install the Debian package "chromium"`);
  const server = await serveDist();
  // launch() gives every browser a fresh temporary profile of its own.
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_ARGS });
  return {
    browser,
    server,
    async close() {
      await browser.close();
      await server.close();
    },
  };
}

/**
 * For the whole test file: the harness with the workspace server stand-in as
 * its back end (the static server sends the workspace paths on to it). `started` receives
 * both before the file's tests run; both are stopped after them.
 */
export function withHarnessAndBackend(started: (h: Harness, server: TestServer) => void | Promise<void>): void {
  let h: Harness | undefined;
  let server: TestServer | undefined;
  beforeAll(async () => {
    h = await startHarness();
    server = await startTestServer();
    h.server.setBackend(server.origin);
    await started(h, server);
  });
  afterAll(async () => {
    h?.server.setBackend(null);
    await server?.close();
    await h?.close();
  });
}

/**
 * For the whole test file: the harness with an instance of the stateful
 * workspace server stand-in of its own as the back end (the static server
 * sends the workspace paths on to it), reset before each test. `started`
 * receives both before the file's tests run.
 */
export function withHarnessAndWorkspace(started: (h: Harness, ws: Workspace) => void | Promise<void>): void {
  let h: Harness | undefined;
  let ws: Workspace | undefined;
  beforeAll(async () => {
    ws = await workspaceClient(inject('workspaceOrigin')).instance();
    h = await startHarness();
    h.server.setBackend(ws.origin);
    await started(h, ws);
  });
  beforeEach(async () => {
    await ws?.reset();
  });
  afterAll(async () => {
    h?.server.setBackend(null);
    await ws?.close();
    await h?.close();
  });
}

export interface DesktopOptions extends FakeBridgeOptions {
  viewport?: { width: number; height: number };
  deviceScaleFactor?: number;
  /** What marks the page as ready (default: the desktop's product name). */
  readySelector?: string;
  /** Installs the page's controllable clock at this time before the page loads. */
  clock?: { time: number | string | Date };
  /** Script run in the page before its own (after the bridge is installed). */
  initScript?: string;
  /**
   * Who answers sign-in and the device session: by default the harness itself
   * (signed in when the storage holds a session, else a deployment without
   * sign-in); "through" lets those calls reach the page's server.
   */
  serverAuth?: 'harness' | 'through';
}

const DEFAULT_USER = { id: 'u-tester', username: 'tester', displayName: 'Tester', roles: ['user'] };

/** Sign-in and session answers for tests that are about something else. */
async function answerSignIn(context: BrowserContext, storage: Record<string, string>): Promise<void> {
  let user: unknown = DEFAULT_USER;
  try {
    const record = JSON.parse(storage['orlinde-workspace-auth-session'] ?? 'null') as { user?: unknown } | null;
    if (record?.user) user = record.user;
  } catch {
    // not a record: the default user
  }
  const signedIn = Boolean(storage['orlinde-workspace-auth-session'] || storage['orlinde-workspace-auth-token']);
  const policy = { idleTimeoutMinutes: 0 };
  await context.route('**/api/auth/providers', (route) =>
    route.fulfill({ json: { password: { enabled: signedIn }, authPolicy: policy } }),
  );
  await context.route('**/api/auth/me', (route) =>
    route.fulfill({ json: { user, issuedAt: new Date().toISOString(), expiresAt: new Date(Date.now() + 86_400_000).toISOString() } }),
  );
  await context.route('**/api/session/state', (route) => {
    const request = route.request();
    const state = request.method() === 'PUT' ? (request.postDataJSON() as { state?: unknown }).state : null;
    return route.fulfill({ json: { state, activeDeviceId: 'this-device', isActiveDevice: true } });
  });
  await context.route(/\/api\/files\/list/, (route) => route.fulfill({ json: { entries: [] } }));
}

export interface Desktop {
  page: Page;
  context: BrowserContext;
  /** A snapshot of the fake bridge's control record. */
  bridge(): Promise<Pick<FakeBridgeControl, 'calls' | 'listeners' | 'storageWrites'>>;
  callsOf(command: string): Promise<unknown[]>;
  setResult(command: string, result: FakeResult): Promise<void>;
  queue(command: string, results: FakeResult[]): Promise<void>;
  emit(event: string, payload: unknown): Promise<number>;
  storage(key: string): Promise<string | null>;
  writesOf(key: string): Promise<string[]>;
  /** Uncaught page errors; close() fails when there were any. */
  errors: string[];
  close(): Promise<void>;
}

export async function openDesktop(h: Harness, options: DesktopOptions = {}): Promise<Desktop> {
  const context = await h.browser.newContext({
    viewport: options.viewport ?? { width: 1280, height: 800 },
    deviceScaleFactor: options.deviceScaleFactor ?? 1,
  });
  const bridgeOptions: FakeBridgeOptions = {
    results: { ...DEFAULT_RESULTS, ...options.results },
    queues: options.queues ?? {},
    storage: options.storage ?? {},
    browser: options.browser ?? false,
  };
  await context.addInitScript(installFakeBridge, bridgeOptions);
  if (options.initScript) await context.addInitScript({ content: options.initScript });
  // Every wait in these tests is for something already due: a short limit,
  // with room for a loaded machine.
  context.setDefaultTimeout(20_000);
  if (options.clock) await context.clock.install(options.clock);
  if ((options.serverAuth ?? 'harness') === 'harness') await answerSignIn(context, options.storage ?? {});
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(h.server.origin + '/');
  await page.locator(options.readySelector ?? '[data-testid="product-name"]').first().waitFor();
  return {
    page,
    context,
    bridge: () =>
      page.evaluate(() => {
        const t = window.__ORLINDE_TEST__;
        return { calls: t.calls, listeners: t.listeners, storageWrites: t.storageWrites };
      }),
    callsOf: (command) => page.evaluate((c) => window.__ORLINDE_TEST__.callsOf(c), command),
    setResult: (command, result) =>
      page.evaluate(([c, r]) => {
        window.__ORLINDE_TEST__.results[c as string] = r as FakeResult;
      }, [command, result] as const),
    queue: (command, results) =>
      page.evaluate(([c, r]) => {
        const q = (window.__ORLINDE_TEST__.queues[c as string] ??= []);
        q.push(...(r as FakeResult[]));
      }, [command, results] as const),
    emit: (event, payload) => page.evaluate(([e, p]) => window.__ORLINDE_TEST__.emit(e as string, p), [event, payload] as const),
    storage: (key) => page.evaluate((k) => localStorage.getItem(k), key),
    writesOf: (key) =>
      page.evaluate((k) => window.__ORLINDE_TEST__.storageWrites.filter((w) => w.key === k).map((w) => w.value), key),
    errors,
    async close() {
      await context.close();
      if (errors.length) throw new Error(`the page failed: ${errors.join('; ')}`);
    },
  };
}

/**
 * The page's storage as a password sign-in to the workspace stand-in leaves
 * it, for a token the stand-in issued (its control's POST /tokens).
 */
export function signedInStorage(
  t: { token: string; user: unknown },
  factors: { mfaSatisfied?: boolean; smartcardSatisfied?: boolean } = {},
): Record<string, string> {
  const session = {
    token: t.token,
    user: t.user,
    authProvider: 'password',
    mfaSatisfied: factors.mfaSatisfied ?? false,
    webauthnSatisfied: false,
    smartcardSatisfied: factors.smartcardSatisfied ?? false,
  };
  return { 'orlinde-workspace-auth-session': JSON.stringify(session), 'orlinde-workspace-auth-token': t.token };
}

/** The window frame of an app, located by its app id. */
export function windowOf(page: Page, appId: string) {
  return page.locator(`.ow-window[data-app-id="${appId}"]`);
}

export async function openFromLauncher(page: Page, appId: string): Promise<void> {
  await page.getByTestId('launcher-toggle').click();
  await page.getByTestId(`launch-${appId}`).click();
  await windowOf(page, appId).waitFor();
}

export async function boxOf(page: Page, appId: string) {
  const box = await windowOf(page, appId).boundingBox();
  if (!box) throw new Error(`window of ${appId} is not visible`);
  return box;
}

/** Drags a window's resize corner `dx` pixels across, and waits until the window is that much wider. */
export async function resizeWindowBy(page: Page, appId: string, dx: number): Promise<void> {
  const box = await boxOf(page, appId);
  const handle = (await windowOf(page, appId).locator('.ow-window__resize').boundingBox())!;
  const corner = { x: handle.x + handle.width / 2, y: handle.y + handle.height / 2 };
  await page.mouse.move(corner.x, corner.y);
  await page.mouse.down();
  await page.mouse.move(corner.x + dx, corner.y, { steps: 6 });
  await page.mouse.up();
  await page.waitForFunction(
    ([selector, width]) => document.querySelector(selector)?.getBoundingClientRect().width === width,
    [`.ow-window[data-app-id="${appId}"]`, box.width + dx] as const,
  );
}

/** Presses on a window's title (away from its buttons), moves in steps, and releases. */
export async function dragTitle(page: Page, appId: string, dx: number, dy: number, opts: { to?: { x: number; y: number }; steps?: number } = {}) {
  const box = await boxOf(page, appId);
  const start = { x: box.x + box.width / 2, y: box.y + 20 };
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  const end = opts.to ?? { x: start.x + dx, y: start.y + dy };
  await page.mouse.move(end.x, end.y, { steps: opts.steps ?? 8 });
  await page.mouse.up();
}
