import { describe, expect, it, vi } from 'vitest';
import { loadNextcloudStatus, nextcloudStatusText, openService, type OpenIo } from './integrations';

const SESSION_ONLY = 'Session-scoped access via your Keycloak identity.';
const connection = { provider: 'nextcloud', baseUrl: 'https://cloud.example', accountId: 'ada', accountDisplayName: 'Ada Lovelace', connectedAt: '2026-01-01T00:00:00Z', expiresAt: null };

describe('the Nextcloud status', () => {
  it.each<[string, unknown, string]>([
    ['a linked account by its display name', { enabled: true, connected: true, connection }, 'Signed in as Ada Lovelace (https://cloud.example)'],
    ['the account id without a display name', { enabled: true, connected: true, connection: { ...connection, accountDisplayName: ' ' } }, 'Signed in as ada (https://cloud.example)'],
    ['a stale connection record that is not connected', { enabled: true, connected: false, connection }, SESSION_ONLY],
    ['a connection without an address', { enabled: true, connected: true, connection: { ...connection, baseUrl: null } }, SESSION_ONLY],
    ['no connection', { enabled: true, connected: false, connection: null }, SESSION_ONLY],
    ['an answer that is not an object', 'nope', SESSION_ONLY],
  ])('%s', (_name, body, text) => {
    expect(nextcloudStatusText(body).text).toBe(text);
  });

  it('sends the token and names the status of a refusal or the cause of a network failure', async () => {
    const answer = vi.fn(async () => new Response(JSON.stringify({ enabled: true, connected: true, connection }), { status: 200 }));
    expect(await loadNextcloudStatus('https://auth.example/api/auth/nextcloud/status', { authorization: 'Bearer t' }, answer as typeof fetch)).toEqual({
      ok: true,
      text: 'Signed in as Ada Lovelace (https://cloud.example)',
    });
    expect(answer).toHaveBeenCalledWith('https://auth.example/api/auth/nextcloud/status', { headers: { accept: 'application/json', authorization: 'Bearer t' } });
    const refused = async () => new Response('{"error":"no"}', { status: 502 });
    expect(await loadNextcloudStatus('u', {}, refused as typeof fetch)).toEqual({ ok: false, text: 'Nextcloud status failed (502)' });
    const down = async () => {
      throw new TypeError('Failed to fetch');
    };
    expect(await loadNextcloudStatus('u', {}, down as typeof fetch)).toEqual({ ok: false, text: 'Nextcloud status failed (Failed to fetch)' });
  });
});

describe('opening a service', () => {
  function io(host: boolean | 'throws', browser: true | string = true) {
    const calls: string[] = [];
    const value: OpenIo = {
      openHost: async (service, url) => {
        calls.push(`host ${service} ${url}`);
        if (host === 'throws') throw new Error('windows.open denied');
        return host;
      },
      openBrowser: async (url) => {
        calls.push(`browser ${url}`);
        if (browser !== true) throw new Error(browser);
      },
    };
    return { value, calls };
  }

  it.each<[string, 'nextcloud' | 'onlyoffice', string, boolean | 'throws', string, string[]]>([
    ['in its host window', 'nextcloud', ' https://cloud.example/apps/files ', true, 'Opened Nextcloud in the workspace window.', ['host nextcloud https://cloud.example/apps/files']],
    ['in the browser when no host window opens', 'onlyoffice', 'https://office.example', false, 'Opened ONLYOFFICE in the browser.', ['host onlyoffice https://office.example/', 'browser https://office.example/']],
    ['in the browser when the host may not be opened', 'nextcloud', 'https://cloud.example', 'throws', 'Opened Nextcloud in the browser.', ['host nextcloud https://cloud.example/', 'browser https://cloud.example/']],
    ['not at all without an address', 'nextcloud', '  ', true, 'Nextcloud URL is required before opening the workspace.', []],
    ['not at all without an ONLYOFFICE address', 'onlyoffice', '', true, 'ONLYOFFICE URL is required before opening the workspace.', []],
    ['not at all for a script address', 'nextcloud', 'javascript:alert(1)', true, '"javascript:alert(1)" is not a web address (http or https).', []],
  ])('%s', async (_name, service, configured, host, text, calls) => {
    const fake = io(host);
    expect((await openService(service, configured, fake.value)).text).toBe(text);
    expect(fake.calls).toEqual(calls);
  });

  it('reports a browser that cannot open the address', async () => {
    const fake = io(false, 'External URL open is unavailable');
    expect(await openService('nextcloud', 'https://cloud.example', fake.value)).toEqual({ ok: false, text: 'External URL open is unavailable' });
  });
});
