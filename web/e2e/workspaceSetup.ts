// One workspace server stand-in for the whole Chromium suite; each test file
// that needs it takes an instance of its own from it (withHarnessAndWorkspace),
// so files running side by side never share state.
import type { TestProject } from 'vitest/node';
import { startWorkspaceProcess } from './workspace';

declare module 'vitest' {
  export interface ProvidedContext {
    workspaceOrigin: string;
  }
}

export default async function setup(project: TestProject): Promise<() => Promise<void>> {
  const ws = await startWorkspaceProcess();
  project.provide('workspaceOrigin', ws.origin);
  return () => ws.stop();
}
