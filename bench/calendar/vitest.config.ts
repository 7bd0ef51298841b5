// The Calendar benchmark runs in Chromium through the browser-test harness;
// vitest only carries it. Run from web/:
//   npx vite build --logLevel warn && npx vitest run --config ../bench/calendar/vitest.config.ts
import { benchConfig } from '../chromium';

export default benchConfig('calendar', 'calendar.bench-run.ts');
