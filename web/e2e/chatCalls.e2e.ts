// Incoming calls on a controlled clock: the desktop rings for a call that
// someone else started, stops ringing after 30 s keeping the notice, and a
// taken call opens Chat's call screen, where the meeting loads only on a click.
import { describe, expect, it } from 'vitest';
import { openDesktop, withHarnessAndWorkspace, windowOf, type Harness } from './harness';
import type { Workspace } from './workspace';

let h: Harness;
let ws: Workspace;
withHarnessAndWorkspace((harness, workspace) => {
  h = harness;
  ws = workspace;
});

const C = '/api/auth/chat/conversations';

async function post(token: string, path: string, body: unknown) {
  const r = await fetch(ws.origin + path, { method: 'POST', headers: { authorization: `Bearer ${token}`, 'content-type': 'application/json' }, body: JSON.stringify(body) });
  if (!r.ok) throw new Error(`${path}: ${r.status}`);
  return (await r.json()) as { conversation: { token: string } };
}

describe('incoming calls', () => {
  it('ring on a controlled clock, stop after 30 s, and open the call screen when taken', async () => {
    const admin = (await ws.token('admin')).token;
    const { conversation } = await post(admin, C, { roomType: 1, userId: 'ada' });
    // A call start from 11 minutes ago never rings: the page's clock runs 11 minutes ahead at first.
    await post(admin, `${C}/${conversation.token}/messages`, { message: '📞 Started a video call' });
    const { token } = await ws.token('ada');
    const session = { token, user: { id: 'u-ada', username: 'ada', displayName: 'Ada Lovelace', roles: ['user'] } };
    const rings = `window.__rings = []; addEventListener('orlinde:chat-call-ringing', (e) => window.__rings.push(e.detail.ringing));`;
    const d = await openDesktop(h, {
      browser: true,
      storage: { 'orlinde-workspace-auth-session': JSON.stringify(session) },
      clock: { time: Date.now() + 11 * 60_000 },
      initScript: rings,
    });
    try {
      const entries = d.page.getByTestId('notification-entry');
      await d.page.clock.runFor(8000);
      await expect.poll(() => ws.requests({ method: 'GET', path: C }).then((l) => l.length)).toBeGreaterThan(1);
      expect(await entries.count()).toBe(0);

      // Now at the real time: the same start is fresh and rings once.
      await d.page.clock.setSystemTime(Date.now());
      await d.page.clock.runFor(4000);
      await entries.filter({ hasText: 'Morgan Admin is calling…' }).waitFor();
      await expect.poll(() => d.page.evaluate(() => (window as unknown as { __rings: boolean[] }).__rings)).toEqual([true]);
      await d.page.clock.runFor(8000);
      expect(await entries.filter({ hasText: 'Incoming call' }).count()).toBe(1);

      // Unanswered for more than 30 s: the tone stops, the notice stays.
      await d.page.clock.runFor(28_000);
      await expect.poll(() => d.page.evaluate(() => (window as unknown as { __rings: boolean[] }).__rings)).toEqual([true, false]);
      if (!(await entries.count())) await d.page.getByTestId('notification-bell').click();
      expect(await entries.filter({ hasText: 'Incoming call' }).count()).toBe(1);

      await entries.getByRole('button', { name: 'Take call' }).click();
      const chat = windowOf(d.page, 'chat');
      await chat.getByRole('dialog', { name: 'Incoming call' }).waitFor();
      // Camera and microphone wait for the user's click.
      expect(await chat.locator('iframe').count()).toBe(0);
      await chat.getByRole('button', { name: 'Join call' }).click();
      const frame = chat.locator('iframe[title="Meeting"]');
      await frame.waitFor({ state: 'attached' });
      expect(await frame.getAttribute('src')).toMatch(new RegExp(`^https://meet\\.stand-in\\.invalid/owchat-${conversation.token}\\?jwt=stand-in-jwt\\.ada#`));
      expect(await entries.filter({ hasText: 'Incoming call' }).count()).toBe(0);
    } finally {
      await d.close();
    }
  });
});
