// The web-app bridge benchmark in a browser frame runs in Chromium through the
// browser-test harness, with the stand-in the browser tests start; vitest only
// carries it. Run from web/:
//   npx vite build --logLevel warn && npx vitest run --config ../bench/webapps/vitest.config.ts
import { fileURLToPath } from 'node:url';
import { benchConfig } from '../chromium';

const config = benchConfig('webapps', 'webapps.bench-run.ts');

export default { ...config, test: { ...config.test, globalSetup: [fileURLToPath(new URL('../../web/e2e/workspaceSetup.ts', import.meta.url))] } };
