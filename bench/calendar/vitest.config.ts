// The Calendar benchmark runs in Chromium through the browser-test harness;
// vitest only carries it. Run from web/:
//   npx vite build --logLevel warn && npx vitest run --config ../bench/calendar/vitest.config.ts
import { fileURLToPath } from 'node:url';

export default {
  root: fileURLToPath(new URL('.', import.meta.url)),
  cacheDir: fileURLToPath(new URL('../../build/bench/calendar-vite', import.meta.url)),
  test: {
    include: ['calendar.bench-run.ts'],
    environment: 'node',
    testTimeout: 600_000,
    hookTimeout: 60_000,
  },
};
