import { describe, expect, it } from 'vitest';
import { readChatConfig } from './chatApi';
import { callNotification, clickPlan, readPayload } from './callPush';
import { pushUnavailableReason, vapidKeyBytes } from './pushSetup';

describe('a call push', () => {
  it.each<[string, string | null, string, string, string]>([
    ['a full payload', '{"title":"Ada","body":"Ada is calling…","conversationToken":"r1"}', 'Ada', 'Ada is calling…', 'ow-call-r1'],
    ['no payload', null, 'Incoming call', 'Someone is calling…', 'ow-call'],
    ['a body that is not JSON', 'ring ring', 'Incoming call', 'Someone is calling…', 'ow-call'],
    ['a JSON array', '[1,2]', 'Incoming call', 'Someone is calling…', 'ow-call'],
    ['fields of the wrong type', '{"title":5,"conversationToken":{}}', 'Incoming call', 'Someone is calling…', 'ow-call'],
  ])('%s', (_, text, title, body, tag) => {
    const n = callNotification(readPayload(text));
    expect(n.title).toBe(title);
    expect(n.options).toMatchObject({ body, tag, renotify: true, requireInteraction: true });
    expect(n.options.actions.map((a) => [a.action, a.title])).toEqual([
      ['accept', 'Take call'],
      ['decline', 'Decline'],
    ]);
  });

  it('two pushes for one call share a tag, so the second replaces the first and alerts again', () => {
    const a = callNotification(readPayload('{"conversationToken":"r1","body":"first"}'));
    const b = callNotification(readPayload('{"conversationToken":"r1","body":"second"}'));
    expect(a.options.tag).toBe(b.options.tag);
    expect(b.options.renotify).toBe(true);
  });
});

describe('a click on the call notification', () => {
  const scope = 'https://ws.example/';
  it.each<[string, string, string[], unknown]>([
    ['accept with the desktop open', 'accept', ['https://other.example/', 'https://ws.example/?x'], { kind: 'post', clientIndex: 1, message: { type: 'ow-call-accept', token: 'r 1' } }],
    ['a click on the body', '', ['https://ws.example/'], { kind: 'post', clientIndex: 0, message: { type: 'ow-call-accept', token: 'r 1' } }],
    ['accept with no window', 'accept', ['https://other.example/'], { kind: 'open', url: 'https://ws.example/?call=r%201' }],
    ['decline with the desktop open', 'decline', ['https://ws.example/app'], { kind: 'post', clientIndex: 0, message: { type: 'ow-call-decline', token: 'r 1' } }],
    ['decline with no window leaves no trace', 'decline', [], { kind: 'nothing' }],
  ])('%s', (_, action, urls, plan) => {
    expect(clickPlan(action, 'r 1', urls, scope)).toEqual(plan);
  });
});

describe('push set-up', () => {
  const config = readChatConfig({ provider: 'talk', pushEnabled: true, pushVapidPublicKey: 'BAAB_-8' });
  it.each([
    ['everything there', config, { serviceWorker: true, pushManager: true, secureContext: true }, null],
    ['push off', readChatConfig({ pushEnabled: false }), { serviceWorker: true, pushManager: true, secureContext: true }, 'push is not enabled for this workspace'],
    ['no key', readChatConfig({ pushEnabled: true }), { serviceWorker: true, pushManager: true, secureContext: true }, 'push is not enabled for this workspace'],
    ['the program’s own page', config, { serviceWorker: false, pushManager: false, secureContext: true }, 'this page cannot register a service worker'],
    ['no push service', config, { serviceWorker: true, pushManager: false, secureContext: true }, 'this page offers no push service'],
  ])('%s', (_, c, env, reason) => {
    expect(pushUnavailableReason(c, env)).toBe(reason);
  });

  it('decodes the server key from base64url', () => {
    expect([...vapidKeyBytes('BAAB_-8')]).toEqual([0x04, 0x00, 0x01, 0xff, 0xef]);
  });

  it('reads the configuration strictly', () => {
    expect(readChatConfig({ provider: 'other', allowHostUpload: 'yes', jitsiUrl: '' })).toMatchObject({ provider: 'talk', allowHostUpload: false, jitsiUrl: null });
    expect(readChatConfig({ provider: 'matrix', allowHostUpload: true })).toMatchObject({ provider: 'matrix', allowHostUpload: true });
  });
});
