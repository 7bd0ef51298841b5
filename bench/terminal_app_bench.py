#!/usr/bin/python3
"""The Terminal app under a flood: a shell prints 16 MiB into the Terminal app
in the real program, while keystrokes go to a second, idle shell session that
the page polls the way the app does (one drain at a time, every 60 ms); the
same keystrokes without the flood, in the same run, are the baseline. The main
page's frames are timed throughout, and the app's own keystroke-to-screen echo
is timed while it is idle.

usage: /usr/bin/python3 bench/terminal_app_bench.py [--keys N]
"""
import argparse
import sys
import time

from benchlib import Desktop, launch, median, page, report, table



def flood_command(size):
    # Octal 170 is "x"; the marker exists only once the shell has worked out 6*7.
    return f"head -c {size} /dev/zero | tr '\\0' '\\170'; echo END$((6*7))\r"

OPEN_TERMINAL = """
document.querySelector('[data-testid=launcher-toggle]').click();
while (!document.querySelector('[data-testid=launch-terminal]')) await new Promise((r) => setTimeout(r, 50));
document.querySelector('[data-testid=launch-terminal]').click();
const deadline = performance.now() + 60000;
for (;;) {
  const rows = document.querySelector('.ow-window[data-app-id=terminal] .xterm-rows');
  // The prompt ("$ ", or "# " as root: the bench's launcher does not pass PS1 on).
  if (rows && rows.textContent.trim() !== '') return true;
  if (performance.now() > deadline) throw new Error('no prompt in the Terminal app');
  await new Promise((r) => setTimeout(r, 50));
}"""

# Typing into the app the way the emulator receives text input.
APP_HELPERS = """
const win = document.querySelector('.ow-window[data-app-id=terminal]');
const area = win.querySelector('.xterm-helper-textarea');
const rows = win.querySelector('.xterm-rows');
const type = (text) => area.dispatchEvent(new InputEvent('input', { data: text, inputType: 'insertText' }));
const cursorLine = () => { const c = rows.querySelector('.xterm-cursor'); return c ? c.parentElement.textContent.replace(/\\s+$/, '') : null; };
const until = (check, ms = 60000) => new Promise((resolve, reject) => {
  if (check()) return resolve(performance.now());
  const timer = setTimeout(() => { observer.disconnect(); reject(new Error('timed out')); }, ms);
  const observer = new MutationObserver(() => { if (check()) { clearTimeout(timer); observer.disconnect(); resolve(performance.now()); } });
  observer.observe(rows, { subtree: true, childList: true, characterData: true });
});
"""

# Keystroke to the echo on screen in the Terminal app (cat echoes through the tty).
APP_ECHO = APP_HELPERS + """
const n = arguments[0];
type('cat > /dev/null\\r');
await new Promise((r) => setTimeout(r, 500));
const samples = [];
let line = '';
for (let i = 0; i < n; i++) {
  if (line.length === 30) { type('\\r'); line = ''; await until(() => cursorLine() === ''); }
  const ch = String.fromCharCode(97 + (i % 26));
  line += ch;
  const start = performance.now();
  type(ch);
  samples.push((await until(() => cursorLine() === line)) - start);
  await new Promise((r) => setTimeout(r, 20 + Math.random() * 60));
}
// End cat: Ctrl-D ends input only at the start of a line.
type('\\r\\x04');
await new Promise((r) => setTimeout(r, 500));
return samples;"""

# A second shell polled like the app; keystroke to echo in its output.
IDLE_SESSION = """
const invoke = window.__ORLINDE__.invoke;
const { sessionId } = await invoke('native_terminal_start', { cwd: arguments[0], cols: 80, rows: 24 });
await invoke('native_terminal_write', { sessionId, data: 'cat > /dev/null\\n' });
await new Promise((r) => setTimeout(r, 500));
await invoke('native_terminal_drain', { sessionId });
window.__idle = { sessionId, invoke };"""

IDLE_ECHO = """
const { sessionId, invoke } = window.__idle;
const n = arguments[0];
const samples = [];
for (let i = 0; i < n; i++) {
  const ch = String.fromCharCode(97 + (i % 26));
  const start = performance.now();
  await invoke('native_terminal_write', { sessionId, data: ch });
  for (;;) {
    const began = performance.now();
    const { output } = await invoke('native_terminal_drain', { sessionId });
    if (output.includes(ch)) break;
    await new Promise((r) => setTimeout(r, Math.max(0, 60 - (performance.now() - began))));
  }
  samples.push(performance.now() - start);
  await new Promise((r) => setTimeout(r, 20 + Math.random() * 60));
}
return samples;"""

FRAMES_START = """
window.__frames = [];
let last = performance.now();
const tick = (now) => { window.__frames.push(now - last); last = now; if (window.__framesOn) requestAnimationFrame(tick); };
window.__framesOn = true;
requestAnimationFrame(tick);"""

FRAMES_STOP = """
window.__framesOn = false;
await new Promise((r) => setTimeout(r, 50));
return window.__frames;"""

FLOOD_START = APP_HELPERS + """
window.__flood = { start: performance.now(), rows };
type(arguments[0]);"""

# The end marker on screen, looked for once a frame.
FLOOD_WAIT = """
const { start, rows } = window.__flood;
while (!rows.textContent.includes('END42')) {
  if (performance.now() - start > 600000) throw new Error('no end marker after 10 minutes');
  await new Promise((r) => requestAnimationFrame(r));
}
return performance.now() - start;"""


# The same flood in a session the page drains at the app's cadence without an
# emulator: what the channel alone costs the page's frames.
CHANNEL_FLOOD = """
const invoke = window.__ORLINDE__.invoke;
const { sessionId } = await invoke('native_terminal_start', { cwd: arguments[0], cols: 120, rows: 30 });
await new Promise((r) => setTimeout(r, 800));
await invoke('native_terminal_drain', { sessionId });
await invoke('native_terminal_write', { sessionId, data: arguments[1].replace(/\\r$/, '\\n') });
const start = performance.now();
const drains = [];
let tail = '';
for (;;) {
  const began = performance.now();
  const { output } = await invoke('native_terminal_drain', { sessionId });
  drains.push([performance.now() - began, output.length]);
  tail = (tail + output).slice(-16);
  if (tail.includes('END42')) break;
  if (performance.now() - start > 600000) throw new Error('no end marker after 10 minutes');
  await new Promise((r) => setTimeout(r, Math.max(0, 60 - (performance.now() - began))));
}
await invoke('native_terminal_stop', { sessionId });
return { ms: performance.now() - start, drains };"""


def pct(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(round(p / 100 * (len(s) - 1))))]


def frame_stats(frames):
    return [len(frames), round(median(frames), 1), round(pct(frames, 95), 1), round(max(frames), 1),
            sum(1 for f in frames if f > 100)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--keys", type=int, default=60, help="keystrokes per measurement (default 60)")
    parser.add_argument("--mib", type=int, default=16, help="MiB the shell prints (default 16)")
    args = parser.parse_args()
    keys, mib = args.keys, args.mib

    def stage(text):
        print(f"{time.strftime('%H:%M:%S')} {text}", file=sys.stderr, flush=True)

    desktop = Desktop()
    try:
        shell, _ = launch(desktop, env={"SHELL": "/bin/sh", "PS1": "$ "})
        try:
            page(shell, OPEN_TERMINAL)
            stage("terminal open")
            app_echo = page(shell, APP_ECHO, keys)
            stage("echo in the app measured")
            page(shell, IDLE_SESSION, str(shell.home))
            page(shell, FRAMES_START)
            quiet = page(shell, IDLE_ECHO, keys)
            quiet_frames = page(shell, FRAMES_STOP)
            stage("idle session measured")
            page(shell, FRAMES_START)
            page(shell, FLOOD_START, flood_command(mib * 1024 * 1024))
            time.sleep(0.2)
            flooded = page(shell, IDLE_ECHO, keys)
            stage("idle session measured during the flood")
            flood_ms = page(shell, FLOOD_WAIT)
            flood_frames = page(shell, FRAMES_STOP)
            stage("flood over")
            page(shell, FRAMES_START)
            channel = page(shell, CHANNEL_FLOOD, str(shell.home), flood_command(mib * 1024 * 1024))
            channel_frames = page(shell, FRAMES_STOP)
            stage("channel flood over")
        finally:
            shell.close()
    finally:
        desktop.close()

    def row(name, samples):
        return [name, len(samples), round(median(samples), 1), round(pct(samples, 95), 1), round(max(samples), 1)]

    report("terminal_app_bench", f"/usr/bin/python3 bench/terminal_app_bench.py --keys {keys} --mib {mib}", [
        ("Keystroke to echo, ms", table(["where", "keys", "p50", "p95", "max"], [
            row("Terminal app, idle: key to the echo on screen", app_echo),
            row("second shell polled like the app, nothing else running", quiet),
            row("second shell polled like the app, while the Terminal app floods", flooded),
        ])),
        (f"Main page frames, ms ({mib} MiB flood: {round(flood_ms)} ms until its end marker was on screen)",
         table(["while", "frames", "p50", "p95", "longest", "over 100 ms"], [
             ["nothing floods", *frame_stats(quiet_frames)],
             ["the Terminal app floods", *frame_stats(flood_frames)],
             ["a session without emulator floods, drained at the app's cadence", *frame_stats(channel_frames)],
         ])),
        ("Drains of the session without emulator, ms per drain (the channel alone)",
         table(["drains", "p50", "p95", "longest", "largest reply (KiB)"], [[
             len(channel["drains"]), round(median([d[0] for d in channel["drains"]]), 1),
             round(pct([d[0] for d in channel["drains"]], 95), 1), round(max(d[0] for d in channel["drains"]), 1),
             round(max(d[1] for d in channel["drains"]) / 1024)]])),
    ], {"app_echo": app_echo, "quiet": quiet, "flooded": flooded, "flood_ms": flood_ms,
        "quiet_frames": quiet_frames, "flood_frames": flood_frames, "channel": channel,
        "channel_frames": channel_frames})


if __name__ == "__main__":
    main()
