// The lock screen: setting the device's lock password, every message of its
// forms, unlocking, and a lock that outlasts a reload.
import { createHash } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openDesktop, openFromLauncher, startHarness, windowOf, type Harness } from './harness';

const CREDENTIAL_KEY = 'orlinde-workspace-lock-credential';

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

async function lock(page: Page): Promise<void> {
  await page.getByTestId('user-button').click();
  await page.getByRole('menuitem', { name: 'Lock Screen' }).click();
  await page.getByRole('dialog', { name: 'Screen locked' }).waitFor();
}

const message = (page: Page) => page.getByTestId('lock-message').textContent();
const desktopInert = (page: Page) => page.locator('.ow-desktop').evaluate((el) => (el as HTMLElement).inert);

describe('lock screen', () => {
  it('without a password set, offers to set one or to unlock at once', async () => {
    const d = await openDesktop(h);
    await openFromLauncher(d.page, 'files');
    await lock(d.page);
    const screen = d.page.getByRole('dialog', { name: 'Screen locked' });
    expect(await screen.textContent()).toContain('Set a password to lock this screen.');
    expect(await screen.textContent()).toContain('Orlinde Razadozaz');
    expect(await screen.textContent()).toContain('tester');
    expect(await d.page.evaluate(() => (document.activeElement as HTMLInputElement).getAttribute('aria-label'))).toBe('New lock password');
    expect(await desktopInert(d.page)).toBe(true);

    // The desktop behind takes no shortcuts and no clicks.
    await d.page.evaluate(() => (document.activeElement as HTMLElement).blur());
    await d.page.keyboard.press('Control+w');
    expect(await windowOf(d.page, 'files').count()).toBe(1);

    await screen.getByRole('button', { name: 'Unlock without a password' }).click();
    expect(await screen.count()).toBe(0);
    expect(await desktopInert(d.page)).toBe(false);
    expect(await d.storage(CREDENTIAL_KEY)).toBeNull();
    await d.page.keyboard.press('Control+w');
    expect(await windowOf(d.page, 'files').count()).toBe(0);
    await d.close();
  });

  it('sets a password with every check, stays locked, and unlocks only with it', async () => {
    const d = await openDesktop(h);
    await lock(d.page);
    const screen = d.page.getByRole('dialog', { name: 'Screen locked' });
    const setUp = async (a: string, b: string) => {
      await screen.getByLabel('New lock password').fill(a);
      await screen.getByLabel('Confirm password').fill(b);
      await screen.getByRole('button', { name: 'Set password & lock' }).click();
    };
    await setUp('abc', 'abc');
    expect(await message(d.page)).toBe('Use at least 4 characters.');
    await setUp('abcd', 'abce');
    expect(await message(d.page)).toBe('Passwords do not match.');
    await setUp('abcd', 'abcd');
    const field = screen.getByLabel('Lock password', { exact: true });
    await field.waitFor();
    expect(await field.getAttribute('placeholder')).toBe('Enter password to unlock');
    expect(await message(d.page)).toBe('');
    expect(await field.inputValue()).toBe('');
    const stored = JSON.parse((await d.storage(CREDENTIAL_KEY))!);
    expect(stored).toMatchObject({ version: 2, algorithm: 'PBKDF2-SHA-256', iterations: 600000 });
    expect(await d.storage(CREDENTIAL_KEY)).not.toContain('abcd');

    const unlock = screen.getByRole('button', { name: 'Unlock' });
    expect(await unlock.isDisabled()).toBe(true);
    await field.fill('wrong');
    await unlock.click();
    await expect.poll(() => message(d.page)).toBe('Incorrect password.');
    expect(await field.inputValue()).toBe('');
    await field.fill('abcd');
    await field.press('Enter');
    await expect.poll(() => screen.count()).toBe(0);

    // Locking again starts from an empty form without the last message.
    await lock(d.page);
    expect(await screen.getByLabel('Lock password', { exact: true }).inputValue()).toBe('');
    expect(await message(d.page)).toBe('');
    await d.close();
  });

  it('stays locked across a reload', async () => {
    const d = await openDesktop(h);
    await lock(d.page);
    await d.page.reload();
    await d.page.getByRole('dialog', { name: 'Screen locked' }).waitFor();
    expect(await desktopInert(d.page)).toBe(true);
    await d.page.getByRole('button', { name: 'Unlock without a password' }).click();
    await d.page.reload();
    await d.page.getByTestId('product-name').waitFor();
    expect(await d.page.getByRole('dialog', { name: 'Screen locked' }).count()).toBe(0);
    await d.close();
  });

  it('accepts a password stored in the first form and upgrades it', async () => {
    const salt = '00112233445566778899aabbccddeeff';
    const hash = createHash('sha256').update(`${salt}:letmein`).digest('hex');
    const d = await openDesktop(h, { storage: { [CREDENTIAL_KEY]: JSON.stringify({ salt, hash }) } });
    await lock(d.page);
    const screen = d.page.getByRole('dialog', { name: 'Screen locked' });
    await screen.getByLabel('Lock password', { exact: true }).fill('letmeout');
    await screen.getByRole('button', { name: 'Unlock' }).click();
    await expect.poll(() => message(d.page)).toBe('Incorrect password.');
    expect(JSON.parse((await d.storage(CREDENTIAL_KEY))!)).toEqual({ salt, hash });
    await screen.getByLabel('Lock password', { exact: true }).fill('letmein');
    await screen.getByRole('button', { name: 'Unlock' }).click();
    await expect.poll(() => screen.count()).toBe(0);
    const upgraded = JSON.parse((await d.storage(CREDENTIAL_KEY))!);
    expect(upgraded).toMatchObject({ version: 2, iterations: 600000 });
    expect(upgraded.salt).not.toBe(salt);
    await d.close();
  });

  it('keeps the set-up form when the password cannot be stored, so the way out stays', async () => {
    const refuse = `
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function (key, value) {
        if (key === '${CREDENTIAL_KEY}') throw new DOMException('quota exceeded', 'QuotaExceededError');
        return setItem.call(this, key, value);
      };`;
    const d = await openDesktop(h, { initScript: refuse });
    await lock(d.page);
    const screen = d.page.getByRole('dialog', { name: 'Screen locked' });
    await screen.getByLabel('New lock password').fill('abcd');
    await screen.getByLabel('Confirm password').fill('abcd');
    await screen.getByRole('button', { name: 'Set password & lock' }).click();
    await expect.poll(() => screen.getByRole('button', { name: 'Set password & lock' }).isEnabled()).toBe(true);
    expect(await screen.getByLabel('New lock password').inputValue()).toBe('');
    await screen.getByRole('button', { name: 'Unlock without a password' }).click();
    expect(await screen.count()).toBe(0);
    await d.close();
  });

  it('treats an unreadable credential as none', async () => {
    const d = await openDesktop(h, { storage: { [CREDENTIAL_KEY]: '{"salt":1' } });
    await lock(d.page);
    expect(await d.page.getByRole('dialog', { name: 'Screen locked' }).textContent()).toContain('Set a password to lock this screen.');
    await d.close();
  });
});
