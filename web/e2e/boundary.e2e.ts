// One app's failure stays in its window and "Reload app" renders it again.
import { afterAll, beforeAll, expect, it } from 'vitest';
import { serveFixture } from './buildFixture';
import { openDesktop, startHarness, type Harness } from './harness';

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
  await h.server.close();
  h.server = await serveFixture('boundary');
});
afterAll(async () => {
  await h?.close();
});

it('shows the failure with its message and reloads the app', async () => {
  const d = await openDesktop(h, { browser: true, readySelector: '#ready' });
  const logged: string[] = [];
  d.page.on('console', (m) => {
    if (m.type() === 'error') logged.push(m.text());
  });
  const paint = d.page.locator('#paint');
  expect(await paint.getByRole('heading').textContent()).toBe('Paint ran into a problem');
  expect(await paint.getByText('canvas exploded').count()).toBe(1);
  await d.page.evaluate(() => Object.assign(window, { paintBroken: false }));
  await paint.getByRole('button', { name: 'Reload app' }).click();
  expect(await paint.locator('#recovered').textContent()).toBe('Recovered');

  const untitled = d.page.locator('#untitled');
  expect(await untitled.getByRole('heading').textContent()).toBe('This app ran into a problem');
  expect(await untitled.getByText('An unexpected error occurred.').count()).toBe(1);
  await untitled.getByRole('button', { name: 'Reload app' }).click();
  await expect.poll(() => logged.some((t) => t.startsWith('[AppErrorBoundary]'))).toBe(true);
  expect(await untitled.getByRole('button', { name: 'Reload app' }).count()).toBe(1);
  // Uncaught errors are reported by React as page errors; they are expected here.
  d.errors.length = 0;
  await d.close();
});
