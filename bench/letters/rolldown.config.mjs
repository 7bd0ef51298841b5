// Bundles the Letters PDF writer and the benchmark letter for the browser
// (IIFE exposing lettersBench). Packages resolve from web/node_modules.
import { fileURLToPath } from 'node:url';

const here = (p) => fileURLToPath(new URL(p, import.meta.url));
const out = here('../../build/bench/');
const resolve = { modules: [here('../../web/node_modules'), 'node_modules'] };

export default [
  {
    input: here('browser-entry.ts'),
    platform: 'browser',
    resolve,
    transform: { define: { 'import.meta.env.BASE_URL': '"/"' } },
    output: { file: `${out}letters-bench-browser.js`, format: 'iife', name: 'lettersBench' },
  },
];
