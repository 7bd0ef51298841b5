import { afterEach, describe, expect, it, vi } from 'vitest';
import { readBool, readJson, readString, removeKey, STORAGE_KEYS, writeJson, writeString } from './storage';
import { MemoryStorage } from './testing/memoryStorage';

afterEach(() => vi.unstubAllGlobals());

describe('guarded storage', () => {
  it('every key is unique and carries a known prefix', () => {
    const keys = Object.values(STORAGE_KEYS);
    expect(new Set(keys).size).toBe(keys.length);
    for (const key of keys) expect(key).toMatch(/^orlinde-(workspace|calendar|contacts|tasks|fm)-/);
  });

  it.each([
    ['no storage at all', () => vi.stubGlobal('localStorage', undefined)],
    ['a storage whose access throws', () => Object.defineProperty(globalThis, 'localStorage', { configurable: true, get() { throw new Error('denied'); } })],
    ['a storage whose calls throw', () => vi.stubGlobal('localStorage', { getItem() { throw new Error('x'); }, setItem() { throw new Error('x'); }, removeItem() { throw new Error('x'); } })],
  ])('with %s, reads give defaults and writes are dropped', (_name, install) => {
    install();
    try {
      expect(readString('k')).toBeNull();
      expect(readBool('k', true)).toBe(true);
      expect(readJson('k', { a: 1 })).toEqual({ a: 1 });
      expect(writeString('k', 'v')).toBe(false);
      expect(writeJson('k', [1])).toBe(false);
      expect(() => removeKey('k')).not.toThrow();
    } finally {
      delete (globalThis as { localStorage?: unknown }).localStorage;
    }
  });

  it('falls back on values that are unparsable or of the wrong shape', () => {
    const storage = new MemoryStorage();
    vi.stubGlobal('localStorage', storage);
    storage.setItem('bool', 'yes');
    storage.setItem('json', '{oops');
    storage.setItem('list', '{"a":1}');
    expect(readBool('bool', false)).toBe(false);
    expect(readJson('json', 7)).toBe(7);
    expect(readJson<unknown[]>('list', [], Array.isArray)).toEqual([]);
    expect(writeJson('cyclic', (() => { const o: Record<string, unknown> = {}; o.o = o; return o; })())).toBe(false);
  });

  it('an older version of a key is not read as the new one', () => {
    const storage = new MemoryStorage();
    vi.stubGlobal('localStorage', storage);
    storage.setItem('orlinde-workspace-desktop-icons-v1', '[{"id":"x"}]');
    expect(readJson(STORAGE_KEYS.desktopIcons, [])).toEqual([]);
  });
});
