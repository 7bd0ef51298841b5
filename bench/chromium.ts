// What the benchmarks run in headless Chromium through the browser-test
// harness share: their vitest configuration, the page's wait for a condition
// and for the frame after it, and the figures' statistics and machine line.
import os from 'node:os';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';

/** The vitest configuration of a benchmark folder beside this file, which holds `file`. */
export function benchConfig(name: string, file: string) {
  return {
    root: fileURLToPath(new URL(`./${name}/`, import.meta.url)),
    cacheDir: fileURLToPath(new URL(`../build/bench/${name}-vite`, import.meta.url)),
    test: {
      include: [file],
      environment: 'node',
      testTimeout: 600_000,
      hookTimeout: 60_000,
    },
  };
}

/** The page-side helpers of a timed step, as seen from inside page.evaluate. */
export interface PaintWaits {
  /** Resolves once `check` holds, looked at after each change to the document. */
  __until(check: () => boolean): Promise<void>;
  /** Resolves once the frame after now has been produced. */
  __painted(): Promise<void>;
}

/**
 * Installs `__until` and `__painted` on the page's window. `characterData`
 * also wakes `__until` on changes of text alone.
 */
export async function installPaintWaits(page: Page, options: { characterData?: boolean } = {}): Promise<void> {
  await page.evaluate((characterData) => {
    const w = window as unknown as Record<string, unknown>;
    w.__painted = () => new Promise<void>((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    w.__until = (check: () => boolean) =>
      new Promise<void>((resolve) => {
        if (check()) return resolve();
        const observer = new MutationObserver(() => {
          if (check()) {
            observer.disconnect();
            resolve();
          }
        });
        observer.observe(document.body, { childList: true, subtree: true, attributes: true, characterData });
      });
  }, options.characterData ?? false);
}

export function quantile(values: number[], q: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? NaN;
}

export const median = (values: number[]) => quantile(values, 0.5);

/** A figure in ms as the tables show it. */
export const f = (v: number) => (v >= 100 ? v.toFixed(0) : v.toFixed(1));

/** "Machine: <cores> × <model>, load average <1 5 15 min>". */
export function machineLine(): string {
  return `Machine: ${os.cpus().length} × ${os.cpus()[0]?.model ?? 'CPU'}, load average ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}`;
}
