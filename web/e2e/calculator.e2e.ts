// The Calculator's window: keyboard focus on open, keypad, labels and highlight.
import { afterAll, beforeAll, expect, it } from 'vitest';
import { openDesktop, openFromLauncher, startHarness, windowOf, type Harness } from './harness';

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

it('takes keys as soon as it opens, and its keypad follows the state', async () => {
  const d = await openDesktop(h, { browser: true });
  await openFromLauncher(d.page, 'calculator');
  const win = windowOf(d.page, 'calculator');
  const display = win.getByTestId('calculator-display');
  await expect.poll(() => win.getByTestId('calculator').evaluate((el) => el === document.activeElement), { timeout: 10_000 }).toBe(true);
  await d.page.keyboard.type('12+');
  expect(await display.textContent()).toBe('12');
  expect(await win.getByRole('button', { name: 'Add' }).getAttribute('aria-pressed')).toBe('true');
  expect(await win.getByRole('button', { name: 'All clear' }).textContent()).toBe('AC');
  await win.getByRole('button', { name: '3' }).click();
  expect(await win.getByRole('button', { name: 'Clear entry' }).textContent()).toBe('C');
  expect(await win.getByRole('button', { name: 'Add' }).getAttribute('aria-pressed')).toBe('false');
  // The click left the focus with the calculator: typing goes on.
  await d.page.keyboard.press('Enter');
  expect(await display.textContent()).toBe('15');
  await d.page.keyboard.type('/0=5');
  expect(await display.textContent()).toBe('Error');
  await d.page.keyboard.press('Escape');
  await d.page.keyboard.type('1/3=');
  expect(await display.textContent()).toBe('0.33333333333');
  await d.close();
});
