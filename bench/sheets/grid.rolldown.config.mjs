// Bundles the grid benchmark for the browser (IIFE exposing sheetsGridBench).
// SHEETS_GRID_ENTRY and SHEETS_GRID_OUT bundle another tree's copy instead.
import { fileURLToPath } from 'node:url';

const here = (p) => fileURLToPath(new URL(p, import.meta.url));
const resolve = { modules: ['node_modules', here('../../web/node_modules')] };

export default {
  input: process.env.SHEETS_GRID_ENTRY ?? here('grid-entry.tsx'),
  platform: 'browser',
  resolve,
  // Styles come in as a style sheet of their own; the bundle carries code only
  // (asset URLs and workers, reached through the shell's imports, are never
  // loaded here).
  plugins: [
    {
      name: 'no-css',
      resolveId: (source) => (source.endsWith('.css') ? '\0no-css' : /\?(url|worker)\b/.test(source) ? '\0no-url' : null),
      load: (id) => (id === '\0no-css' ? 'export {};' : id === '\0no-url' ? "export default '';" : null),
    },
  ],
  transform: { jsx: 'react-jsx', define: { 'process.env.NODE_ENV': '"production"' } },
  output: { file: process.env.SHEETS_GRID_OUT ?? here('../../build/bench/sheets-grid-bench.js'), format: 'iife', name: 'sheetsGridBench' },
};
