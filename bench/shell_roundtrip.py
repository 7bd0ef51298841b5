#!/usr/bin/python3
"""Cold start to first paint and the command channel's round trip, beside a
bare WebKit program (bench/webkit_floor.c) measured in the same run.

usage: /usr/bin/python3 bench/shell_roundtrip.py [--runs N]
"""
import argparse

from benchlib import (FLOOR_POST, Desktop, build_floors, floor, floor_fetch_js, invoke_js, launch, median, page,
                      report, table)

CALLS, LANES, BIG_CALLS, MIB = 2000, 16, 30, 1024 * 1024
TEXT = ("x" * 63 + "\n") * (MIB // 64)  # the floor's script message reply holds the same text
ROADS = {"program": "program: invoke (fetch to its scheme, command, JSON)",
         "scheme": "floor: fetch to a custom scheme, JSON",
         "message": "floor: script message with reply"}
CASES = {"sequential": f"small, sequential ({CALLS:,} calls)",
         "concurrent": f"small, {LANES} lanes ({CALLS:,} calls)",
         "big": f"1 MiB reply ({BIG_CALLS} calls)"}


def loops(small, big):
    """Page code (a function body) timing a small call sequentially and on
    parallel lanes, and a 1 MiB reply; `small` and `big` are JS functions."""
    return f"""
    const small = {small}, big = {big};
    if ((await big()).length !== {MIB}) throw new Error('the 1 MiB reply came back short');
    await timeCalls(small, 200);  // warm-up
    return {{ sequential: await timeCalls(small, {CALLS}), concurrent: await timeCalls(small, {CALLS}, {LANES}),
              big: await timeCalls(big, {BIG_CALLS}, 1, 1) }};"""


PROGRAM = loops(invoke_js("native_take_pending_open_path"),
                "() => window.__ORLINDE__.invoke('native_read_text_file', {path: arguments[0]})")


def floor_body(with_loops):
    figures = "null"
    if with_loops:
        scheme = loops(floor_fetch_js("/small"), floor_fetch_js(f"/json/{MIB}"))
        message = loops("() => post('small')", "() => post('big')")
        figures = f"{{ scheme: await (async () => {{ {scheme} }})(), message: await (async () => {{ {message} }})() }}"
    return FLOOR_POST + f"const paint = await firstPaint(); post('done:' + JSON.stringify({{ paint, figures: {figures} }}));"


def measure(runs):
    build_floors()
    desktop = Desktop()
    to_paint, to_navigation = {"program": [], "floor": []}, {"program": [], "floor": []}
    try:
        for run in range(runs):
            last = run == runs - 1
            home = desktop.home()
            (home / "big.txt").write_text(TEXT)
            shell, spawned = launch(desktop, home=home)
            try:
                paint = page(shell, "return await firstPaint();")
                if last:
                    figures = {"program": page(shell, PROGRAM, str(home / "big.txt"))}
            finally:
                shell.close()
            result, floor_spawned = floor(desktop, floor_body(last))
            for who, p, t0 in (("program", paint, spawned), ("floor", result["paint"], floor_spawned)):
                to_paint[who].append(p["epochMs"] - t0)
                to_navigation[who].append(p["navigationEpochMs"] - t0)
        figures.update(result["figures"])
        entries = paint["entry"], result["paint"]["entry"]
    finally:
        desktop.close()
    return {"toPaintMs": to_paint, "toNavigationMs": to_navigation, "paintEntries": entries, "roundTrip": figures}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=7, help="cold starts of each program (default 7)")
    runs = parser.parse_args().runs
    figures = measure(runs)

    start_rows = [[who, median(figures["toNavigationMs"][who]), median(ms), min(ms), max(ms)]
                  for who, ms in figures["toPaintMs"].items()]
    trip = figures["roundTrip"]
    rows = [[label, ROADS[road], trip[road][case]["p50"], trip[road][case]["p99"], trip[road][case]["perSecond"]]
            for case, label in CASES.items() for road in ROADS]
    entries = "' / '".join(figures["paintEntries"])
    report("shell_roundtrip", f"/usr/bin/python3 bench/shell_roundtrip.py --runs {runs}", [
        (f"Cold start: ms from spawn, {runs} runs each (paint = the '{entries}' entry)",
         table(["program", "navigation start (median)", "paint (median)", "paint (min)", "paint (max)"], start_rows)),
        ("Round trip: per-call ms and calls/s", table(["call", "road", "p50", "p99", "calls/s"], rows)),
    ], figures)


if __name__ == "__main__":
    main()
