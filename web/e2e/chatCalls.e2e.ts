// Incoming calls on a controlled clock: the desktop rings for a call that
// someone else started, stops ringing after 30 s keeping the notice, and a
// taken call opens Chat's call screen, where the meeting loads only on a click.
// A pushed call reaches the service worker through the DevTools protocol and
// is read back as the worker's notification.
import { generateKeyPairSync } from 'node:crypto';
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
  it('shows a pushed call as a notification of the service worker, one per call', async () => {
    // A real P-256 key: the page hands it to the push service as the sender's.
    const jwk = generateKeyPairSync('ec', { namedCurve: 'P-256' }).publicKey.export({ format: 'jwk' });
    const raw = Buffer.concat([Buffer.from([4]), Buffer.from(jwk.x!, 'base64url'), Buffer.from(jwk.y!, 'base64url')]);
    await ws.configure({ chat: { pushEnabled: true, pushVapidPublicKey: raw.toString('base64url') } });
    const { token } = await ws.token('ada');
    const session = { token, user: { id: 'u-ada', username: 'ada', displayName: 'Ada Lovelace', roles: ['user'] } };
    const d = await openDesktop(h, { browser: true, storage: { 'orlinde-workspace-auth-session': JSON.stringify(session) } });
    try {
      await d.context.grantPermissions(['notifications'], { origin: h.server.origin });
      const cdp = await d.context.newCDPSession(d.page);
      // Each update says the latest state of a registration: one seen early may be deleted later.
      const registrations = new Map<string, { scopeURL: string; isDeleted: boolean }>();
      cdp.on('ServiceWorker.workerRegistrationUpdated', (e) => {
        for (const r of e.registrations) registrations.set(r.registrationId, r);
      });
      const versions = new Map<string, { registrationId: string; status: string }>();
      cdp.on('ServiceWorker.workerVersionUpdated', (e) => {
        for (const v of e.versions) versions.set(v.versionId, v);
      });
      await cdp.send('ServiceWorker.enable');
      expect(await d.page.evaluate(async () => (await navigator.serviceWorker.ready).active?.scriptURL)).toBe(`${h.server.origin}/call-sw.js`);
      // The registration whose worker is running: a push to any other reaches no one.
      const live = () =>
        [...registrations].find(([id, r]) => r.scopeURL === `${h.server.origin}/` && !r.isDeleted && [...versions.values()].some((v) => v.registrationId === id && v.status === 'activated'))?.[0];
      await expect.poll(live, { timeout: 20_000 }).toBeTruthy();
      const registrationId = live()!;

      const shown = () =>
        d.page.evaluate(async () =>
          (await (await navigator.serviceWorker.ready).getNotifications()).map((n) => ({ title: n.title, body: n.body, tag: n.tag, data: n.data as unknown })),
        );
      const push = (data: string) => cdp.send('ServiceWorker.deliverPushMessage', { origin: h.server.origin, registrationId, data });

      // Chromium's test push now and then never reaches the worker on a busy
      // machine; a push is sent again until the state it leads to shows. Each
      // payload is the same on every try, so the expected lists stay exact.
      const sorted = async () => (await shown()).sort((a, b) => a.tag.localeCompare(b.tag));
      const pushUntil = async (data: string, expected: unknown) => {
        for (let attempt = 0; attempt < 4; attempt += 1) {
          await push(data);
          try {
            await expect.poll(sorted, { timeout: 5_000 }).toEqual(expected);
            return;
          } catch {
            // not shown yet: send it again
          }
        }
        expect(await sorted()).toEqual(expected);
      };
      const ringing = { title: 'Morgan Admin is calling', body: 'Video call', tag: 'ow-call-room-1', data: { token: 'room-1' } };
      await pushUntil(JSON.stringify({ title: 'Morgan Admin is calling', body: 'Video call', conversationToken: 'room-1' }), [ringing]);
      // The same call again replaces its notification; a payload that is not JSON still alerts.
      const still = { ...ringing, body: 'Still calling' };
      await pushUntil(JSON.stringify({ title: 'Morgan Admin is calling', body: 'Still calling', conversationToken: 'room-1' }), [still]);
      await pushUntil('not json', [{ title: 'Incoming call', body: 'Someone is calling…', tag: 'ow-call', data: { token: null } }, still]);
    } finally {
      await d.close();
    }
  });
});
