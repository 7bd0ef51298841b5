// The workspace server stand-in as the page reaches it in Chromium: through
// the page's own origin (the static server forwards the workspace paths) and
// directly from another loopback origin (CORS with the bearer and device
// headers), and the identity-provider start as a navigation.
import { describe, expect, it } from 'vitest';
import { openDesktop, withHarnessAndWorkspace, type Harness } from './harness';
import type { Workspace } from './workspace';

let h: Harness;
let ws: Workspace;
withHarnessAndWorkspace((harness, workspace) => {
  h = harness;
  ws = workspace;
});

describe('the stand-in from the page', () => {
  it('answers through the page origin and across origins with the bearer and device headers', async () => {
    // The page's calls reach the stand-in itself, not the harness's sign-in answers.
    const d = await openDesktop(h, { serverAuth: 'through' });
    try {
      const sameOrigin = await d.page.evaluate(async () => {
        const r = await fetch('/api/auth/login', { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ username: 'ada', password: 'ada-password-12' }) });
        return { status: r.status, body: await r.json() };
      });
      expect(sameOrigin.status).toBe(200);
      const token = sameOrigin.body.token as string;

      // Every method the desktop uses, preflighted from the page's origin.
      const statuses = await d.page.evaluate(
        async ([origin, t]) => {
          const call = async (method: string, path: string, body?: unknown, extra: Record<string, string> = {}) =>
            (
              await fetch(origin + path, {
                method,
                headers: { authorization: `Bearer ${t}`, 'content-type': 'application/json', ...extra },
                body: body === undefined ? null : JSON.stringify(body),
              })
            ).status;
          const p = encodeURIComponent('/home/user/page.txt');
          return [
            await call('PUT', '/api/session/state', { deviceId: 'tab-1', state: { windows: [], activeWindowId: null } }, { 'x-session-device-id': 'tab-1' }),
            await call('PUT', `/api/files/${p}`, { appId: 'notes', actor: 'notes', identity: null, content: 'from the page' }),
            await call('PATCH', `/api/files/${p}`, { newName: 'renamed.txt', appId: 'files', actor: 'files' }),
            await call('DELETE', `/api/files/${encodeURIComponent('/home/user/renamed.txt')}`, { appId: 'files', actor: 'files' }),
            await call('GET', '/api/auth/me'),
          ];
        },
        [ws.origin, token] as const,
      );
      expect(statuses).toEqual([200, 200, 200, 204, 200]);
      const log = await ws.requests({ path: '/api/session/state' });
      expect(log[0]?.headers['x-session-device-id']).toBe('tab-1');
      expect(log[0]?.headers.origin).toBe(h.server.origin);
    } finally {
      await d.close();
    }
  });

  it('sends the browser back from the OIDC start with the token and the state', async () => {
    await ws.configure({ providers: { oidc: { enabled: true } } });
    const d = await openDesktop(h);
    try {
      const back = d.page.waitForRequest((r) => r.url().startsWith(`${h.server.origin}/signed-in`));
      const returnTo = `${h.server.origin}/signed-in`;
      await d.page.goto(`${ws.origin}/api/auth/oidc/start?${new URLSearchParams({ returnTo, prompt: 'login', state: 'st-1' })}`);
      const url = new URL((await back).url());
      expect(url.searchParams.get('state')).toBe('st-1');
      const token = url.searchParams.get('auth_token')!;
      const me = await fetch(`${ws.origin}/api/auth/me`, { headers: { authorization: `Bearer ${token}` } });
      expect(((await me.json()) as { authProvider: string }).authProvider).toBe('oidc');
    } finally {
      await d.close();
    }
  });
});
