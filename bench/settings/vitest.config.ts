// The Settings benchmark runs in Chromium through the browser-test harness;
// vitest only carries it. Run from web/:
//   npx vite build --logLevel warn && npx vitest run --config ../bench/settings/vitest.config.ts
import { benchConfig } from '../chromium';

export default benchConfig('settings', 'settings.bench-run.ts');
