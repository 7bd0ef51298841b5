import { describe, expect, it, vi } from 'vitest';
import { startDeviceAgent } from './agentRuntime';
import type { AgentIo } from './deviceAgent';

describe('where the agent runs', () => {
  it('stays idle outside the program: no identity asked, no server called', async () => {
    const identity = vi.fn(async () => ({ deviceId: 'd', platform: 'linux', hostname: 'h' }));
    const call = vi.fn(async () => ({}));
    const stop = startDeviceAgent({ identity, call } as unknown as AgentIo);
    await Promise.resolve();
    expect(identity).not.toHaveBeenCalled();
    expect(call).not.toHaveBeenCalled();
    stop();
  });
});
