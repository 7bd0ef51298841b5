// One shell session of the native side behind a Terminal window: starting it,
// sending input, polling its output and stopping it, with no emulator or React
// in sight so that the ordering rules can be tested on their own.

import type { TerminalInvoke } from '../../shell/services/terminal';

export type Invoke = TerminalInvoke;

export interface SessionView {
  /** Output for the emulator, in the order the shell produced it; `done` once it is taken in. */
  output(text: string, done: () => void): void;
  /** The banner above the terminal, or null to take it away. */
  error(message: string | null): void;
  /** The emulator's size after fitting. */
  size(): { cols: number; rows: number };
  /** The shell runs under this session id. */
  started?(sessionId: string): void;
}

export interface Timers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface NativeSession {
  /** Input from the emulator (keys, pastes), sent unchanged and in order. */
  input(data: string): void;
  /** The emulator was fitted anew; sends the size when it changed. */
  resized(): void;
  /** The window closes: no more polling, and the shell is stopped (once it has started). */
  close(): void;
  /** The session's id once started. */
  id(): string | null;
}

export const START_ARGS = { cwd: '/home/user', cols: 120, rows: 32 } as const;
export const DRAIN_INTERVAL_MS = 60;

const defaultTimers: Timers = {
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

function message(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : String(error);
}

export function openNativeSession(invoke: Invoke, view: SessionView, timers: Timers = defaultTimers): NativeSession {
  let sessionId: string | null = null;
  let closed = false;
  let pollTimer: unknown = null;
  let sentSize: { cols: number; rows: number } | null = null;
  // Input typed while a write is on its way waits here and leaves as one
  // write afterwards: two writes in flight could reach the shell swapped.
  let pendingInput = '';
  let writing = false;
  let readError = false;
  let writeError = false;

  const schedulePoll = (delay: number) => {
    if (closed) return;
    pollTimer = timers.setTimeout(() => void poll(), delay);
  };

  // One drain at a time: a drain starts only after the previous one's output
  // is in the emulator, so output keeps the shell's order and a fast shell
  // cannot queue up more than the emulator takes in.
  const poll = async () => {
    pollTimer = null;
    if (closed || sessionId === null) return;
    const started = Date.now();
    let output = '';
    try {
      ({ output } = await invoke('native_terminal_drain', { sessionId }));
      if (readError) {
        readError = false;
        view.error(null);
      }
    } catch (error) {
      if (closed) return;
      readError = true;
      view.error(`Native terminal read failed: ${message(error)}`);
    }
    if (closed) return;
    const next = () => schedulePoll(Math.max(0, DRAIN_INTERVAL_MS - (Date.now() - started)));
    if (typeof output === 'string' && output !== '') view.output(output, next);
    else next();
  };

  const flushInput = async () => {
    if (writing || closed || sessionId === null || pendingInput === '') return;
    const data = pendingInput;
    pendingInput = '';
    writing = true;
    try {
      await invoke('native_terminal_write', { sessionId, data });
      if (writeError) {
        writeError = false;
        view.error(null);
      }
    } catch (error) {
      if (!closed) {
        writeError = true;
        view.error(`Native terminal write failed: ${message(error)}`);
      }
    } finally {
      writing = false;
    }
    void flushInput();
  };

  const sendSize = () => {
    if (closed || sessionId === null) return;
    const size = view.size();
    if (sentSize && sentSize.cols === size.cols && sentSize.rows === size.rows) return;
    sentSize = { cols: size.cols, rows: size.rows };
    invoke('native_terminal_resize', { sessionId, cols: size.cols, rows: size.rows }).catch(() => {
      // The shell keeps its old size; the next resize tries again.
      sentSize = null;
    });
  };

  invoke('native_terminal_start', { ...START_ARGS }).then(
    (info) => {
      if (closed) {
        // The window went while the shell was starting: leave nothing behind.
        invoke('native_terminal_stop', { sessionId: info.sessionId }).catch(() => {});
        return;
      }
      sessionId = info.sessionId;
      view.started?.(sessionId);
      sendSize();
      void flushInput();
      schedulePoll(0);
    },
    (error) => {
      if (!closed) view.error(`Native terminal unavailable: ${message(error)}`);
    },
  );

  return {
    input(data) {
      if (closed) return;
      pendingInput += data;
      void flushInput();
    },
    resized: sendSize,
    close() {
      if (closed) return;
      closed = true;
      if (pollTimer !== null) timers.clearTimeout(pollTimer);
      pollTimer = null;
      if (sessionId !== null) invoke('native_terminal_stop', { sessionId }).catch(() => {});
    },
    id: () => sessionId,
  };
}
