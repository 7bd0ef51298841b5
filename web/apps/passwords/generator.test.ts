import { describe, expect, it } from 'vitest';
import { CHARACTER_CLASSES, generatePassword, uniformBelow, type GeneratorOptions } from './generator';

const ALL = Object.values(CHARACTER_CLASSES).join('');

describe('password generator', () => {
  it.each([
    [{}, 20],
    [{ length: 5 }, 8],
    [{ length: 8 }, 8],
    [{ length: 8.9 }, 8],
    [{ length: 48 }, 48],
    [{ length: 128 }, 128],
    [{ length: 500 }, 128],
    [{ length: Number.NaN }, 20],
  ] as Array<[GeneratorOptions, number]>)('%j gives %i characters', (options, length) => {
    expect(generatePassword(options)).toHaveLength(length);
  });

  it('holds one of each chosen class, only from them, never look-alikes', () => {
    const cases: Array<[GeneratorOptions, string[]]> = [
      [{ length: 8 }, Object.values(CHARACTER_CLASSES)],
      [{ length: 8, symbols: false }, [CHARACTER_CLASSES.lower, CHARACTER_CLASSES.upper, CHARACTER_CLASSES.digits]],
      [{ length: 9, lower: false, upper: false }, [CHARACTER_CLASSES.digits, CHARACTER_CLASSES.symbols]],
      [{ length: 12, lower: false, upper: false, digits: false, symbols: false }, [CHARACTER_CLASSES.lower]],
    ];
    for (const [options, classes] of cases) {
      const union = classes.join('');
      const bad: string[] = [];
      for (let i = 0; i < 2000; i++) {
        const password = generatePassword(options);
        const chars = [...password];
        const ok = classes.every((set) => chars.some((c) => set.includes(c))) && chars.every((c) => union.includes(c)) && !/[loIO01]/.test(password);
        if (!ok) bad.push(password);
      }
      expect(bad, JSON.stringify(options)).toEqual([]);
    }
  });

  it('draws every character about equally often', () => {
    const counts = new Map<string, number>();
    const samples = 4000;
    for (let i = 0; i < samples; i++) for (const c of generatePassword({ length: 30 })) counts.set(c, (counts.get(c) ?? 0) + 1);
    expect(counts.size).toBe(ALL.length);
    // After the one-per-class picks, 26 of 30 characters come from the union
    // of 79; rare classes gain from their guaranteed pick. Each count stays
    // within 15 % of what that model predicts.
    for (const [name, set] of Object.entries(CHARACTER_CLASSES)) {
      const expected = samples * (1 / set.length + 26 / ALL.length);
      for (const c of set) {
        const seen = counts.get(c)!;
        expect(Math.abs(seen - expected) / expected, `${name} ${c}`).toBeLessThan(0.15);
      }
    }
  });

  it('spreads each class over every position (the shuffle)', () => {
    const digitAt = new Array(8).fill(0);
    for (let i = 0; i < 8000; i++) {
      const password = generatePassword({ length: 8 });
      [...password].forEach((c, at) => (digitAt[at] += CHARACTER_CLASSES.digits.includes(c) ? 1 : 0));
    }
    const mean = digitAt.reduce((a, b) => a + b) / 8;
    for (const n of digitAt) expect(Math.abs(n - mean) / mean).toBeLessThan(0.15);
  });
});

describe('uniform draws', () => {
  const scripted = (values: number[]) => () => values.shift()!;
  it.each([
    // n = 10: the largest multiple of 10 not above 4294967295 is 4294967290.
    [10, [4294967290, 4294967295, 4294967289], 9],
    [10, [4294967290, 25], 5],
    [79, [4294967295, 4294967294, 79], 0],
    [1, [4294967295, 7], 0],
  ])('n = %i, draws %j → %i', (n, draws, value) => {
    expect(uniformBelow(n, scripted([...draws]))).toBe(value);
  });
});
