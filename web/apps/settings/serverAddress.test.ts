import { describe, expect, it } from 'vitest';
import { checkServer, normaliseServerAddress, type ProvidersRequest } from './serverAddress';

describe('server address', () => {
  it.each([
    ['workspace.example.com', 'https://workspace.example.com'],
    ['  https://workspace.example.com/some/path?x=1  ', 'https://workspace.example.com'],
    ['localhost:8080', 'https://localhost:8080'],
    ['http://localhost:8080/', 'http://localhost:8080'],
    ['http://127.0.0.1:9000', 'http://127.0.0.1:9000'],
    ['http://[::1]:9000', 'http://[::1]:9000'],
    ['HTTPS://Example.COM:443', 'https://example.com'],
  ])('%j means %j', (input, origin) => {
    expect(normaliseServerAddress(input)).toEqual({ ok: true, origin });
  });

  it.each([
    ['', 'Enter a valid server address'],
    ['   ', 'Enter a valid server address'],
    ['ftp://files.example.com', 'Enter a valid server address'],
    ['javascript://x', 'Enter a valid server address'],
    ['https://', 'Enter a valid server address'],
    ['http://workspace.example.com', 'Use https://'],
    ['http://192.168.1.10:8080', 'Use https://'],
  ])('%j is refused', (input, start) => {
    const r = normaliseServerAddress(input);
    expect(r.ok).toBe(false);
    if (!r.ok) expect(r.error.startsWith(start)).toBe(true);
  });
});

describe('server check', () => {
  const answer = (status: number, body: string): ProvidersRequest => async () => ({ status, body });
  const origin = 'https://ws.example';

  it('asks for the sign-in methods as JSON', async () => {
    const seen: [string, Record<string, string>][] = [];
    await checkServer(origin, async (url, headers) => {
      seen.push([url, headers]);
      return { status: 200, body: '{}' };
    });
    expect(seen).toEqual([['https://ws.example/api/auth/providers', { accept: 'application/json' }]]);
  });

  it.each<[string, ProvidersRequest, unknown]>([
    ['a network error', async () => Promise.reject(new Error('Connection refused')), { kind: 'unreachable', message: "Couldn't reach https://ws.example. Connection refused" }],
    ['a 404', answer(404, 'nope'), { kind: 'http-error', message: 'The server responded with HTTP 404. Check that the address is a Orlinde Razadozaz server.' }],
    ['HTML', answer(200, '<html></html>'), { kind: 'not-json', message: "That address didn't return a Orlinde Razadozaz login configuration." }],
    ['JSON without oidc', answer(200, '{"password":{}}'), { kind: 'not-server', message: "That address didn't look like a Orlinde Razadozaz server." }],
    ['JSON whose password is not an object', answer(200, '{"password":true,"oidc":{}}'), { kind: 'not-server', message: "That address didn't look like a Orlinde Razadozaz server." }],
    ['a server with OIDC', answer(200, '{"password":{"enabled":true},"oidc":{"enabled":true,"providerName":"Keycloak"}}'), { kind: 'found', origin, oidcEnabled: true, providerName: 'Keycloak' }],
    ['a server without OIDC', answer(200, '{"password":{"enabled":true},"oidc":{"enabled":false}}'), { kind: 'found', origin, oidcEnabled: false, providerName: null }],
  ])('%s', async (_name, request, expected) => {
    expect(await checkServer(origin, request)).toEqual(expected);
  });
});
