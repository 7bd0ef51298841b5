// Bundles the benchmark for Node (ESM) and for the browser (IIFE exposing
// runSheetsBench). HyperFormula resolves from web/node_modules.
import { fileURLToPath } from 'node:url';

const here = (p) => fileURLToPath(new URL(p, import.meta.url));
const out = here('../../build/bench/');
const resolve = { modules: [here('../../web/node_modules'), 'node_modules'] };

export default [
  { input: here('node-entry.ts'), platform: 'node', resolve, output: { file: `${out}sheets-bench-node.mjs`, format: 'esm' } },
  {
    input: here('browser-entry.ts'),
    platform: 'browser',
    resolve,
    output: { file: `${out}sheets-bench-browser.js`, format: 'iife', name: 'sheetsBench' },
  },
];
