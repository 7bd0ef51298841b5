#!/usr/bin/python3
"""What one small sequential call costs each process, beside its wall time:
the threads' voluntary context switches (each a sleep and a wake-up, so a
thread hand-off) and the CPU time, per call. A busy machine moves these less
than the wall time, but it moves them: read the roads against each other
within a run. Three roads, alternating run by run: the program's `invoke`,
the floor's script message with reply, and the floor's page calling through
the program's own web extension and user messages (webkit_floor.c with
FLOOR_CHANNEL), which the floor answers without any of the program behind it;
the floor's two roads run one after the other in the same page.

usage: /usr/bin/python3 bench/channel_hops.py [--runs N] [--calls N]
"""
import argparse
import os
from pathlib import Path

from benchlib import (CHANNEL_EXTENSIONS, FLOOR_POST, Desktop, build_floors, floor, invoke_js, launch, median, page,
                      process_tree, program_pid, report, table)

TICK = os.sysconf("SC_CLK_TCK")
ROADS = {"program": "program: invoke",
         "message": "floor: script message with reply",
         "channel": "floor: the program's channel (web extension, user messages)"}


def counters(pid):
    """{process: [voluntary switches, CPU s]} for `pid` ("UI") and its
    descendants (by name), summed over their threads."""
    out = {}
    for p in process_tree(pid):
        try:
            name = "UI" if p == pid else Path(f"/proc/{p}/comm").read_text().strip()
            for task in Path(f"/proc/{p}/task").iterdir():
                status = (task / "status").read_text()
                switches = int(status.split("voluntary_ctxt_switches:")[1].split()[0])
                stat = (task / "stat").read_text().rsplit(")", 1)[1].split()
                entry = out.setdefault(name, [0, 0.0])
                entry[0] += switches
                entry[1] += (int(stat[11]) + int(stat[12])) / TICK
        except (OSError, IndexError, ValueError):
            continue
    return out


def per_call(before, after, calls, ms):
    row = {"ms": ms}
    for name in ("UI", "WebKitWebProcess"):
        key = next((k for k in after if k.startswith(name[:15])), None)
        if key in before:
            row[f"{name} switches"] = (after[key][0] - before[key][0]) / calls
            row[f"{name} CPU µs"] = (after[key][1] - before[key][1]) / calls * 1e6
    return row


def timed(call, calls):
    """Page code timing `calls` sequential calls of `call`, after a warm-up."""
    return (f"const f = {call}; for (let i = 0; i < 200; i++) await f();"
            f"const s = performance.now(); for (let i = 0; i < {calls}; i++) await f();"
            f"const ms = (performance.now() - s) / {calls};")


def program_road(desktop, calls):
    shell, _ = launch(desktop)
    try:
        page(shell, "for (let w = 0; w < 20000; w += 20) {"
                    " if (performance.getEntriesByName('ow-desktop-interactive').length) return;"
                    " await new Promise((r) => setTimeout(r, 20)); }")
        pid = program_pid(shell)
        page(shell, timed(invoke_js("native_take_pending_open_path"), 200) + "return ms;")
        before = counters(pid)
        # The warm-up ran in a script of its own; WebDriver's one call around
        # the timed ones adds a few switches, nothing per call.
        ms = page(shell, timed(invoke_js("native_take_pending_open_path"), calls) + "return ms;")
        return per_call(before, counters(pid), calls, ms)
    finally:
        shell.close()


def floor_roads(desktop, calls):
    """The script message and the program's channel, one after the other in
    one floor page (the floor with the program's web extension loaded)."""
    state = {}

    def note(text, pid):
        state[text] = counters(pid)

    # Each road's warm-up runs before its first note, so the counters hold the
    # timed calls (and the note's own one message).
    body = FLOOR_POST
    for road, call in (("message", "() => post('small')"), ("channel", "() => window.floorInvoke('small')")):
        body += (f"const {road} = await (async () => {{ const f = {call}; for (let i = 0; i < 200; i++) await f();"
                 f"await post('note:{road}-start'); const s = performance.now();"
                 f"for (let i = 0; i < {calls}; i++) await f(); const ms = (performance.now() - s) / {calls};"
                 f"await post('note:{road}-end'); return ms; }})();")
    body += "post('done:' + JSON.stringify({ message, channel }));"
    ms, _ = floor(desktop, body, on_note=note, env={"FLOOR_CHANNEL": str(CHANNEL_EXTENSIONS)})
    return {road: per_call(state[f"{road}-start"], state[f"{road}-end"], calls, ms[road]) for road in ms}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3, help="runs of each road, alternating (default 3)")
    parser.add_argument("--calls", type=int, default=5000, help="timed calls per run (default 5000)")
    args = parser.parse_args()
    build_floors()
    desktop = Desktop()
    runs = {road: [] for road in ROADS}
    try:
        for _ in range(args.runs):
            runs["program"].append(program_road(desktop, args.calls))
            for road, row in floor_roads(desktop, args.calls).items():
                runs[road].append(row)
    finally:
        desktop.close()
    fields = ["ms", "UI switches", "WebKitWebProcess switches", "UI CPU µs", "WebKitWebProcess CPU µs"]
    rows = [[ROADS[road]] + [median(r.get(f, float("nan")) for r in runs[road]) for f in fields] for road in ROADS]
    report("channel_hops", f"/usr/bin/python3 bench/channel_hops.py --runs {args.runs} --calls {args.calls}", [
        (f"Per small sequential call, medians over {args.runs} runs (switches: voluntary context switches of all "
         "the process's threads; CPU: user + system time)",
         table(["road", "ms", "UI process switches", "web process switches", "UI process CPU µs",
                "web process CPU µs"], rows)),
    ], runs)


if __name__ == "__main__":
    main()
