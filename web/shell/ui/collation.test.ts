import { describe, expect, it } from 'vitest';
import { userCollator, userLocale } from './collation';

describe('ordering for people', () => {
  it.each([
    ['en-US-u-va-posix', 'en'],
    ['posix', 'en'],
    ['de-DE', 'de-DE'],
    ['sv', 'sv'],
  ])('an engine started in %s orders as %s', (engine, used) => {
    expect(userLocale(engine)).toBe(used);
  });

  it('puts small and capital letters together where the engine alone would not', () => {
    const names = ['beta.txt', 'Zeta.txt', 'alpha.txt', 'Äpfel.txt'];
    expect([...names].sort(new Intl.Collator('en-US-u-va-posix').compare)).not.toEqual(['alpha.txt', 'Äpfel.txt', 'beta.txt', 'Zeta.txt']);
    expect([...names].sort(userCollator(undefined, 'en-US-u-va-posix').compare)).toEqual(['alpha.txt', 'Äpfel.txt', 'beta.txt', 'Zeta.txt']);
  });
});
