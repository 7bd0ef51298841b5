// The Assistant's streaming benchmark runs in Chromium through the
// browser-test harness against the workspace stand-in; vitest only carries
// it. Run from web/:
//   npx vite build --logLevel warn && npx vitest run --config ../bench/ai-chat/vitest.config.ts
import { fileURLToPath } from 'node:url';
import { benchConfig } from '../chromium';

const config = benchConfig('ai-chat', 'ai-chat.bench-run.ts');

export default {
  ...config,
  test: { ...config.test, globalSetup: [fileURLToPath(new URL('../../web/e2e/workspaceSetup.ts', import.meta.url))] },
};
