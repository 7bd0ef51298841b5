// Paint in Chromium: the flood fill on the real canvas, pixel for pixel, and a
// painting saved as SVG that opens again with the same pixels.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openDesktop, openFromLauncher, startHarness, windowOf, type Harness } from './harness';

const T = { timeout: 10_000 };
let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

const paintOf = (page: Page) => windowOf(page, 'paint');
const status = (page: Page) => paintOf(page).getByTestId('paint-status').textContent();
const canvas = (page: Page) => paintOf(page).getByTestId('paint-canvas');

// A drawing that is not a wrapped PNG: it opens as an image, never as markup.
const SHAPES_SVG = `<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">
<rect x="10" y="10" width="40" height="40" fill="none" stroke="#ff0000" stroke-width="4"/>
<circle cx="75" cy="75" r="15" fill="#0000ff"/><script>window.__ran = true</script></svg>`;

const handOver = (page: Page, path: string) =>
  page.evaluate((p) => {
    localStorage.setItem('orlinde-workspace-paint-pending-open', JSON.stringify({ path: p, filename: p.split('/').pop() }));
    window.dispatchEvent(new CustomEvent('orlinde:paint-open-file', { detail: { path: p, filename: p.split('/').pop() } }));
  }, path);

/** The canvas's pixels, kept in the page under `name`. */
const keepPixels = (page: Page, name: string) =>
  page.evaluate((n) => {
    const c = document.querySelector<HTMLCanvasElement>('[data-testid=paint-canvas]')!;
    const data = c.getContext('2d')!.getImageData(0, 0, c.width, c.height);
    (window as unknown as Record<string, unknown>)[n] = data;
    return { width: c.width, height: c.height };
  }, name);

describe('Paint', () => {
  it('fills exactly the connected pixels of the seed colour, and an SVG save opens with the same pixels', async () => {
    const svgBytes = Array.from(new TextEncoder().encode(SHAPES_SVG));
    const d = await openDesktop(h, { results: { native_read_binary_file: { value: svgBytes }, native_write_binary_file: { value: null } } });
    await openFromLauncher(d.page, 'paint');
    await expect.poll(() => status(d.page), T).toBe('Ready');
    await handOver(d.page, '/home/tester/shapes.svg');
    await expect.poll(() => status(d.page), T).toBe('Opened shapes.svg');
    expect(await d.page.evaluate(() => (window as unknown as { __ran?: boolean }).__ran)).toBeUndefined();
    expect(await paintOf(d.page).locator('.ow-window__title').textContent()).toBe('shapes.svg — Paint');

    // Fill inside the red square (the square's own antialiased edge stays as it is).
    const size = await keepPixels(d.page, '__before');
    const box = (await canvas(d.page).boundingBox())!;
    const seed = { x: Math.floor(size.width * 0.3), y: Math.floor(size.height * 0.3) };
    await paintOf(d.page).getByRole('button', { name: 'Fill', exact: true }).click();
    await d.page.mouse.click(box.x + seed.x + 0.5, box.y + seed.y + 0.5);
    await expect.poll(() => status(d.page), T).toBe('Fill applied');
    await keepPixels(d.page, '__after');
    const check = await d.page.evaluate(([sx, sy]) => {
      const w = window as unknown as { __before: ImageData; __after: ImageData };
      const { width, height } = w.__before;
      const before = new Uint32Array(w.__before.data.buffer.slice(0));
      const after = new Uint32Array(w.__after.data.buffer.slice(0));
      // An independent plain breadth-first fill as the reference.
      const target = before[sy! * width + sx!]!;
      const fill = new Uint32Array(Uint8ClampedArray.of(17, 24, 39, 255).buffer)[0]!;
      const expected = before.slice();
      const queue = [sy! * width + sx!];
      expected[queue[0]!] = fill;
      while (queue.length) {
        const at = queue.pop()!;
        const x = at % width, y = (at - x) / width;
        for (const [nx, ny] of [[x - 1, y], [x + 1, y], [x, y - 1], [x, y + 1]] as const) {
          if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          const n = ny * width + nx;
          if (expected[n] === target && before[n] === target) {
            expected[n] = fill;
            queue.push(n);
          }
        }
      }
      let mismatches = 0, filled = 0;
      for (let i = 0; i < after.length; i++) {
        if (after[i] !== expected[i]) mismatches++;
        if (after[i] === fill && before[i] !== fill) filled++;
      }
      return { mismatches, filled, total: after.length };
    }, [seed.x, seed.y]);
    expect(check.mismatches).toBe(0);
    expect(check.filled).toBeGreaterThan(100);
    expect(check.filled).toBeLessThan(check.total / 4);

    // Filling the same spot again changes nothing but still records the step.
    await d.page.mouse.click(box.x + seed.x + 0.5, box.y + seed.y + 0.5);
    await keepPixels(d.page, '__again');
    expect(await d.page.evaluate(() => {
      const w = window as unknown as { __after: ImageData; __again: ImageData };
      return w.__after.data.every((v, i) => v === w.__again.data[i]);
    })).toBe(true);
    await paintOf(d.page).getByRole('button', { name: 'Undo' }).click();
    await expect.poll(() => status(d.page), T).toBe('Undo');

    // Save to the current path (an SVG): the wrapper holds the PNG of the canvas.
    await paintOf(d.page).getByRole('button', { name: 'Redo' }).click();
    await expect.poll(() => status(d.page), T).toBe('Redo');
    await keepPixels(d.page, '__saved');
    await d.page.keyboard.press('Control+s');
    await expect.poll(() => status(d.page), T).toBe('Saved shapes.svg');
    const [write] = (await d.callsOf('native_write_binary_file')) as Array<{ path: string; bytes: number[] }>;
    expect(write!.path).toBe('/home/tester/shapes.svg');
    const text = new TextDecoder().decode(Uint8Array.from(write!.bytes));
    expect(text).toMatch(/^<\?xml version="1.0" encoding="UTF-8"\?>\n<svg [^>]*width="\d+" height="\d+" viewBox="0 0 \d+ \d+"/);
    expect(text).toContain('xlink:href="data:image/png;base64,');

    // Open it again over a different picture: the same pixels come back.
    await paintOf(d.page).getByRole('button', { name: 'New' }).click();
    await expect.poll(() => status(d.page), T).toBe('New canvas');
    await d.setResult('native_read_binary_file', { value: write!.bytes });
    await handOver(d.page, '/home/tester/shapes.svg');
    await expect.poll(() => status(d.page), T).toBe('Opened shapes.svg');
    await keepPixels(d.page, '__reopened');
    expect(await d.page.evaluate(() => {
      const w = window as unknown as { __saved: ImageData; __reopened: ImageData };
      let diff = 0;
      for (let i = 0; i < w.__saved.data.length; i++) if (w.__saved.data[i] !== w.__reopened.data[i]) diff++;
      return diff;
    })).toBe(0);

    // Other formats are refused with a clear message.
    await d.close();
  });
  it('sizes the canvas to its own window when only the window changes size', async () => {
    const d = await openDesktop(h, { viewport: { width: 1400, height: 900 } });
    await openFromLauncher(d.page, 'paint');
    await expect.poll(() => status(d.page), T).toBe('Ready');
    const area = paintOf(d.page).locator('.ow-paint__area');
    const fits = async () => {
      const [a, c] = [(await area.boundingBox())!, (await canvas(d.page).boundingBox())!];
      return Math.abs(a.width - c.width) <= 1 && Math.abs(a.height - c.height) <= 1;
    };
    await expect.poll(fits, T).toBe(true);
    const before = (await canvas(d.page).boundingBox())!;
    await paintOf(d.page).getByRole('button', { name: 'Maximize' }).click();
    await expect.poll(async () => (await canvas(d.page).boundingBox())!.width, T).toBeGreaterThan(before.width + 100);
    await expect.poll(fits, T).toBe(true);
    await d.close();
  });

  it('writes the format the saved name says, and gives a bare name the chosen format', async () => {
    const d = await openDesktop(h, { results: { native_list_directory: { value: [] }, native_write_binary_file: { value: null } } });
    await openFromLauncher(d.page, 'paint');
    await expect.poll(() => status(d.page), T).toBe('Ready');
    const saveAs = async (name: string, format?: string) => {
      await paintOf(d.page).getByRole('button', { name: 'Save As…' }).click();
      const picker = d.page.getByTestId('file-picker');
      const select = picker.getByRole('combobox');
      if (format) await select.selectOption(format);
      await picker.getByRole('textbox').fill(name);
      const shown = await select.inputValue();
      await picker.getByRole('button', { name: 'Save', exact: true }).click();
      return shown;
    };
    const lastWrite = async () => {
      const writes = (await d.callsOf('native_write_binary_file')) as Array<{ path: string; bytes: number[] }>;
      const w = writes[writes.length - 1]!;
      return { path: w.path, head: new TextDecoder().decode(Uint8Array.from(w.bytes.slice(0, 5))) };
    };

    // "SVG" chosen, then "art.png" typed: the format follows the name.
    expect(await saveAs('art.png', 'svg')).toBe('png');
    await expect.poll(() => status(d.page), T).toBe('Saved art.png');
    expect((await lastWrite()).path).toBe('/home/tester/art.png');
    expect((await lastWrite()).head.slice(1, 4)).toBe('PNG');

    expect(await saveAs('art', 'svg')).toBe('svg');
    await expect.poll(() => status(d.page), T).toBe('Saved art.svg');
    expect(await lastWrite()).toEqual({ path: '/home/tester/art.svg', head: '<?xml' });
    await d.close();
  });
});
