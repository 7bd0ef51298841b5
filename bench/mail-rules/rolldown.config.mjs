// Bundles the benchmark for the browser (IIFE exposing mailRulesBench).
import { fileURLToPath } from 'node:url';

const here = (p) => fileURLToPath(new URL(p, import.meta.url));
const resolve = { modules: [here('../../web/node_modules'), 'node_modules'] };

export default {
  input: here('browser-entry.ts'),
  platform: 'browser',
  resolve,
  output: { file: here('../../build/bench/mail-rules-bench.js'), format: 'iife', name: 'mailRulesBench' },
};
