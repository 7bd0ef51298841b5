import { afterEach, describe, expect, it, vi } from 'vitest';
import { useSession } from '../session/sessionUser';
import { MemoryStorage } from '../testing/memoryStorage';
import { activeKey, conversationsKey, forgetAssistantHistoryAtSignOut } from './assistantHistory';

describe("the Assistant's history", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it('goes with its user at sign-out; other users keep theirs', () => {
    const storage = new MemoryStorage();
    vi.stubGlobal('localStorage', storage);
    const stop = forgetAssistantHistoryAtSignOut(storage);
    useSession.setState({ token: 't', user: { id: 'u-ada', username: 'ada', displayName: 'Ada', roles: [] } });
    storage.setItem(conversationsKey('u-ada'), '[]');
    storage.setItem(activeKey('u-ada'), 'conv-1');
    storage.setItem(conversationsKey('u-other'), '[]');
    useSession.getState().signOut();
    expect(storage.getItem(conversationsKey('u-ada'))).toBeNull();
    expect(storage.getItem(activeKey('u-ada'))).toBeNull();
    expect(storage.getItem(conversationsKey('u-other'))).toBe('[]');
    stop();
  });
});
