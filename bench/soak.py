#!/usr/bin/python3
"""Soak: 1,000,000 small commands and 10,000 file writes through the real
program, with its resident memory, open descriptors and threads at the start,
between the two and at the end. A leak of one descriptor or a few hundred
bytes per call shows here as thousands of descriptors or hundreds of MiB.

usage: /usr/bin/python3 bench/soak.py [--invokes N] [--writes N]
"""
import argparse
import os
import time
from pathlib import Path

from benchlib import Desktop, launch, page, program_pid, report, table

# The page keeps this many calls in flight, as a busy desktop might.
IN_FLIGHT = 32
BATCH = 50_000


def sample(pid):
    status = Path(f"/proc/{pid}/status").read_text().splitlines()
    field = lambda name: int(next(x for x in status if x.startswith(name + ":")).split()[1])
    return {"rss_mib": field("VmRSS") / 1024, "fds": len(os.listdir(f"/proc/{pid}/fd")), "threads": field("Threads")}


RUN = """
const [count, inFlight, command, makeArgs] = arguments;
const args = new Function('i', 'return ' + makeArgs);
let next = 0, failed = 0, firstError = null;
const worker = async () => {
  while (next < count) {
    const i = next++;
    try { await window.__ORLINDE__.invoke(command, args(i)); }
    catch (e) { failed++; firstError = firstError || String(e); }
  }
};
const started = performance.now();
await Promise.all(Array.from({length: inFlight}, worker));
return [performance.now() - started, failed, firstError];
"""


def run(shell, count, command, make_args):
    """Runs `count` calls in batches; answers (ms, failures)."""
    total_ms, failures = 0.0, 0
    done = 0
    while done < count:
        n = min(BATCH, count - done)
        ms, failed, first = page(shell, RUN, n, IN_FLIGHT, command, make_args)
        if failed:
            raise RuntimeError(f"{failed} of {n} {command} calls failed, the first with: {first}")
        total_ms += ms
        failures += failed
        done += n
    return total_ms, failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--invokes", type=int, default=1_000_000)
    parser.add_argument("--writes", type=int, default=10_000)
    options = parser.parse_args()
    command = f"/usr/bin/python3 bench/soak.py" + (
        "" if (options.invokes, options.writes) == (1_000_000, 10_000)
        else f" --invokes {options.invokes} --writes {options.writes}")

    desktop = Desktop()
    try:
        shell, _ = launch(desktop)
        try:
            pid = program_pid(shell)
            # Settle: the page's own start-up calls are over.
            time.sleep(2)
            start = sample(pid)
            invoke_ms, _ = run(shell, options.invokes, "native_take_pending_open_path", "({})")
            between = sample(pid)
            write_ms, _ = run(shell, options.writes, "native_write_file",
                              "({path: 'soak/f' + (i % 100) + '.txt', content: 'x'.repeat(1024) + i})")
            end = sample(pid)
        finally:
            shell.close()
    finally:
        desktop.close()

    rows = [[name, s["rss_mib"], s["fds"], s["threads"]]
            for name, s in (("start", start), (f"after {options.invokes:,} invokes", between),
                            (f"after {options.writes:,} writes", end))]
    rates = [["native_take_pending_open_path", options.invokes, invoke_ms / 1000, options.invokes / invoke_ms * 1000],
             ["native_write_file (1 KiB, 100 names)", options.writes, write_ms / 1000, options.writes / write_ms * 1000]]
    report("soak", command, [
        ("The program's resources", table(["when", "RSS MiB", "open descriptors", "threads"], rows)),
        (f"Calls ({IN_FLIGHT} in flight)", table(["command", "calls", "s", "calls/s"], rates)),
    ], {"start": start, "between": between, "end": end, "invoke_ms": invoke_ms, "write_ms": write_ms})


if __name__ == "__main__":
    main()
