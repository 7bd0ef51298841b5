#!/usr/bin/python3
"""Terminal throughput: a shell in a terminal session prints 64 MiB while the
page drains it as fast as it can, beside `cat` of 64 MiB into a pty read by a
plain C program (bench/pty_floor.c) in the same run.

usage: /usr/bin/python3 bench/terminal_bench.py [--runs N]
"""
import argparse
import subprocess

from benchlib import OUT, Desktop, build_floors, launch, median, page, report, table

SIZE = 64 * 1024 * 1024
# Octal 170 is "x": the command's own echo then holds no "x", and the marker
# appears only once the shell has worked out 6*7.
COMMAND = f"head -c {SIZE} /dev/zero | tr '\\0' '\\170'; echo END$((6*7))\n"

DRAIN = """
const invoke = window.__ORLINDE__.invoke;
const { sessionId } = await invoke('native_terminal_start', { cwd: arguments[0], cols: 120, rows: 30 });
const drain = async () => (await invoke('native_terminal_drain', { sessionId })).output;
const settle = performance.now() + 1000;  // the shell's prompt
while (performance.now() < settle) { await drain(); await new Promise((r) => setTimeout(r, 50)); }
await invoke('native_terminal_write', { sessionId, data: arguments[1] });
const start = performance.now();
let bytes = 0, xs = 0, drains = 0, empty = 0, tail = '';
for (;;) {
  const output = await drain();
  drains++;
  if (performance.now() - start > 600000) throw new Error('no end marker after 10 minutes');
  if (!output) { empty++; continue; }
  bytes += output.length;
  for (let i = 0; i < output.length; i++) if (output.charCodeAt(i) === 120) xs++;
  tail = (tail + output).slice(-16);
  if (tail.includes('END42')) break;
}
const ms = performance.now() - start;
await invoke('native_terminal_stop', { sessionId });
return { bytes, xs, drains, empty, ms };"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3, help="runs of each (default 3)")
    runs = parser.parse_args().runs
    build_floors()
    desktop = Desktop()
    try:
        data = desktop.tmp / "x64"
        data.write_bytes(b"x" * SIZE)
        floors = []
        for _ in range(runs):
            r = subprocess.run([str(OUT / "pty_floor"), str(data)], capture_output=True, text=True, check=True)
            nbytes, seconds = r.stdout.split()
            floors.append({"bytes": int(nbytes), "ms": float(seconds) * 1000})
        shell, _ = launch(desktop, env={"SHELL": "/bin/sh"})
        try:
            program = [page(shell, DRAIN, str(shell.home), COMMAND) for _ in range(runs)]
        finally:
            shell.close()
    finally:
        desktop.close()

    mib = 1024 * 1024
    rows = [["program: terminal session (head piped to tr), page drains", median([p["ms"] for p in program]),
             median([p["xs"] / p["ms"] * 1000 / mib for p in program]), median([p["xs"] for p in program]) / mib,
             median([SIZE - p["xs"] for p in program]) / mib, median([p["drains"] for p in program])],
            ["floor: cat into a pty, C read loop", median([f["ms"] for f in floors]),
             median([f["bytes"] / f["ms"] * 1000 / mib for f in floors]), median([f["bytes"] for f in floors]) / mib,
             0.0, ""]]
    report("terminal_bench", f"/usr/bin/python3 bench/terminal_bench.py --runs {runs}", [
        (f"64 MiB through a terminal, median of {runs} runs",
         table(["road", "ms", "MiB/s delivered", "MiB delivered", "MiB lost", "drain calls"], rows)),
    ], {"program": program, "floor": floors})


if __name__ == "__main__":
    main()
