import { describe, expect, it } from 'vitest';
import { defaultEmailDomain, deleteConfirmed, generatePassword, inviteMessage } from './users';

describe('generated passwords', () => {
  it('draws from the random source, rejecting bytes that would bias the alphabet', () => {
    const calls: number[] = [];
    const fake = (buf: Uint8Array) => {
      calls.push(buf.length);
      buf.fill(calls.length === 1 ? 255 : 0);
      return buf;
    };
    // The first batch is all rejected bytes, the second all index 0.
    expect(generatePassword(8, fake)).toBe('AAAAAAAA');
    expect(calls).toHaveLength(2);
  });
  it('differs between calls with the real generator', () => {
    const a = generatePassword();
    expect(a).toHaveLength(16);
    expect(generatePassword()).not.toBe(a);
  });
});

describe('account e-mail domain', () => {
  it.each([
    ['mail.example.org', '@example.org'],
    ['example.org:8443', '@example.org'],
    ['a.b.c.example.co', '@example.co'],
    ['localhost', ''],
    ['127.0.0.1', ''],
    ['[::1]', ''],
    ['intranet', ''],
  ])('%s → %j', (host, domain) => expect(defaultEmailDomain(host)).toBe(domain));
});

describe('invitations and deletion', () => {
  it.each([
    [202, {}, 'Invitation sent to a@b.c'],
    [200, {}, 'Invitation sent to a@b.c'],
    [501, {}, 'Invite links are not enabled on this deployment.'],
    [400, { error: 'user has no e-mail' }, 'user has no e-mail'],
    [500, 'oops', 'Failed (500)'],
  ])('invite %i', (status, body, text) => expect(inviteMessage(status, 'a@b.c', body)).toBe(text));
  it.each([
    ['alice', true],
    ['Alice', false],
    ['alice ', false],
    [null, false],
  ])('typed %j', (typed, ok) => expect(deleteConfirmed(typed, 'alice')).toBe(ok));
});
