// Strong passwords: uniform draws from the page's random source, one
// character from each chosen class, the rest from their union, shuffled.

export const CHARACTER_CLASSES = {
  lower: 'abcdefghijkmnpqrstuvwxyz',
  upper: 'ABCDEFGHJKLMNPQRSTUVWXYZ',
  digits: '23456789',
  symbols: '!@#$%^&*()-_=+[]{};:,.?',
} as const;

export type CharacterClass = keyof typeof CHARACTER_CLASSES;

export interface GeneratorOptions {
  length?: number;
  lower?: boolean;
  upper?: boolean;
  digits?: boolean;
  symbols?: boolean;
}

export const MIN_LENGTH = 8;
export const MAX_LENGTH = 128;
export const DEFAULT_LENGTH = 20;

/** The next random 32-bit value. */
export type RandomWord = () => number;

const pool = new Uint32Array(64);
let poolAt = pool.length;

/** The page's random source, fetched 64 values at a time; each value is used once. */
const webRandom: RandomWord = () => {
  if (poolAt === pool.length) {
    crypto.getRandomValues(pool);
    poolAt = 0;
  }
  const value = pool[poolAt]!;
  pool[poolAt++] = 0;
  return value;
};

/** Uniform in 0..n-1: values at or above the largest multiple of n are drawn again. */
export function uniformBelow(n: number, random: RandomWord = webRandom): number {
  const limit = 4294967295 - (4294967295 % n);
  for (;;) {
    const value = random();
    if (value < limit) return value % n;
  }
}

export function clampLength(length: number | undefined): number {
  if (length === undefined || !Number.isFinite(length)) return DEFAULT_LENGTH;
  return Math.min(MAX_LENGTH, Math.max(MIN_LENGTH, Math.floor(length)));
}

export function generatePassword(options: GeneratorOptions = {}, random: RandomWord = webRandom): string {
  const length = clampLength(options.length);
  let classes = (Object.keys(CHARACTER_CLASSES) as CharacterClass[]).filter((c) => options[c] !== false).map((c) => CHARACTER_CLASSES[c]);
  if (classes.length === 0) classes = [CHARACTER_CLASSES.lower];
  const union = classes.join('');
  const chars = classes.map((set) => set[uniformBelow(set.length, random)]!);
  while (chars.length < length) chars.push(union[uniformBelow(union.length, random)]!);
  for (let i = chars.length - 1; i > 0; i--) {
    const j = uniformBelow(i + 1, random);
    [chars[i], chars[j]] = [chars[j]!, chars[i]!];
  }
  return chars.join('');
}
