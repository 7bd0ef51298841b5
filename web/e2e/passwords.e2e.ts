// The Passwords app in Chromium: the local vault through a stateful stand-in
// of the shell's configuration-file and credential-store commands, and the
// server vault through the loopback stand-in of /api/passwords.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { openDesktop, openFromLauncher, startHarness, windowOf, type Desktop, type DesktopOptions, type Harness } from './harness';
import { servePasswords } from './passwordsServer';
import { startTestServer, type TestServer } from './testServer';

const MASTER = 'correct horse battery';
const VAULT_FILE = 'passwords-vault.json';

let h: Harness;
let server: TestServer | null = null;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});
afterEach(async () => {
  h.server.setBackend(null);
  await server?.close();
  server = null;
});

/** Configuration files and secrets kept in the page, as the shell keeps them on disk. */
async function installLocalShell(page: Page, files: Record<string, string> = {}): Promise<void> {
  await page.evaluate((initial) => {
    const store = { files: { ...initial } as Record<string, string>, secrets: {} as Record<string, string> };
    (window as unknown as { __shellStore: typeof store }).__shellStore = store;
    const t = window.__ORLINDE_TEST__;
    t.handlers.native_read_config_file = (a) => store.files[(a as { name: string }).name] ?? null;
    t.handlers.native_write_config_file = (a) => {
      const { name, content } = a as { name: string; content: string };
      store.files[name] = content;
      return null;
    };
    t.handlers.native_secret_get = (a) => store.secrets[(a as { account: string }).account] ?? null;
    t.handlers.native_secret_set = (a) => {
      const { account, secret } = a as { account: string; secret: string };
      store.secrets[account] = secret;
      return null;
    };
    t.handlers.native_secret_delete = (a) => {
      delete store.secrets[(a as { account: string }).account];
      return null;
    };
  }, files);
}

function shellStore(page: Page): Promise<{ files: Record<string, string>; secrets: Record<string, string> }> {
  return page.evaluate(() => (window as unknown as { __shellStore: { files: Record<string, string>; secrets: Record<string, string> } }).__shellStore);
}

const phase = (app: Locator) => app.getAttribute('data-phase');

/** Console errors of the page from the moment the app opens; each test ends with none. */
const consoleErrors = new WeakMap<Page, string[]>();

async function openPasswords(d: Desktop): Promise<Locator> {
  const errors: string[] = [];
  consoleErrors.set(d.page, errors);
  d.page.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
  });
  await openFromLauncher(d.page, 'passwords');
  const app = windowOf(d.page, 'passwords').getByTestId('passwords-app');
  await app.waitFor();
  await expect.poll(() => phase(app)).not.toBe('loading');
  return app;
}

/** Closes a desktop whose page logged no console error since its app opened. */
async function done(d: Desktop): Promise<void> {
  const errors = consoleErrors.get(d.page) ?? [];
  await d.close();
  expect(errors).toEqual([]);
}

async function createVault(app: Locator, remember = false): Promise<void> {
  await app.getByLabel('Master password', { exact: true }).fill(MASTER);
  await app.getByLabel('Confirm master password').fill(MASTER);
  if (remember) await app.getByLabel('Remember on this device').check();
  await app.getByRole('button', { name: 'Create vault' }).click();
  await expect.poll(() => phase(app), { timeout: 20_000 }).toBe('ready');
}

async function addLogin(app: Locator, fields: { name: string; username?: string; password?: string; url?: string }): Promise<void> {
  await app.getByRole('button', { name: 'Add login' }).click();
  await app.getByLabel('Name', { exact: true }).fill(fields.name);
  if (fields.url) await app.getByLabel('Website (URL)').fill(fields.url);
  if (fields.username) await app.getByLabel('Username', { exact: true }).fill(fields.username);
  if (fields.password) await app.getByLabel('Password', { exact: true }).fill(fields.password);
  await app.getByRole('button', { name: 'Save' }).click();
  await app.getByRole('status').filter({ hasText: 'Saved' }).waitFor();
}

const rows = (app: Locator) => app.getByTestId('vault-row');

describe('local vault', () => {
  it('creates, saves, locks and unlocks; the file and the credential store hold no master password', async () => {
    const d = await openDesktop(h);
    await installLocalShell(d.page);
    const app = await openPasswords(d);
    expect(await phase(app)).toBe('create');
    await app.getByLabel('Master password', { exact: true }).fill('short');
    await app.getByLabel('Confirm master password').fill('short');
    await app.getByRole('button', { name: 'Create vault' }).click();
    await app.getByText('Use at least 8 characters.').waitFor();
    await app.getByLabel('Master password', { exact: true }).fill(MASTER);
    await app.getByLabel('Confirm master password').fill(MASTER + 'x');
    await app.getByRole('button', { name: 'Create vault' }).click();
    await app.getByText('The two master passwords do not match.').waitFor();
    await createVault(app, true);

    await app.getByText('No entries yet. Right-click here (or use the toolbar) to add a login or a group.').waitFor();
    await app.getByRole('button', { name: 'Add login' }).click();
    await app.getByRole('button', { name: 'Save' }).click();
    await app.getByRole('status').filter({ hasText: 'Give it a name first' }).waitFor();
    await addLogin(app, { name: 'Bank', username: 'ada@example.org', password: 'S3cret-Pa55', url: 'bank.example' });
    await expect.poll(() => rows(app).allTextContents()).toEqual(['Bankada@example.org']);

    const stored = await shellStore(d.page);
    const file = stored.files[VAULT_FILE]!;
    for (const secret of [MASTER, 'S3cret-Pa55', 'ada@example.org', 'Bank']) expect(file).not.toContain(secret);
    expect(Object.keys(stored.secrets)).toEqual(['passwords:master']);
    expect(stored.secrets['passwords:master']).not.toContain(MASTER);

    await app.getByRole('button', { name: 'Lock the vault' }).click();
    await app.getByRole('heading', { name: 'Unlock your vault' }).waitFor();
    const before = (await shellStore(d.page)).files[VAULT_FILE];
    await app.getByLabel('Master password').fill('wrong password');
    await app.getByLabel('Master password').press('Enter');
    await app.getByText('Incorrect master password.').waitFor({ timeout: 20_000 });
    expect((await shellStore(d.page)).files[VAULT_FILE]).toBe(before);
    // The derivation answers from a worker, not on the page's thread.
    await d.page.evaluate(() => {
      const counted = window as unknown as { derivedInWorker: number };
      counted.derivedInWorker = 0;
      const post = Worker.prototype.postMessage;
      Worker.prototype.postMessage = function (this: Worker, message: unknown, transfer: Transferable[]) {
        this.addEventListener('message', (e) => (e.data?.key instanceof Uint8Array ? (counted.derivedInWorker += 1) : 0), { once: true });
        return Reflect.apply(post, this, [message, transfer]);
      } as Worker['postMessage'];
    });
    await app.getByLabel('Master password').fill(MASTER);
    await app.getByRole('button', { name: 'Unlock' }).click();
    await rows(app).first().waitFor({ timeout: 20_000 });
    expect(await d.page.evaluate(() => (window as unknown as { derivedInWorker: number }).derivedInWorker)).toBe(1);
    await rows(app).first().click();
    await expect.poll(() => app.getByLabel('Password', { exact: true }).inputValue()).toBe('S3cret-Pa55');
    expect(await app.getByLabel('Password', { exact: true }).getAttribute('type')).toBe('password');
    await app.getByRole('button', { name: 'Show password' }).click();
    expect(await app.getByLabel('Password', { exact: true }).getAttribute('type')).toBe('text');
    // Unlocking without "Remember" forgets the remembered key.
    expect((await shellStore(d.page)).secrets).toEqual({});
    await done(d);
  });

  it('says that a damaged vault file is there and keeps it aside; tells when no keyring can remember the vault', async () => {
    const d = await openDesktop(h);
    await installLocalShell(d.page, { [VAULT_FILE]: '{"header": {"version": 1, "wrappedKey": ' });
    await d.page.evaluate(() => {
      window.__ORLINDE_TEST__.handlers.native_secret_set = () => {
        throw new Error('The name org.freedesktop.secrets was not provided by any .service files');
      };
    });
    const app = await openPasswords(d);
    expect(await phase(app)).toBe('create');
    expect(await app.getByTestId('damaged-vault').textContent()).toBe(
      'A vault already exists on this device, but its file cannot be read. Nothing in it is lost: creating a new vault keeps the damaged file aside under another name instead of writing over it.',
    );
    await createVault(app, true);
    const stored = await shellStore(d.page);
    const [kept] = Object.keys(stored.files).filter((name) => name.startsWith('passwords-vault-unreadable-'));
    expect(stored.files[kept!]).toBe('{"header": {"version": 1, "wrappedKey": ');
    expect(await app.getByTestId('vault-notice').allTextContents()).toEqual([
      `The damaged vault file was kept as ${kept}, beside the new vault.`,
      'This device could not remember the vault (no keyring is available): you will be asked for the master password next time.',
    ]);
    await done(d);
  });

  it('opens with the remembered key at start, and refuses a weakened header with its reason', async () => {
    const d = await openDesktop(h);
    await installLocalShell(d.page);
    let app = await openPasswords(d);
    await createVault(app, true);
    await addLogin(app, { name: 'Remembered' });
    const { files, secrets } = await shellStore(d.page);
    await done(d);

    const again = await openDesktop(h);
    await installLocalShell(again.page, files);
    await again.page.evaluate((s) => Object.assign((window as unknown as { __shellStore: { secrets: Record<string, string> } }).__shellStore.secrets, s), secrets);
    app = await openPasswords(again);
    await expect.poll(() => rows(app).allTextContents()).toEqual(['RememberedLogin']);
    await done(again);

    const weakened = JSON.parse(files[VAULT_FILE]!);
    weakened.header.kdf.iterations = 1;
    const third = await openDesktop(h);
    await installLocalShell(third.page, { [VAULT_FILE]: JSON.stringify(weakened) });
    app = await openPasswords(third);
    await app.getByLabel('Master password').fill(MASTER);
    await app.getByRole('button', { name: 'Unlock' }).click();
    await app.getByText(/weaker key derivation .* was not opened/).waitFor();
    await done(third);
  });

  it('groups entries by context menu and drag and drop, folds groups, and deletes a group', async () => {
    const d = await openDesktop(h);
    await installLocalShell(d.page);
    const app = await openPasswords(d);
    await createVault(app);
    await addLogin(app, { name: 'Mail', username: 'ada' });
    await addLogin(app, { name: 'Shop' });

    await app.getByRole('navigation', { name: 'Vault entries' }).click({ button: 'right', position: { x: 100, y: 200 } });
    await d.page.getByRole('menuitem', { name: 'New group' }).click();
    await app.getByPlaceholder('New group name…').fill('  Work  ');
    await app.getByPlaceholder('New group name…').press('Enter');
    const header = app.getByTestId('group-header');
    await expect.poll(() => header.textContent()).toBe('▾Work0');
    expect(await d.storage('orlinde-workspace-passwords-groups')).toBe('["Work"]');
    await app.getByText('Ungrouped').waitFor();

    // A mouse drag of the "Mail" row onto the group header.
    const mail = rows(app).filter({ hasText: 'Mail' });
    const from = (await mail.boundingBox())!;
    const to = (await header.boundingBox())!;
    await d.page.mouse.move(from.x + 20, from.y + 10);
    await d.page.mouse.down();
    await d.page.mouse.move(from.x + 23, from.y + 12);
    expect(await d.page.locator('.pw-drag-label').count()).toBe(0);
    await d.page.mouse.move(to.x + 40, to.y + 8, { steps: 6 });
    expect(await d.page.locator('.pw-drag-label').textContent()).toBe('Mail');
    await d.page.mouse.up();
    await expect.poll(() => header.textContent()).toBe('▾Work1');
    // The release did not also select the dragged row.
    expect(await app.locator('.pw-row--selected').allTextContents()).toEqual(['ShopLogin']);

    await header.click();
    await expect.poll(() => header.textContent()).toBe('▸Work1');
    expect(await rows(app).allTextContents()).toEqual(['ShopLogin']);
    expect(await d.storage('orlinde-workspace-passwords-collapsed-folders')).toBe('["Work"]');
    await header.click();

    await header.click({ button: 'right' });
    await d.page.getByRole('menuitem', { name: 'New note in “Work”' }).waitFor();
    await d.page.getByRole('menuitem', { name: 'Delete group' }).click();
    await expect.poll(() => header.count()).toBe(0);
    expect(await rows(app).allTextContents()).toEqual(['Mailada', 'ShopLogin']);
    expect(await d.storage('orlinde-workspace-passwords-groups')).toBe('[]');
    await done(d);
  });

  it('a finger: held still it drags a row onto a group, moved early it does not, held on the list it opens the menu', async () => {
    const d = await openDesktop(h, { storage: { 'orlinde-workspace-passwords-groups': '["Phone"]' } });
    await installLocalShell(d.page);
    const app = await openPasswords(d);
    await createVault(app);
    await addLogin(app, { name: 'Touched', username: 'finger' });
    const header = app.getByTestId('group-header');
    const cdp = await d.context.newCDPSession(d.page);
    const touch = (type: 'touchStart' | 'touchMove' | 'touchEnd', x = 0, y = 0) =>
      cdp.send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : [{ x, y }] });
    const row = (await rows(app).first().boundingBox())!;
    const to = (await header.boundingBox())!;
    const start = { x: row.x + 30, y: row.y + 12 };

    // Moved 20 px at once: the finger scrolls, nothing is dragged.
    await touch('touchStart', start.x, start.y);
    await touch('touchMove', start.x, start.y + 20);
    await d.page.waitForTimeout(450);
    expect(await d.page.locator('.pw-drag-label').count()).toBe(0);
    await touch('touchEnd');

    // Held 350 ms, then moved onto the group: dropped there.
    await touch('touchStart', start.x, start.y);
    await d.page.waitForTimeout(450);
    await touch('touchMove', to.x + 40, to.y + 8);
    await d.page.locator('.pw-drag-label').waitFor();
    await touch('touchMove', to.x + 41, to.y + 9);
    await touch('touchEnd');
    await expect.poll(() => header.textContent()).toBe('▾Phone1');

    // Held 500 ms on the list's empty part: its context menu.
    const list = (await app.getByRole('navigation', { name: 'Vault entries' }).boundingBox())!;
    await touch('touchStart', list.x + 60, list.y + list.height - 30);
    await d.page.getByRole('menuitem', { name: 'New group' }).waitFor();
    await touch('touchEnd');
    await done(d);
  });

  it('clears a copied password after 20 s only while the clipboard still holds it', async () => {
    const d = await openDesktop(h, { clock: { time: Date.now() } });
    await d.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: h.server.origin });
    await installLocalShell(d.page);
    const app = await openPasswords(d);
    await createVault(app);
    await addLogin(app, { name: 'Copied', password: 'pa55-to-clear' });
    const clipboard = () => d.page.evaluate(() => navigator.clipboard.readText());

    await app.getByRole('button', { name: 'Copy password' }).click();
    await app.getByRole('status').filter({ hasText: 'Password copied — clears in 20s' }).waitFor();
    expect(await clipboard()).toBe('pa55-to-clear');
    await d.page.clock.runFor(19_000);
    expect(await clipboard()).toBe('pa55-to-clear');
    await d.page.clock.runFor(1_100);
    await expect.poll(clipboard).toBe('');

    await app.getByRole('button', { name: 'Copy password' }).click();
    await d.page.evaluate(() => navigator.clipboard.writeText('something of mine'));
    await d.page.clock.runFor(21_000);
    await d.page.waitForTimeout(200);
    expect(await clipboard()).toBe('something of mine');

    await done(d);
  });

  it('shows the one-time code and hands the website to the Web Browser', async () => {
    const d = await openDesktop(h);
    await installLocalShell(d.page);
    const app = await openPasswords(d);
    await createVault(app);
    await addLogin(app, { name: 'Site', url: 'example.org/login' });
    await app.getByLabel('Two-factor (TOTP) secret').fill('not base32!');
    await app.getByText('Not a valid base32 secret.').waitFor();
    await app.getByLabel('Two-factor (TOTP) secret').fill('JBSWY3DPEHPK3PXP');
    await expect.poll(() => app.getByTestId('totp-code').textContent()).toMatch(/^\d{3} \d{3}$/);

    // Without the capability to open windows the address waits for the Browser's start.
    await app.getByRole('button', { name: 'Open example.org/login ↗' }).click();
    expect(await d.storage('orlinde-workspace-browser-pending-url')).toBe('https://example.org/login');
    expect(await windowOf(d.page, 'browser').count()).toBe(0);
    await openFromLauncher(d.page, 'browser');
    await expect.poll(() => windowOf(d.page, 'browser').getByLabel('Address').inputValue()).toBe('https://example.org/login');
    expect(await d.storage('orlinde-workspace-browser-pending-url')).toBeNull();
    await done(d);
  });

  it('brings the Web Browser forward with the address when Passwords may open windows', async () => {
    const d = await openDesktop(h, { storage: { 'orlinde-workspace-sdk-permissions': JSON.stringify([{ appId: 'passwords', capabilities: ['windows.open'] }]) } });
    await installLocalShell(d.page);
    const app = await openPasswords(d);
    await createVault(app);
    await addLogin(app, { name: 'Site', url: 'https://example.org' });
    await app.getByRole('button', { name: 'Open https://example.org ↗' }).click();
    await expect.poll(() => windowOf(d.page, 'browser').getByLabel('Address').inputValue()).toBe('https://example.org');
    await done(d);
  });
});

describe('server vault', () => {
  const TOKEN = 'vault-token';
  const signedIn = (): DesktopOptions => ({ browser: true, storage: { 'orlinde-workspace-auth-token': TOKEN } });

  it('keeps only ciphertext on the server, opens on another page, and offers no remembering', async () => {
    server = await startTestServer();
    // The signed-in desktop syncs its preferences, asks for a wallpaper policy
    server.on('GET', '/api/preferences', { body: {} });
    server.on('PUT', '/api/preferences', { status: 204 });
    server.on('GET', '/policy/wallpaper', { body: { mode: 'allow_custom' } });
    // its reminders look for calendars, its incoming-call check reads the chat configuration,
    // and its web apps read the catalog.
    server.on('GET', '/api/app-registry/catalog', { body: { entries: [] } });
    server.on('GET', '/api/calendars', { body: [] });
    server.on('GET', '/api/auth/chat/config', { body: {} });
    server.on('GET', '/api/auth/chat/conversations', { body: { conversations: [] } });
    server.on('GET', '/api/auth/chat/status', { body: { statuses: {} } });
    const vault = servePasswords(server, TOKEN);
    h.server.setBackend(server.origin);
    const d = await openDesktop(h, signedIn());
    const app = await openPasswords(d);
    expect(await app.getByLabel('Remember on this device').count()).toBe(0);
    await createVault(app);
    await addLogin(app, { name: 'Server login', password: 'server-side-secret' });
    const stored = JSON.stringify({ header: vault.header, records: [...vault.records.values()] });
    for (const secret of [MASTER, 'server-side-secret', 'Server login']) expect(stored).not.toContain(secret);
    const vaultCalls = server.requests.filter((r) => r.path === '/api/passwords');
    expect(vaultCalls.map((r) => r.headers.authorization)).toEqual(vaultCalls.map(() => `Bearer ${TOKEN}`));

    const other = await openDesktop(h, signedIn());
    const otherApp = await openPasswords(other);
    await otherApp.getByLabel('Master password').fill(MASTER);
    await otherApp.getByRole('button', { name: 'Unlock' }).click();
    await expect.poll(() => rows(otherApp).allTextContents(), { timeout: 20_000 }).toEqual(['Server loginLogin']);

    // A deletion on one page reaches the other when it is focused again.
    await rows(app).first().click();
    await app.getByRole('button', { name: 'Delete' }).click();
    await expect.poll(() => rows(app).count()).toBe(0);
    await other.page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await expect.poll(() => rows(otherApp).count()).toBe(0);
    await done(other);
    await done(d);
  });
});
