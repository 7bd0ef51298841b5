// A scriptable stand-in for the native shell's `window.__ORLINDE__`, installed
// into the page before any of its scripts run. Tests drive it through
// `window.__ORLINDE_TEST__` (see FakeBridgeControl) with page.evaluate.

export type FakeResult = { value: unknown } | { error: string };

export interface FakeBridgeOptions {
  /** Fixed answers per command; commands without one fail as unknown. */
  results?: Record<string, FakeResult>;
  /** Answers given one per call before falling back to `results`. */
  queues?: Record<string, FakeResult[]>;
  /** Local-storage values set before the page starts. */
  storage?: Record<string, string>;
  /** Install no bridge at all: the page runs as in a plain browser. */
  browser?: boolean;
}

export interface FakeBridgeControl {
  calls: Array<{ command: string; args: unknown }>;
  results: Record<string, FakeResult>;
  queues: Record<string, FakeResult[]>;
  /** Commands answered by a function of the page (stateful stand-ins), before queues and results. */
  handlers: Record<string, (args: unknown) => unknown>;
  listeners: Record<string, number>;
  storageWrites: Array<{ key: string; value: string }>;
  emit(event: string, payload: unknown): number;
  callsOf(command: string): unknown[];
}

export const DEFAULT_RESULTS: Record<string, FakeResult> = {
  native_get_runtime_context: {
    value: { homeDirectory: '/home/tester', platform: 'linux', hostname: 'testbox', userName: 'tester', shellMode: 'local' },
  },
  native_take_pending_open_path: { value: null },
  native_get_main_window_insets: { value: { left: 0, top: 0 } },
  // No configuration files yet: the local account store reads as empty.
  native_read_config_file: { value: null },
};

/** Runs in the page: keep it free of outside references. */
export function installFakeBridge(options: FakeBridgeOptions): void {
  const writes: Array<{ key: string; value: string }> = [];
  const setItem = Storage.prototype.setItem;
  Storage.prototype.setItem = function (key: string, value: string) {
    writes.push({ key, value: String(value) });
    return setItem.call(this, key, value);
  };
  // A sandboxed frame without its own origin has no storage to seed.
  const hasStorage = (() => { try { return Boolean(window.sessionStorage); } catch { return false; } })();
  if (hasStorage && location.href !== 'about:blank' && !sessionStorage.getItem('__fake_bridge_seeded')) {
    // Seed only on the first load, so that a reload shows what the page saved.
    sessionStorage.setItem('__fake_bridge_seeded', '1');
    for (const [k, v] of Object.entries(options.storage ?? {})) localStorage.setItem(k, v);
    writes.length = 0;
  }
  const handlers = new Map<string, Map<number, (e: { event: string; payload: unknown }) => void>>();
  let nextId = 1;
  const control = {
    calls: [] as Array<{ command: string; args: unknown }>,
    results: { ...(options.results ?? {}) },
    queues: JSON.parse(JSON.stringify(options.queues ?? {})) as Record<string, FakeResult[]>,
    handlers: {} as Record<string, (args: unknown) => unknown>,
    listeners: {} as Record<string, number>,
    storageWrites: writes,
    emit(event: string, payload: unknown): number {
      const set = handlers.get(event);
      if (!set) return 0;
      for (const h of [...set.values()]) h({ event, payload });
      return set.size;
    },
    callsOf(command: string): unknown[] {
      return control.calls.filter((c) => c.command === command).map((c) => c.args);
    },
  };
  Object.defineProperty(window, '__ORLINDE_TEST__', { value: control });
  if (options.browser) return;
  const answer = (r: FakeResult) => ('error' in r ? Promise.reject(r.error) : Promise.resolve(r.value));
  const bridge = {
    invoke(command: string, args?: object): Promise<unknown> {
      control.calls.push({ command, args: args === undefined ? undefined : JSON.parse(JSON.stringify(args)) });
      const handler = control.handlers[command];
      if (handler) return Promise.resolve(args).then(handler);
      const queued = control.queues[command]?.shift();
      if (queued) return answer(queued);
      const fixed = control.results[command];
      // The real shell's answer for commands it does not have (yet).
      return fixed ? answer(fixed) : Promise.reject(`Command ${command} not found`);
    },
    async listen(event: string, handler: (e: { event: string; payload: unknown }) => void) {
      const id = nextId++;
      if (!handlers.has(event)) handlers.set(event, new Map());
      handlers.get(event)!.set(id, handler);
      control.listeners[event] = handlers.get(event)!.size;
      return () => {
        handlers.get(event)?.delete(id);
        control.listeners[event] = handlers.get(event)?.size ?? 0;
      };
    },
    convertFileSrc(path: string): string {
      return `orlinde-file://localhost/${encodeURIComponent(path)}`;
    },
  };
  Object.defineProperty(window, '__ORLINDE__', { value: Object.freeze(bridge) });
}

declare global {
  interface Window {
    __ORLINDE_TEST__: FakeBridgeControl;
  }
}
