import { describe, expect, it } from 'vitest';
import { disconnectServer, joinServer, joinStartUrl, type JoinIo } from './joinServer';

function shell(capture: () => Promise<unknown>, inShell = true) {
  const log: string[] = [];
  const io: JoinIo = {
    inShell: () => inShell,
    nonce: () => 'n1',
    capture: async (url, secs) => {
      log.push(`capture ${url} ${secs}`);
      return capture();
    },
    secretSet: async (account, secret) => void log.push(`secret ${account}=${secret}`),
    secretDelete: async (account) => void log.push(`delete ${account}`),
    writeConfig: async (name, content) => void log.push(`write ${name} ${content.trim()}`),
    setAuthBase: (url) => void log.push(`base ${url}`),
    storeSession: (token) => void log.push(`session ${token}`),
    reload: () => void log.push('reload'),
  };
  return { io, log };
}

describe('joining a server', () => {
  it.each<[string, () => Promise<unknown>, string, boolean?]>([
    ['outside the program', async () => ({}), 'Joining a server is only available in the desktop app.', false],
    ['the command fails', async () => Promise.reject(new Error('could not start loopback listener: busy')), 'could not start loopback listener: busy'],
    ['the command fails without words', async () => Promise.reject(new Error('')), 'Sign-in could not be started.'],
    ['time-out', async () => ({ timedOut: true }), 'Timed out waiting for sign-in. Try again and complete the login in your browser.'],
    ['provider error', async () => ({ error: 'access_denied' }), 'Sign-in was not completed: access_denied'],
    ['no token', async () => ({ token: ' ' }), 'Sign-in finished without returning a token.'],
    ['a token without this join\'s nonce', async () => ({ token: 'tok', state: 'other' }), 'Sign-in was not completed: the answer does not belong to this sign-in.'],
    ['a token without any nonce', async () => ({ token: 'tok' }), 'Sign-in was not completed: the answer does not belong to this sign-in.'],
  ])('%s', async (_name, capture, error, inShell = true) => {
    const t = shell(capture, inShell);
    expect(await joinServer(t.io, 'https://ws.example')).toEqual({ ok: false, error });
    expect(t.log.filter((l) => !l.startsWith('capture'))).toEqual([]);
  });

  it('stores the token only in the credential store, remembers the server, switches mode and reloads', async () => {
    const t = shell(async () => ({ token: 'tok', timedOut: false, state: 'n1' }));
    expect(await joinServer(t.io, ' https://ws.example/ ')).toEqual({ ok: true });
    expect(t.log).toEqual([
      'capture https://ws.example/api/auth/oidc/start?prompt=login&state=n1 180',
      'secret server-join:token=tok',
      'write server.json {\n  "serverUrl": "https://ws.example"\n}',
      'base https://ws.example',
      'session tok',
      'write mode.json {\n  "mode": "server"\n}',
      'reload',
    ]);
    expect(joinStartUrl('http://127.0.0.1:9/')).toBe('http://127.0.0.1:9/api/auth/oidc/start?prompt=login');
  });

  it('disconnecting forgets the token and the server and returns to local mode', async () => {
    const t = shell(async () => ({}));
    await disconnectServer(t.io);
    expect(t.log).toEqual(['delete server-join:token', 'write server.json {}', 'session null', 'write mode.json {\n  "mode": "local"\n}', 'reload']);
  });
});
