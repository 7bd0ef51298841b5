import { FitAddon } from '@xterm/addon-fit';
import { Terminal as Emulator, type ITerminalOptions } from '@xterm/xterm';
import '@xterm/xterm/css/xterm.css';
import { useEffect, useRef, useState } from 'react';
import { terminalInvoke } from '../../shell/services/terminal';
import { openNativeSession } from './nativeSession';

const OPTIONS: ITerminalOptions = {
  convertEol: false,
  cursorBlink: true,
  fontFamily: "'SF Mono', 'Fira Code', 'Cascadia Code', 'Consolas', monospace",
  fontSize: 14,
  theme: {
    background: '#111827',
    foreground: '#34d399',
    cursor: '#34d399',
    black: '#1f2937',
    red: '#f87171',
    green: '#34d399',
    yellow: '#fbbf24',
    blue: '#60a5fa',
    magenta: '#c084fc',
    cyan: '#22d3ee',
    white: '#e5e7eb',
    brightBlack: '#6b7280',
    brightRed: '#fca5a5',
    brightGreen: '#86efac',
    brightYellow: '#fde68a',
    brightBlue: '#93c5fd',
    brightMagenta: '#d8b4fe',
    brightCyan: '#67e8f9',
    brightWhite: '#f9fafb',
  },
};

const RESIZE_DEBOUNCE_MS = 100;

// The emulator yields to the page between the pieces it is given, not within
// one: a drain of up to a mebibyte is handed over in slices, so that taking it
// in never holds a frame for long.
const SLICE = 16 * 1024;

function writeInSlices(emulator: Emulator, text: string, done: () => void): void {
  for (let at = 0; at < text.length; at += SLICE) {
    const last = at + SLICE >= text.length;
    emulator.write(text.slice(at, at + SLICE), last ? done : undefined);
  }
}

export default function NativeTerminal() {
  const hostRef = useRef<HTMLDivElement>(null);
  const [banner, setBanner] = useState<string | null>(null);

  useEffect(() => {
    const host = hostRef.current;
    if (!host) return;
    const emulator = new Emulator(OPTIONS);
    const fit = new FitAddon();
    emulator.loadAddon(fit);
    emulator.open(host);
    // A hidden window has no size to fit to; it is fitted when it shows.
    const fitNow = () => {
      if (host.clientWidth > 0 && host.clientHeight > 0) fit.fit();
    };
    fitNow();

    const session = openNativeSession(terminalInvoke, {
      output: (text, done) => writeInSlices(emulator, text, done),
      error: setBanner,
      size: () => ({ cols: emulator.cols, rows: emulator.rows }),
      started: (id) => {
        host.dataset.sessionId = id;
      },
    });
    const typing = emulator.onData((data) => session.input(data));

    let timer: ReturnType<typeof setTimeout> | undefined;
    const observer = new ResizeObserver(() => {
      clearTimeout(timer);
      timer = setTimeout(() => {
        fitNow();
        session.resized();
      }, RESIZE_DEBOUNCE_MS);
    });
    observer.observe(host);
    emulator.focus();

    return () => {
      observer.disconnect();
      clearTimeout(timer);
      typing.dispose();
      session.close();
      emulator.dispose();
    };
  }, []);

  return (
    <div className="ow-term" data-testid="terminal">
      {banner !== null && (
        <div className="ow-term__banner" role="alert" data-testid="terminal-error">
          {banner}
        </div>
      )}
      <div ref={hostRef} className="ow-term__emulator" data-testid="terminal-emulator" />
    </div>
  );
}
