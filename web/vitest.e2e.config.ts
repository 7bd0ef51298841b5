// Browser tests: headless Debian Chromium against the built dist/.
import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['e2e/**/*.e2e.ts'],
    // The workspace server stand-in, started once for the suite.
    globalSetup: ['e2e/workspaceSetup.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 60_000,
    // Polls wait for something already due, as the harness's waits do: a
    // second is too short on a loaded machine.
    expect: { poll: { timeout: 15_000 } },
    // One browser per file; a few files at once keep a small machine responsive.
    maxWorkers: 3,
    reporters: ['default', './e2e/summaryReporter.ts'],
  },
});
