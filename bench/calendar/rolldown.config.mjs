// Bundles the expansion entry for the page (IIFE exposing calendarBench).
import { fileURLToPath } from 'node:url';

const here = (p) => fileURLToPath(new URL(p, import.meta.url));

export default {
  input: here('expand-entry.ts'),
  platform: 'browser',
  output: { file: here('../../build/bench/calendar-expand-browser.js'), format: 'iife', name: 'calendarBench' },
};
