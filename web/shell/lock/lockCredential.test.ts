import { createHash } from 'node:crypto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakePage, type FakePage } from '../testing/memoryStorage';
import { checkPassword, createCredential, makeCredential, matches, parseCredential, PBKDF2_ITERATIONS, readCredential } from './lockCredential';

const KEY = 'orlinde-workspace-lock-credential';
const legacy = (salt: string, password: string) => ({ salt, hash: createHash('sha256').update(`${salt}:${password}`).digest('hex') });

describe('stored credential forms', () => {
  const good = { version: 2, algorithm: 'PBKDF2-SHA-256', iterations: 600000, salt: 'ab'.repeat(16), hash: 'cd'.repeat(32) };
  it.each([
    ['the current form', good, true],
    ['the first form', { salt: 'x', hash: 'y' }, true],
    ['too few iterations', { ...good, iterations: 1000 }, false],
    ['another version', { ...good, version: 3 }, false],
    ['another algorithm', { ...good, algorithm: 'MD5' }, false],
    ['a salt that is not hex', { ...good, salt: 'zz' }, false],
    ['a hash that is not text', { salt: 'x', hash: 5 }, false],
    ['text', 'secret', false],
    ['nothing', null, false],
  ])('%s counts: %s', (_name, value, counts) => {
    expect(parseCredential(value) !== null).toBe(counts);
  });
});

describe('lock password', () => {
  let page: FakePage;
  beforeEach(() => {
    page = installFakePage();
  });
  afterEach(() => vi.unstubAllGlobals());

  it('is stored as a salted PBKDF2 hash with at least 600,000 iterations', async () => {
    await createCredential('hunter2');
    const stored = JSON.parse(page.storage.getItem(KEY)!);
    expect(stored).toMatchObject({ version: 2, algorithm: 'PBKDF2-SHA-256', iterations: PBKDF2_ITERATIONS });
    expect(PBKDF2_ITERATIONS).toBeGreaterThanOrEqual(600_000);
    expect(stored.salt).toMatch(/^[0-9a-f]{32}$/);
    expect(stored.hash).toMatch(/^[0-9a-f]{64}$/);
    expect(JSON.stringify(stored)).not.toContain('hunter2');
    expect(await checkPassword('hunter2')).toBe(true);
    expect(await checkPassword('hunter3')).toBe(false);
    expect(await checkPassword('')).toBe(false);
    // Four full-strength derivations: a busy machine needs more than the default 5 s.
  }, 60_000);

  it('gives each credential its own salt', async () => {
    const a = await makeCredential('same', 1000);
    const b = await makeCredential('same', 1000);
    expect(a.salt).not.toBe(b.salt);
    expect(a.hash).not.toBe(b.hash);
    expect(await matches(a, 'same')).toBe(true);
  });

  it('does nothing for an empty password', async () => {
    await createCredential('');
    expect(page.storage.getItem(KEY)).toBeNull();
  });

  it('accepts the first form and upgrades it on the first successful unlock only', async () => {
    page.storage.setItem(KEY, JSON.stringify(legacy('0123456789abcdef0123456789abcdef', 'open sesame')));
    expect(await checkPassword('wrong')).toBe(false);
    expect(readCredential()).not.toHaveProperty('version');
    expect(await checkPassword('open sesame')).toBe(true);
    expect(readCredential()).toMatchObject({ version: 2, iterations: PBKDF2_ITERATIONS });
    expect(await checkPassword('open sesame')).toBe(true);
  });

  it('fails every check while no credential could be stored', async () => {
    page.storage.failWrites = true;
    await createCredential('abcd');
    expect(await checkPassword('abcd')).toBe(false);
  });
});
