// The Terminal app in Chromium: the demonstration console of a plain browser,
// and the emulator in front of a scripted shell session.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openDesktop, openFromLauncher, startHarness, windowOf, type Harness } from './harness';

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

describe('in a plain browser', () => {
  it('runs the demonstration console without loading the emulator', async () => {
    const d = await open({ browser: true });
    const scripts: string[] = [];
    d.page.on('request', (r) => scripts.push(r.url()));
    await openFromLauncher(d.page, 'terminal');
    const input = windowOf(d.page, 'terminal').getByTestId('terminal-input');
    await expect.poll(() => input.evaluate((el) => el === document.activeElement), { timeout: 10_000 }).toBe(true);
    for (const line of ['cd Documents', 'pwd', 'cd Nowhere']) {
      await input.fill(line);
      await input.press('Enter');
    }
    const text = await windowOf(d.page, 'terminal').getByTestId('terminal-demo').innerText();
    expect(text).toContain('user@orlinde:~/Documents$ pwd\n/home/user/Documents');
    expect(text).toContain('cd: Nowhere: No such file or directory');
    await input.press('ArrowUp');
    expect(await input.inputValue()).toBe('cd Nowhere');
    expect(scripts.some((u) => u.includes('NativeTerminal'))).toBe(false);
    await d.close();
  });
});

const open = (options: Parameters<typeof openDesktop>[1]) => openDesktop(h, options);

describe('inside the shell', () => {
  it('shows the shell output, sends keys and size, and stops the session when the window closes', async () => {
    const d = await open({
      results: {
        native_terminal_start: { value: { sessionId: 'term-7', shell: '/bin/sh' } },
        native_terminal_drain: { value: { output: '' } },
        native_terminal_write: { value: null },
        native_terminal_resize: { value: null },
        native_terminal_stop: { value: null },
      },
      queues: { native_terminal_drain: [{ value: { output: 'welcome\r\n$ ' } }] },
    });
    await openFromLauncher(d.page, 'terminal');
    const win = windowOf(d.page, 'terminal');
    await expect.poll(() => win.locator('.xterm-rows').innerText(), { timeout: 10_000 }).toContain('welcome');
    expect(await d.callsOf('native_terminal_start')).toEqual([{ cwd: '/home/user', cols: 120, rows: 32 }]);
    const [fitted] = (await d.callsOf('native_terminal_resize')) as Array<{ cols: number; rows: number }>;
    expect(fitted).toMatchObject({ sessionId: 'term-7' });
    expect(fitted!.cols).toBeGreaterThan(40);
    expect(fitted!.cols).toBeLessThan(120);

    await d.page.keyboard.type('ls -l');
    await d.page.keyboard.press('Enter');
    await expect
      .poll(async () => ((await d.callsOf('native_terminal_write')) as Array<{ data: string }>).map((c) => c.data).join(''), { timeout: 10_000 })
      .toBe('ls -l\r');

    await d.queue('native_terminal_drain', [{ value: { output: 'ls -l\r\ntotal 0\r\n$ ' } }]);
    await expect.poll(() => win.locator('.xterm-rows').innerText(), { timeout: 10_000 }).toContain('total 0');

    // A larger window gets a larger terminal.
    await win.locator('[data-window-button=maximize]').click();
    await expect.poll(async () => ((await d.callsOf('native_terminal_resize')) as unknown[]).length, { timeout: 10_000 }).toBe(2);
    const [, maximised] = (await d.callsOf('native_terminal_resize')) as Array<{ cols: number; rows: number }>;
    expect(maximised!.cols).toBeGreaterThan(fitted!.cols);

    // Maximised, wholly in view: every corner of the area, padding included, is the theme's background: no band of another colour.
    const corners = await win.getByTestId('terminal-emulator').evaluate((host) => {
      const box = host.getBoundingClientRect();
      const paint = (x: number, y: number) => {
        for (let el = document.elementFromPoint(x, y); el; el = el.parentElement) {
          const colour = getComputedStyle(el).backgroundColor;
          if (colour !== 'rgba(0, 0, 0, 0)' && colour !== 'transparent') return colour;
        }
        return 'none';
      };
      return [paint(box.left + 2, box.top + 2), paint(box.right - 2, box.top + 2), paint(box.left + 2, box.bottom - 2), paint(box.right - 2, box.bottom - 2)];
    });
    expect(corners).toEqual(Array(4).fill('rgb(17, 24, 39)'));


    await win.locator('[data-window-button=close]').click();
    await expect.poll(() => d.callsOf('native_terminal_stop'), { timeout: 10_000 }).toEqual([{ sessionId: 'term-7' }]);
    const drains = (await d.callsOf('native_terminal_drain')).length;
    await d.page.waitForTimeout(300);
    expect((await d.callsOf('native_terminal_drain')).length).toBe(drains);
    await d.close();
  });

  it('shows the error banners and keeps polling after a failed read', async () => {
    const d = await open({
      results: {
        native_terminal_start: { error: 'Failed to spawn terminal shell: No such file or directory' },
      },
    });
    await openFromLauncher(d.page, 'terminal');
    const banner = windowOf(d.page, 'terminal').getByTestId('terminal-error');
    expect(await banner.textContent()).toBe('Native terminal unavailable: Failed to spawn terminal shell: No such file or directory');
    await d.close();

    const e = await open({
      results: {
        native_terminal_start: { value: { sessionId: 'term-8', shell: '/bin/sh' } },
        native_terminal_drain: { error: 'Terminal output lock poisoned' },
        native_terminal_resize: { value: null },
        native_terminal_write: { error: 'Terminal session not found: term-8' },
      },
    });
    await openFromLauncher(e.page, 'terminal');
    const errorBanner = windowOf(e.page, 'terminal').getByTestId('terminal-error');
    await expect.poll(() => errorBanner.textContent(), { timeout: 10_000 }).toBe('Native terminal read failed: Terminal output lock poisoned');
    // Polling goes on: the next good read takes the banner away.
    await e.setResult('native_terminal_drain', { value: { output: '' } });
    await expect.poll(() => errorBanner.count(), { timeout: 10_000 }).toBe(0);
    await e.page.keyboard.type('x');
    await expect.poll(() => errorBanner.textContent(), { timeout: 10_000 }).toBe('Native terminal write failed: Terminal session not found: term-8');
    await e.close();
  });
});
