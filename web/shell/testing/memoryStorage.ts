// Test helpers: an in-memory local storage and a window that dispatches events,
// installed as globals for code under test in node.
import { vi } from 'vitest';

export class MemoryStorage implements Storage {
  private data = new Map<string, string>();
  writes: Array<[string, string]> = [];
  failWrites = false;
  get length(): number {
    return this.data.size;
  }
  clear(): void {
    this.data.clear();
  }
  getItem(key: string): string | null {
    return this.data.get(key) ?? null;
  }
  key(index: number): string | null {
    return [...this.data.keys()][index] ?? null;
  }
  removeItem(key: string): void {
    this.data.delete(key);
  }
  setItem(key: string, value: string): void {
    if (this.failWrites) throw new DOMException('quota exceeded', 'QuotaExceededError');
    this.writes.push([key, value]);
    this.data.set(key, String(value));
  }
}

export interface FakePage {
  storage: MemoryStorage;
  events: Array<{ type: string; detail: unknown }>;
  window: Window;
}

/** Installs `window` and `localStorage` globals; undo with vi.unstubAllGlobals(). */
export function installFakePage(extra: Record<string, unknown> = {}): FakePage {
  const storage = new MemoryStorage();
  const target = new EventTarget();
  const events: FakePage['events'] = [];
  const win = {
    innerWidth: 1280,
    innerHeight: 800,
    localStorage: storage,
    location: { origin: 'http://127.0.0.1:5173', protocol: 'http:' },
    addEventListener: target.addEventListener.bind(target),
    removeEventListener: target.removeEventListener.bind(target),
    dispatchEvent: (e: Event) => {
      events.push({ type: e.type, detail: (e as CustomEvent).detail });
      return target.dispatchEvent(e);
    },
    ...extra,
  } as unknown as Window;
  vi.stubGlobal('window', win);
  vi.stubGlobal('localStorage', storage);
  return { storage, events, window: win };
}
