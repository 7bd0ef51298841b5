#!/usr/bin/python3
"""Cold start to first paint, idle memory and the command channel's round
trip, beside a bare WebKit program (bench/webkit_floor.c) measured in the same
run, program and floor alternating. The floor also calls through the
program's own web extension (a launch of its own), which parts the program's
round trip into the channel's cost and what lies behind the channel.

usage: /usr/bin/python3 bench/shell_roundtrip.py [--runs N] [--settle S] [--start-only] [--before BINARY]
       [--static-dom]

--start-only leaves the round trips out: start-up and idle memory only, so
that more runs fit in the same time. --static-dom adds the floor drawing the
desktop's DOM and styles (taken from the program once) as a static page after
the WebGL probe: what painting the desktop costs without its scripts.
--before names another build of the program (a copy of
build/orlinde-razadozaz with its web-extensions folder beside it) measured in
the same run as a third contender, "before".

Each build is also started as a user starts it, "(direct)": spawned without
WebDriver or its automation session, its first paint written by the program
itself (ORLINDE_BENCH_PAINT, in the build-bench/ build that bench/build.sh makes). Idle memory is read from the WebDriver runs only.
"""
import argparse
import json
import re
import time

from benchlib import (BENCH, CHANNEL_EXTENSIONS, FLOOR_POST, Desktop, build_floors, floor, floor_fetch_js, invoke_js, launch,
                      launch_direct, median, memory_mib, page, program_pid, report, table)

CALLS, LANES, BIG_CALLS, MIB = 2000, 16, 30, 1024 * 1024
PROBED = "floor + WebGL probe"
STATIC = "floor + WebGL probe + the desktop's DOM (static)"
DIRECT = " (direct)"  # a contender spawned without WebDriver, as a user starts it
TEXT = ("x" * 63 + "\n") * (MIB // 64)  # the floor's script message reply holds the same text
ROADS = {"program": "program: invoke",
         "scheme": "floor: fetch to a custom scheme, JSON",
         "message": "floor: script message with reply",
         "channel": "floor: the program's channel (web extension, user messages)"}
CASES = {"sequential": f"small, sequential ({CALLS:,} calls)",
         "concurrent": f"small, {LANES} lanes ({CALLS:,} calls)",
         "big": f"1 MiB text reply ({BIG_CALLS} calls)"}
# What the desktop does before its first render to choose reduced effects
# (web/shell/theme/reducedEffects.ts): a WebGL context is created and asked its
# renderer's name. The floor with this probe shows what that work costs
# without anything else of ours.
WEBGL_PROBE = """<script>
const canvas = Object.assign(document.createElement('canvas'), { width: 1, height: 1 });
const probe = canvas.getContext('webgl');
const info = probe && probe.getExtension('WEBGL_debug_renderer_info');
window.probedRenderer = info ? String(probe.getParameter(info.UNMASKED_RENDERER_WEBGL)) : String(!!probe);
</script>"""
# The desktop as drawn once it is interactive: the root element's attributes,
# the body's markup and every style rule, for the floor to draw as a static
# page (the same DOM and styles with none of the desktop's scripts).
SNAPSHOT = """
return { attrs: [...document.documentElement.attributes].map((a) => [a.name, a.value]), body: document.body.innerHTML,
         css: [...document.styleSheets].map((s) => [...s.cssRules].map((r) => r.cssText).join('\\n')).join('\\n'),
         origin: location.origin };
"""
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


def floor_body(trips=True):
    scheme = loops(floor_fetch_js("/small"), floor_fetch_js(f"/json/{MIB}"))
    message = loops("() => post('small')", "() => post('big')")
    figures = f"{{ scheme: await (async () => {{ {scheme} }})(), message: await (async () => {{ {message} }})() }}"
    return FLOOR_POST + ("const paint = await firstPaint(); await post('note:idle');"
                         f"post('done:' + JSON.stringify({{ paint, figures: {figures if trips else 'null'} }}));")


def floor_channel_body():
    """The floor's page calling through the program's web extension (a launch
    of its own, so that the floor's start and memory stay without it)."""
    channel = small_loops("() => window.floorInvoke('small')")
    return FLOOR_POST + f"post('done:' + JSON.stringify(await (async () => {{ {channel} }})()));"


def static_desktop(desktop):
    """The floor's page markup for STATIC: the desktop's DOM and styles taken
    from the program once (its asset URLs pointing into dist/, its scripts
    left out), after the WebGL probe."""
    shell, _ = launch(desktop)
    try:
        page(shell, INTERACTIVE)
        snap = page(shell, SNAPSHOT)
    finally:
        shell.close()
    assets = (BENCH.parent / "dist" / "assets").as_uri() + "/"

    def local(text):
        return text.replace(snap["origin"] + "/assets/", assets).replace('"/assets/', '"' + assets).replace(
            "(/assets/", "(" + assets)
    body = re.sub(r"<script\b[^>]*>[\s\S]*?</script>", "", snap["body"])
    attrs = json.dumps(snap["attrs"])
    return (f"<script>for (const [n, v] of {attrs}) document.documentElement.setAttribute(n, v);</script>"
            f"<style>{local(snap['css'])}</style>{WEBGL_PROBE}{local(body)}")


def load():
    return float(open("/proc/loadavg").read().split()[0])


def measure(runs, settle, trips=True, before=None, static_dom=False):
    """The programs and the floor take turns, and which of them starts a round
    turns too, so none always runs on the caches another warmed. Memory is
    read `settle` s after a program's desktop is interactive and after the
    floor's first paint."""
    build_floors()
    desktop = Desktop()
    who = (("program", "program" + DIRECT, "floor", PROBED) + (("before", "before" + DIRECT) if before else ()) +
           ((STATIC,) if static_dom else ()))
    to_paint, to_navigation = {w: [] for w in who}, {w: [] for w in who}
    # From navigation start: the HTML received, the page's scripts run (DOMContentLoaded).
    milestones = {w: [] for w in who}
    memory = {w: [] for w in who if not w.endswith(DIRECT)}
    trips_out, loads = [], []
    entries = {}

    def run_program(name, binary):
        home = desktop.home()
        (home / "big.txt").write_text(TEXT)
        shell, spawned = launch(desktop, home=home, binary=binary)
        try:
            paint = page(shell, "return await firstPaint();")
            page(shell, INTERACTIVE)
            time.sleep(settle)
            memory[name].append(memory_mib(program_pid(shell, binary)))
            figures = page(shell, PROGRAM, str(home / "big.txt")) if trips else None
        finally:
            shell.close()
        to_paint[name].append(paint["epochMs"] - spawned)
        to_navigation[name].append(paint["navigationEpochMs"] - spawned)
        milestones[name].append(paint)
        entries[name] = paint["entry"]
        return figures

    def run_direct(name, binary):
        paint, spawned = launch_direct(desktop, binary=binary)
        to_paint[name].append(paint["epochMs"] - spawned)
        to_navigation[name].append(paint["navigationEpochMs"] - spawned)
        milestones[name].append(paint)
        entries[name] = paint["entry"]

    def run_floor(name="floor", head=""):
        def idle(_text, pid):
            time.sleep(settle)
            memory[name].append(memory_mib(pid))

        result, spawned = floor(desktop, floor_body(trips and name == "floor"), on_note=idle, head=head)
        to_paint[name].append(result["paint"]["epochMs"] - spawned)
        to_navigation[name].append(result["paint"]["navigationEpochMs"] - spawned)
        milestones[name].append(result["paint"])
        entries[name] = result["paint"]["entry"]
        return result["figures"]

    turns = {"program": lambda: run_program("program", None), "program" + DIRECT: lambda: run_direct("program" + DIRECT, None),
             "floor": run_floor,
             PROBED: lambda: run_floor(PROBED, WEBGL_PROBE)}
    if static_dom:
        static_head = static_desktop(desktop)
        turns[STATIC] = lambda: run_floor(STATIC, static_head)
    if before:
        turns["before"] = lambda: run_program("before", before)
        turns["before" + DIRECT] = lambda: run_direct("before" + DIRECT, before)
    try:
        for n in range(runs):
            loads.append(load())
            order = who[n % len(who):] + who[:n % len(who)]
            figures = {w: turns[w]() for w in order}
            if trips:
                channel, _ = floor(desktop, floor_channel_body(), env={"FLOOR_CHANNEL": str(CHANNEL_EXTENSIONS)})
                trips_out.append(dict(figures["floor"], program=figures["program"], channel=channel))
            time.sleep(0.5)
        loads.append(load())
    finally:
        desktop.close()
    return {"toPaintMs": to_paint, "toNavigationMs": to_navigation, "paintEntries": entries, "pageMilestones": milestones, "memoryMiB": memory,
            "roundTrips": trips_out, "loadAverages": loads}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=7, help="runs of each program, alternating (default 7)")
    parser.add_argument("--settle", type=float, default=3, help="idle seconds before memory is read (default 3)")
    parser.add_argument("--start-only", action="store_true", help="start-up and idle memory only, no round trips")
    parser.add_argument("--before", help="another build of the program, measured in the same run as \"before\"")
    parser.add_argument("--static-dom", action="store_true",
                        help="also the floor drawing the desktop's DOM and styles as a static page, after the WebGL probe")
    args = parser.parse_args()
    figures = measure(args.runs, args.settle, trips=not args.start_only, before=args.before, static_dom=args.static_dom)

    def ratio(a, b):
        return f"{a / b:.2f}×"

    paint = {w: median(ms) for w, ms in figures["toPaintMs"].items()}

    def from_navigation(w, field):
        values = [m[field] for m in figures["pageMilestones"][w] if m.get(field) is not None]
        return median(values) if values else "–"

    start_rows = [[w, median(figures["toNavigationMs"][w]), from_navigation(w, "responseEndMs"),
                   from_navigation(w, "domContentLoadedMs"),
                   median(p - n for p, n in zip(ms, figures["toNavigationMs"][w])), paint[w], min(ms), max(ms)]
                  for w, ms in figures["toPaintMs"].items()]
    trips = figures["roundTrips"]

    def med(road, case, field):
        return median(t[road][case][field] for t in trips)

    mem = figures["memoryMiB"]

    def mem_rows(kind):
        names = sorted({n for runs in mem.values() for m in runs for n in m[kind] if n != "total"})
        rows = [[w] + [median(m[kind].get(n, 0.0) for m in mem[w]) for n in names] +
                [median(m[kind]["total"] for m in mem[w]), min(m[kind]["total"] for m in mem[w]),
                 max(m[kind]["total"] for m in mem[w])] for w in mem]
        return names, rows

    summary = []
    if trips:
        summary += [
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
        ]
    total = {kind: {row[0]: row[-3] for row in mem_rows(kind)[1]} for kind in ("pss", "private")}
    # Each build of the program beside the bare floor, and the floor doing
    # the desktop's WebGL probe beside the bare floor.
    for who in ("program", "program" + DIRECT, "before", "before" + DIRECT, PROBED, STATIC):
        if who not in paint:
            continue
        prefix = "" if who == "program" else f"{who}: "
        summary.append([f"{prefix}spawn to first contentful paint (median ms)", paint[who], paint["floor"],
                        ratio(paint[who], paint["floor"])])
        if who.endswith(DIRECT):
            continue
        for kind, label in (("pss", "idle PSS"), ("private", "idle private memory")):
            summary.append([f"{prefix}{label}, program + web + network processes (median MiB)", total[kind][who],
                            total[kind]["floor"], ratio(total[kind][who], total[kind]["floor"])])
    entries = "' / '".join(sorted(set(figures["paintEntries"].values())))
    loads = figures["loadAverages"]
    command = f"/usr/bin/python3 bench/shell_roundtrip.py --runs {args.runs} --settle {args.settle:g}"
    tables = [
        ("Against the floor (round trips against its script message with reply; medians over runs; load average "
         f"{min(loads):.1f}–{max(loads):.1f} during the runs)", table(["measure", "program", "floor", "ratio"], summary)),
        (f"Cold start: ms from spawn, {args.runs} runs each (paint = the '{entries}' entry)",
         table(["program", "navigation start (median)", "HTML received, from navigation (median)",
                "scripts run (DOMContentLoaded), from navigation (median)", "paint, from navigation (median)",
                "paint (median)", "paint (min)", "paint (max)"], start_rows)),
    ]
    if trips:
        rows = [[label, ROADS[road], med(road, case, "p50"), med(road, case, "p99"), med(road, case, "perSecond")]
                for case, label in CASES.items() for road in ROADS if case in trips[0][road]]
        tables.append(("Round trip: per-call ms and calls/s, medians over the runs",
                       table(["call", "road", "p50", "p99", "calls/s"], rows)))
    for kind, label in (("pss", "PSS"), ("private", "private memory (Private_Clean + Private_Dirty)")):
        names, rows = mem_rows(kind)
        tables.append((f"Idle memory: {label} in MiB, {args.settle:g} s after the desktop is interactive (floor: after "
                       "first paint), median over the runs",
                       table(["program"] + names + ["total (median)", "total (min)", "total (max)"], rows)))
    command += (" --start-only" if args.start_only else "") + (f" --before {args.before}" if args.before else "")
    command += " --static-dom" if args.static_dom else ""
    report("shell_roundtrip", command, tables, figures)


if __name__ == "__main__":
    main()
