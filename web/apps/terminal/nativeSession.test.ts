import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openNativeSession, type Invoke, type SessionView } from './nativeSession';

interface Call {
  command: string;
  args: Record<string, unknown>;
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

/** A shell whose every answer the test gives by hand, in any order. */
function scriptedShell() {
  const calls: Call[] = [];
  const invoke = ((command: string, args: object) =>
    new Promise((resolve, reject) => {
      calls.push({ command, args: args as Record<string, unknown>, resolve, reject });
    })) as Invoke;
  const pending = (command: string) => calls.filter((c) => c.command === command);
  return { invoke, calls, pending, last: (command: string) => pending(command).at(-1)! };
}

function recordingView(size = { cols: 90, rows: 20 }) {
  const written: string[] = [];
  const errors: Array<string | null> = [];
  let parse: Array<() => void> = [];
  const view: SessionView = {
    output(text, done) {
      written.push(text);
      parse.push(done);
    },
    error: (m) => errors.push(m),
    size: () => size,
  };
  return {
    view,
    written,
    errors,
    /** The emulator finishes taking in what it was given. */
    parsed() {
      const waiting = parse;
      parse = [];
      for (const done of waiting) done();
    },
  };
}

const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('starting and stopping', () => {
  it('starts in the user folder at 120 × 32, then sends the fitted size', async () => {
    const shell = scriptedShell();
    openNativeSession(shell.invoke, recordingView().view);
    expect(shell.calls.map((c) => [c.command, c.args])).toEqual([['native_terminal_start', { cwd: '/home/user', cols: 120, rows: 32 }]]);
    shell.last('native_terminal_start').resolve({ sessionId: 'term-1', shell: '/bin/sh' });
    await flush();
    expect(shell.last('native_terminal_resize').args).toEqual({ sessionId: 'term-1', cols: 90, rows: 20 });
  });

  it('stops a session whose window closed while it was starting, and never polls it', async () => {
    const shell = scriptedShell();
    const session = openNativeSession(shell.invoke, recordingView().view);
    session.input('ls\r');
    session.close();
    shell.last('native_terminal_start').resolve({ sessionId: 'term-late', shell: '/bin/sh' });
    await vi.advanceTimersByTimeAsync(1000);
    expect(shell.calls.map((c) => c.command)).toEqual(['native_terminal_start', 'native_terminal_stop']);
    expect(shell.last('native_terminal_stop').args).toEqual({ sessionId: 'term-late' });
  });

  it('stops a running session on close and polls no more, even with a drain on its way', async () => {
    const shell = scriptedShell();
    const r = recordingView();
    const session = openNativeSession(shell.invoke, r.view);
    shell.last('native_terminal_start').resolve({ sessionId: 'term-2', shell: '/bin/sh' });
    await flush();
    expect(shell.pending('native_terminal_drain')).toHaveLength(1);
    session.close();
    shell.last('native_terminal_drain').resolve({ output: 'late output' });
    await vi.advanceTimersByTimeAsync(1000);
    expect(shell.pending('native_terminal_drain')).toHaveLength(1);
    expect(shell.last('native_terminal_stop').args).toEqual({ sessionId: 'term-2' });
    expect(r.written).toEqual([]);
  });

  it('shows why the shell could not start', async () => {
    const shell = scriptedShell();
    const r = recordingView();
    openNativeSession(shell.invoke, r.view);
    shell.last('native_terminal_start').reject('Failed to open PTY: no devices');
    await vi.advanceTimersByTimeAsync(500);
    expect(r.errors).toEqual(['Native terminal unavailable: Failed to open PTY: no devices']);
    expect(shell.calls.map((c) => c.command)).toEqual(['native_terminal_start']);
  });
});

describe('output', () => {
  async function running() {
    const shell = scriptedShell();
    const r = recordingView();
    const session = openNativeSession(shell.invoke, r.view);
    shell.last('native_terminal_start').resolve({ sessionId: 't', shell: '/bin/sh' });
    await flush();
    return { shell, r, session };
  }

  it('keeps one drain in flight and writes output in the order the shell produced it', async () => {
    const { shell, r } = await running();
    await vi.advanceTimersByTimeAsync(500);
    // However long the first drain takes, no second one starts meanwhile.
    expect(shell.pending('native_terminal_drain')).toHaveLength(1);
    shell.pending('native_terminal_drain')[0]!.resolve({ output: 'first ' });
    await flush();
    // Nor while the emulator is still taking the output in.
    await vi.advanceTimersByTimeAsync(500);
    expect(shell.pending('native_terminal_drain')).toHaveLength(1);
    r.parsed();
    await vi.advanceTimersByTimeAsync(0);
    expect(shell.pending('native_terminal_drain')).toHaveLength(2);
    shell.pending('native_terminal_drain')[1]!.resolve({ output: 'second' });
    await flush();
    expect(r.written).toEqual(['first ', 'second']);
  });

  it('polls every 60 ms and writes nothing for empty output', async () => {
    const { shell, r } = await running();
    for (let i = 0; i < 3; i++) {
      shell.last('native_terminal_drain').resolve({ output: '' });
      await vi.advanceTimersByTimeAsync(59);
      expect(shell.pending('native_terminal_drain')).toHaveLength(i + 1);
      await vi.advanceTimersByTimeAsync(1);
      expect(shell.pending('native_terminal_drain')).toHaveLength(i + 2);
    }
    expect(r.written).toEqual([]);
  });

  it('shows a failed read and goes on polling; the banner goes with the next good read', async () => {
    const { shell, r } = await running();
    shell.last('native_terminal_drain').reject('Terminal output lock poisoned');
    await vi.advanceTimersByTimeAsync(60);
    expect(r.errors).toEqual(['Native terminal read failed: Terminal output lock poisoned']);
    shell.last('native_terminal_drain').resolve({ output: 'ok' });
    await flush();
    expect(r.errors).toEqual(['Native terminal read failed: Terminal output lock poisoned', null]);
    expect(r.written).toEqual(['ok']);
  });
});

describe('input and size', () => {
  it('sends input unchanged and in order: what is typed during a write follows it as one write', async () => {
    const shell = scriptedShell();
    const r = recordingView();
    const session = openNativeSession(shell.invoke, r.view);
    session.input('e');
    shell.last('native_terminal_start').resolve({ sessionId: 't', shell: '/bin/sh' });
    await flush();
    session.input('c');
    session.input('ho \u00e9\r');
    expect(shell.pending('native_terminal_write').map((c) => c.args.data)).toEqual(['e']);
    shell.last('native_terminal_write').resolve(null);
    await flush();
    expect(shell.pending('native_terminal_write').map((c) => c.args.data)).toEqual(['e', 'cho \u00e9\r']);
    shell.last('native_terminal_write').reject('Failed to write terminal input: broken pipe');
    await flush();
    expect(r.errors).toEqual(['Native terminal write failed: Failed to write terminal input: broken pipe']);
  });

  it('sends a new size only when it changed, and ignores a failed resize', async () => {
    const shell = scriptedShell();
    const size = { cols: 80, rows: 24 };
    const r = recordingView(size);
    const session = openNativeSession(shell.invoke, r.view);
    shell.last('native_terminal_start').resolve({ sessionId: 't', shell: '/bin/sh' });
    await flush();
    shell.last('native_terminal_resize').reject('Failed to resize terminal: bad');
    await flush();
    session.resized();
    expect(shell.pending('native_terminal_resize')).toHaveLength(2);
    shell.last('native_terminal_resize').resolve(null);
    await flush();
    session.resized();
    expect(shell.pending('native_terminal_resize')).toHaveLength(2);
    size.cols = 100;
    session.resized();
    expect(shell.last('native_terminal_resize').args).toEqual({ sessionId: 't', cols: 100, rows: 24 });
    expect(r.errors).toEqual([]);
  });
});
