#!/usr/bin/python3
"""Cold start to first paint, idle memory and the command channel's round
trip, beside a bare WebKit program (bench/webkit_floor.c) measured in the same
run, program and floor alternating. The floor also calls through the
program's own web extension (a launch of its own), which parts the program's
round trip into the channel's cost and what lies behind the channel.

usage: /usr/bin/python3 bench/shell_roundtrip.py [--runs N] [--settle S]
"""
import argparse
import time

from benchlib import (CHANNEL_EXTENSIONS, FLOOR_POST, Desktop, build_floors, floor, floor_fetch_js, invoke_js, launch,
                      median, page, pss_mib, report, table)

CALLS, LANES, BIG_CALLS, MIB = 2000, 16, 30, 1024 * 1024
TEXT = ("x" * 63 + "\n") * (MIB // 64)  # the floor's script message reply holds the same text
ROADS = {"program": "program: invoke",
         "scheme": "floor: fetch to a custom scheme, JSON",
         "message": "floor: script message with reply",
         "channel": "floor: the program's channel (web extension, user messages)"}
CASES = {"sequential": f"small, sequential ({CALLS:,} calls)",
         "concurrent": f"small, {LANES} lanes ({CALLS:,} calls)",
         "big": f"1 MiB text reply ({BIG_CALLS} calls)"}
INTERACTIVE = """
for (let waited = 0; waited < 20000; waited += 20) {
  if (performance.getEntriesByName('ow-desktop-interactive').length) return true;
  await new Promise((resolve) => setTimeout(resolve, 20));
}
throw new Error('the desktop never became interactive');
"""


def loops(small, big):
    """Page code (a function body) timing a small call sequentially and on
    parallel lanes, and a 1 MiB reply; `small` and `big` are JS functions."""
    return f"""
    const small = {small}, big = {big};
    if ((await big()).length !== {MIB}) throw new Error('the 1 MiB reply came back short');
    await timeCalls(small, 200);  // warm-up
    return {{ sequential: await timeCalls(small, {CALLS}), concurrent: await timeCalls(small, {CALLS}, {LANES}),
              big: await timeCalls(big, {BIG_CALLS}, 1, 1) }};"""


def small_loops(small):
    """As `loops`, without the 1 MiB reply."""
    return f"""
    const small = {small};
    await timeCalls(small, 200);  // warm-up
    return {{ sequential: await timeCalls(small, {CALLS}), concurrent: await timeCalls(small, {CALLS}, {LANES}) }};"""


PROGRAM = loops(invoke_js("native_take_pending_open_path"),
                "() => window.__ORLINDE__.invoke('native_read_text_file', {path: arguments[0]})")


def floor_body():
    scheme = loops(floor_fetch_js("/small"), floor_fetch_js(f"/json/{MIB}"))
    message = loops("() => post('small')", "() => post('big')")
    figures = f"{{ scheme: await (async () => {{ {scheme} }})(), message: await (async () => {{ {message} }})() }}"
    return FLOOR_POST + ("const paint = await firstPaint(); await post('note:idle');"
                         f"post('done:' + JSON.stringify({{ paint, figures: {figures} }}));")


def floor_channel_body():
    """The floor's page calling through the program's web extension (a launch
    of its own, so that the floor's start and memory stay without it)."""
    channel = small_loops("() => window.floorInvoke('small')")
    return FLOOR_POST + f"post('done:' + JSON.stringify(await (async () => {{ {channel} }})()));"


def measure(runs, settle):
    build_floors()
    desktop = Desktop()
    who = ("program", "floor")
    to_paint, to_navigation = {w: [] for w in who}, {w: [] for w in who}
    memory = {w: [] for w in who}
    trips = []
    try:
        for _ in range(runs):
            home = desktop.home()
            (home / "big.txt").write_text(TEXT)
            shell, spawned = launch(desktop, home=home)
            try:
                paint = page(shell, "return await firstPaint();")
                page(shell, INTERACTIVE)
                time.sleep(settle)
                memory["program"].append(pss_mib(shell.pid()))
                program = page(shell, PROGRAM, str(home / "big.txt"))
            finally:
                shell.close()

            def idle(_text, pid):
                time.sleep(settle)
                memory["floor"].append(pss_mib(pid))

            result, floor_spawned = floor(desktop, floor_body(), on_note=idle)
            channel, _ = floor(desktop, floor_channel_body(), env={"FLOOR_CHANNEL": str(CHANNEL_EXTENSIONS)})
            trips.append(dict(result["figures"], program=program, channel=channel))
            for w, p, t0 in (("program", paint, spawned), ("floor", result["paint"], floor_spawned)):
                to_paint[w].append(p["epochMs"] - t0)
                to_navigation[w].append(p["navigationEpochMs"] - t0)
        entries = paint["entry"], result["paint"]["entry"]
    finally:
        desktop.close()
    return {"toPaintMs": to_paint, "toNavigationMs": to_navigation, "paintEntries": entries, "pssMiB": memory,
            "roundTrips": trips}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=7, help="runs of each program, alternating (default 7)")
    parser.add_argument("--settle", type=float, default=3, help="idle seconds before memory is read (default 3)")
    args = parser.parse_args()
    figures = measure(args.runs, args.settle)

    def ratio(a, b):
        return f"{a / b:.2f}×"

    paint = {w: median(ms) for w, ms in figures["toPaintMs"].items()}
    start_rows = [[w, median(figures["toNavigationMs"][w]), paint[w], min(ms), max(ms)]
                  for w, ms in figures["toPaintMs"].items()]
    trips = figures["roundTrips"]

    def med(road, case, field):
        return median(t[road][case][field] for t in trips)

    rows = [[label, ROADS[road], med(road, case, "p50"), med(road, case, "p99"), med(road, case, "perSecond")]
            for case, label in CASES.items() for road in ROADS if case in trips[0][road]]
    mem = figures["pssMiB"]
    names = sorted({n for runs in mem.values() for m in runs for n in m if n != "total"})
    mem_rows = [[w] + [median(m.get(n, 0.0) for m in mem[w]) for n in names] +
                [median(m["total"] for m in mem[w]), min(m["total"] for m in mem[w]), max(m["total"] for m in mem[w])]
                for w in mem]
    summary = [
        ["small round trip, sequential (p50 ms; calls/s)",
         f"{med('program', 'sequential', 'p50'):.2f}; {med('program', 'sequential', 'perSecond'):,.0f}",
         f"{med('message', 'sequential', 'p50'):.2f}; {med('message', 'sequential', 'perSecond'):,.0f}",
         ratio(med('message', 'sequential', 'perSecond'), med('program', 'sequential', 'perSecond'))],
        ["small round trip, sequential, the floor's page through the program's channel (p50 ms; calls/s)",
         f"{med('channel', 'sequential', 'p50'):.2f}; {med('channel', 'sequential', 'perSecond'):,.0f}",
         f"{med('message', 'sequential', 'p50'):.2f}; {med('message', 'sequential', 'perSecond'):,.0f}",
         ratio(med('message', 'sequential', 'perSecond'), med('channel', 'sequential', 'perSecond'))],
        ["small, 16 in flight (calls/s)", med('program', 'concurrent', 'perSecond'),
         med('message', 'concurrent', 'perSecond'),
         ratio(med('message', 'concurrent', 'perSecond'), med('program', 'concurrent', 'perSecond'))],
        ["1 MiB text reply (p50 ms)", med('program', 'big', 'p50'), med('message', 'big', 'p50'),
         ratio(med('program', 'big', 'p50'), med('message', 'big', 'p50'))],
        ["spawn to first contentful paint (median ms)", paint["program"], paint["floor"],
         ratio(paint["program"], paint["floor"])],
        ["idle PSS, program + web + network processes (median MiB)", mem_rows[0][-3], mem_rows[1][-3],
         ratio(mem_rows[0][-3], mem_rows[1][-3])],
    ]
    entries = "' / '".join(figures["paintEntries"])
    report("shell_roundtrip", f"/usr/bin/python3 bench/shell_roundtrip.py --runs {args.runs} --settle {args.settle:g}", [
        ("Against the floor (round trips against its script message with reply; medians over runs)",
         table(["measure", "program", "floor", "ratio"], summary)),
        (f"Cold start: ms from spawn, {args.runs} runs each (paint = the '{entries}' entry)",
         table(["program", "navigation start (median)", "paint (median)", "paint (min)", "paint (max)"], start_rows)),
        ("Round trip: per-call ms and calls/s, medians over the runs",
         table(["call", "road", "p50", "p99", "calls/s"], rows)),
        (f"Idle memory: PSS in MiB, {args.settle:g} s after the desktop is interactive (floor: after first paint), "
         "median over the runs", table(["program"] + names + ["total (median)", "total (min)", "total (max)"], mem_rows)),
    ], figures)


if __name__ == "__main__":
    main()
