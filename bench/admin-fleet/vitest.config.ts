// The fleet list benchmark runs in Chromium through the browser-test harness;
// vitest only carries it. Run from web/:
//   npx vite build --logLevel warn && npx vitest run --config ../bench/admin-fleet/vitest.config.ts
import { benchConfig } from '../chromium';

export default benchConfig('admin-fleet', 'fleet.bench-run.ts');
