import { describe, expect, it } from 'vitest';
import { CLEAR_AFTER_MS, createClipboardKeeper, type ClipboardEnvironment, type ReadPermission } from './clipboard';

/**
 * A system clipboard with an owner. `reads` says when the page may read it:
 * always (a granted permission), never, or as WebKit allows it: inside a
 * gesture, and only what the page itself wrote.
 */
function fakeEnvironment(permission: ReadPermission, reads: 'always' | 'never' | 'own-in-gesture') {
  const state = { text: '', ownedByPage: false, inGesture: false };
  const timers: Array<{ at: number; run: () => void }> = [];
  const gestures: Array<() => void> = [];
  let now = 0;
  const env: ClipboardEnvironment = {
    clipboard: {
      async writeText(text) {
        state.text = text;
        state.ownedByPage = true;
      },
      readText() {
        const allowed = reads === 'always' || (reads === 'own-in-gesture' && state.inGesture && state.ownedByPage);
        return allowed ? Promise.resolve(state.text) : Promise.reject(new DOMException('not allowed', 'NotAllowedError'));
      },
    },
    readPermission: async () => permission,
    onNextGesture: (handler) => gestures.push(handler),
    setTimer: (run, ms) => timers.push({ at: now + ms, run }),
  };
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  return {
    env,
    state,
    /** Another program copies. */
    otherProgramCopies(text: string) {
      state.text = text;
      state.ownedByPage = false;
    },
    async advance(ms: number) {
      now += ms;
      for (const t of timers.filter((t) => t.at <= now)) {
        timers.splice(timers.indexOf(t), 1);
        t.run();
      }
      await settle();
    },
    async gesture() {
      state.inGesture = true;
      const handlers = gestures.splice(0);
      handlers.forEach((h) => h());
      state.inGesture = false;
      await settle();
    },
  };
}

describe('clearing a copied secret', () => {
  it.each([
    ['a granted read permission', 'granted', 'always'],
    ['WebKit (a read at the next gesture)', 'unknown', 'own-in-gesture'],
  ] as const)('wipes the secret after 20 s with %s', async (_name, permission, reads) => {
    const page = fakeEnvironment(permission, reads);
    const keeper = createClipboardKeeper(page.env);
    await keeper.copy('s3cret', true);
    await page.advance(CLEAR_AFTER_MS - 1);
    expect(page.state.text).toBe('s3cret');
    await page.advance(1);
    await page.gesture();
    expect(page.state.text).toBe('');
  });

  it.each([
    ['a granted read permission', 'granted', 'always'],
    ['WebKit (a read at the next gesture)', 'unknown', 'own-in-gesture'],
  ] as const)('leaves what another program copied since, with %s', async (_name, permission, reads) => {
    const page = fakeEnvironment(permission, reads);
    const keeper = createClipboardKeeper(page.env);
    await keeper.copy('s3cret', true);
    page.otherProgramCopies('theirs');
    await page.advance(CLEAR_AFTER_MS);
    await page.gesture();
    expect(page.state.text).toBe('theirs');
  });

  it('leaves a newer copy of the page, and wipes a second secret on its own schedule', async () => {
    const page = fakeEnvironment('granted', 'always');
    const keeper = createClipboardKeeper(page.env);
    await keeper.copy('first secret', true);
    await page.advance(5_000);
    await keeper.copy('a user name');
    await page.advance(CLEAR_AFTER_MS);
    expect(page.state.text).toBe('a user name');
    await keeper.copy('second secret', true);
    await page.advance(10_000);
    await keeper.copy('third secret', true);
    await page.advance(10_000);
    expect(page.state.text).toBe('third secret');
    await page.advance(10_000);
    expect(page.state.text).toBe('');
  });

  it.each(['prompt', 'denied'] as const)('never asks the user for a read permission (%s): the clipboard stays', async (permission) => {
    const page = fakeEnvironment(permission, 'always');
    const keeper = createClipboardKeeper(page.env);
    await keeper.copy('s3cret', true);
    await page.advance(CLEAR_AFTER_MS);
    await page.gesture();
    expect(page.state.text).toBe('s3cret');
  });

  it('does not clear what is not a secret', async () => {
    const page = fakeEnvironment('granted', 'always');
    const keeper = createClipboardKeeper(page.env);
    await keeper.copy('https://example.org');
    await page.advance(CLEAR_AFTER_MS * 2);
    expect(page.state.text).toBe('https://example.org');
  });

  it('fails without a clipboard', async () => {
    const page = fakeEnvironment('granted', 'always');
    const keeper = createClipboardKeeper({ ...page.env, clipboard: null });
    await expect(keeper.copy('x', true)).rejects.toThrow('The clipboard is not available');
  });
});
