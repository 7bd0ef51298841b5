"""What the bench scripts share: the test harness's desktop and WebDriver
launch, the page-side timing code, the floor programs and table output."""
import datetime
import json
import os
import platform
import statistics
import subprocess
import sys
import time
from pathlib import Path

BENCH = Path(__file__).resolve().parent
REPO = BENCH.parent
sys.path.insert(0, str(REPO / "tests" / "shell"))

import conftest  # noqa: E402  (the harness's Desktop and Shell)
from conftest import Desktop  # noqa: E402,F401  (the scripts take it from here)

OUT = REPO / "build" / "bench"
LOOPS_JS = (BENCH / "loops.js").read_text()
REAL_BINARY = conftest.BINARY
# The same program built with its benchmark hooks (bench/build.sh): only it
# reports its own first paint.
HOOKED_BINARY = REPO / "build-bench" / REAL_BINARY.name


def build_floors():
    subprocess.run([str(BENCH / "build.sh"), str(OUT)], check=True)


def machine():
    model = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo") if line.startswith("model name")),
                 platform.processor())
    head = subprocess.run(["git", "-C", str(REPO), "log", "-1", "--format=%h"], capture_output=True, text=True)
    built = datetime.datetime.fromtimestamp(REAL_BINARY.stat().st_mtime, datetime.timezone.utc)
    return {"nproc": os.cpu_count(), "cpu": model, "loadavg": open("/proc/loadavg").read().split()[:3],
            "binary": f"{REAL_BINARY.name} built {built:%Y-%m-%d %H:%M} UTC, tree at {head.stdout.strip()}"}


def clock_wrapper(desktop, target):
    """A launcher that notes the wall clock in the file named by
    $ORLINDE_BENCH_SPAWN, then becomes `target`, so the process that was
    spawned is the program itself (bash's own start, about 1 ms, counts)."""
    path = desktop.tmp / f"clocked-{Path(target).name}"
    path.write_text(f'#!/bin/bash\nprintf "%s" "$EPOCHREALTIME" > "$ORLINDE_BENCH_SPAWN"\nexec "{target}" "$@"\n')
    path.chmod(0o755)
    return path


def spawn_clock(desktop):
    """A fresh file for one spawn time, and a reader giving epoch ms."""
    path = desktop.tmp / f"spawn-{os.urandom(4).hex()}"
    return path, lambda: float(path.read_text()) * 1000


def folder_of_entries(home, count):
    """`home`/many holding `count` small files, entry-00000.txt upward, of 0 to 99 bytes."""
    many = home / "many"
    many.mkdir()
    for i in range(count):
        (many / f"entry-{i:05}.txt").write_bytes(b"x" * (i % 100))
    return many


def launch(desktop, home=None, env=None, binary=None):
    """The program (or another build of it, `binary`) in a WebDriver session,
    started through the clock wrapper. Returns (shell, spawn time in epoch ms)."""
    clock, spawned = spawn_clock(desktop)
    conftest.BINARY = clock_wrapper(desktop, binary or REAL_BINARY)
    try:
        shell = conftest.Shell(desktop, home=home, env=dict(env or {}, ORLINDE_BENCH_SPAWN=str(clock)))
    finally:
        conftest.BINARY = REAL_BINARY
    shell.session.call("POST", "/timeouts", {"script": 600_000})
    return shell, spawned()


def launch_direct(desktop, home=None, binary=None, timeout=60):
    """The program's bench build (or `binary`) spawned as a user starts it: no
    WebDriver, no automation. Its first paint comes from the program itself
    ($ORLINDE_BENCH_PAINT). Returns (the paint as firstPaint() gives it,
    spawn time in epoch ms); the program is ended before returning."""
    clock, spawned = spawn_clock(desktop)
    painted = desktop.tmp / f"paint-{os.urandom(4).hex()}"
    home = home or desktop.home()
    env = dict(desktop.env, HOME=str(home), ORLINDE_BENCH_SPAWN=str(clock), ORLINDE_BENCH_PAINT=str(painted))
    proc = subprocess.Popen([str(clock_wrapper(desktop, binary or HOOKED_BINARY))], env=env, cwd=home,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + timeout
        while not (painted.exists() and painted.stat().st_size):
            if proc.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"the program reported no paint (exit {proc.poll()})")
            time.sleep(0.02)
        paint = json.loads(painted.read_text())
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    return paint, spawned()


def page(shell, body, *args):
    """Runs `body` (a function body that may await) in the program's page with
    the timing helpers in scope."""
    return shell.session.execute(LOOPS_JS + "\n" + body, *args, timeout=900)


def invoke_js(command, args="{}"):
    return f"() => window.__ORLINDE__.invoke({json.dumps(command)}, {args})"


def program_pid(shell, binary=None):
    """The program's process: the child of WebKitWebDriver running our binary
    (or `binary`)."""
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            ppid = int((entry / "stat").read_text().rsplit(")", 1)[1].split()[1])
            if ppid == shell.driver.pid and os.readlink(entry / "exe") == str(Path(binary or REAL_BINARY).resolve()):
                return int(entry.name)
        except (OSError, IndexError, ValueError):
            continue
    raise RuntimeError("the program's process was not found")


def process_tree(pid):
    """`pid` and all its descendants (the web and network processes, also
    those started through a sandbox launcher)."""
    children = {}
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                ppid = int((entry / "stat").read_text().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(ppid, []).append(int(entry.name))
    tree, todo = [], [pid]
    while todo:
        p = todo.pop()
        tree.append(p)
        todo += children.get(p, [])
    return tree


def memory_mib(pid):
    """Memory of `pid` and its descendants in MiB, from smaps_rollup, as
    {"pss": {...}, "private": {...}}, each {"total": …, "UI process": …,
    "<process name>": …} (same-named processes summed; `pid` itself is the UI
    process). PSS shares a library's pages among every process mapping it, so
    it moves with whatever else runs WebKit on the machine; private memory
    (Private_Clean + Private_Dirty: pages no other process maps) does not."""
    out = {"pss": {"total": 0.0}, "private": {"total": 0.0}}
    for p in process_tree(pid):
        try:
            name = "UI process" if p == pid else Path(f"/proc/{p}/comm").read_text().strip()
            fields = {}
            for line in open(f"/proc/{p}/smaps_rollup"):
                key, _, rest = line.partition(":")
                if key in ("Pss", "Private_Clean", "Private_Dirty"):
                    fields[key] = int(rest.split()[0])
            kib = {"pss": fields["Pss"], "private": fields["Private_Clean"] + fields["Private_Dirty"]}
        except (OSError, KeyError, IndexError, ValueError):
            continue
        for kind, value in kib.items():
            out[kind][name] = out[kind].get(name, 0.0) + value / 1024
            out[kind]["total"] += value / 1024
    return out


def floor(desktop, body, home=None, on_note=None, head="", env=None):
    """Runs the floor program on a page holding the timing helpers and `body`
    (which ends by posting "done:<json>"); returns (figures, spawn epoch ms).
    A page's `await post('note:…')` calls `on_note(text, pid)` and goes on
    when it returns. `head` is markup placed before the page's text, so a
    script there runs before anything can paint. `env` adds to the floor's
    environment."""
    html = desktop.tmp / "floor.html"
    html.write_text(f"<!doctype html><meta charset=utf-8>{head}<p>floor</p><script>{LOOPS_JS}</script>"
                    f"<script>(async () => {{ {body} }})();</script>")
    clock, spawned = spawn_clock(desktop)
    env = dict(desktop.env, **(env or {}), ORLINDE_BENCH_SPAWN=str(clock), HOME=str(home or desktop.home()))
    errors = desktop.tmp / "floor-stderr.txt"
    with open(errors, "w") as stderr:
        proc = subprocess.Popen([str(clock_wrapper(desktop, OUT / "webkit_floor")), str(html)], env=env, text=True,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=stderr)
    try:
        result = None
        for line in proc.stdout:
            if line.startswith("note:"):
                if on_note:
                    on_note(line[5:].strip(), proc.pid)
                proc.stdin.write("\n")
                proc.stdin.flush()
            elif line.strip():
                result = line
        proc.wait(timeout=600)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    if proc.returncode != 0 or result is None:
        raise RuntimeError(f"webkit_floor failed ({proc.returncode}): {errors.read_text()}")
    return json.loads(result), spawned()


FLOOR_POST = "const post = (m) => window.webkit.messageHandlers.floor.postMessage(m);\n"
# The program's web extension, for the floor's FLOOR_CHANNEL.
CHANNEL_EXTENSIONS = REAL_BINARY.resolve().parent / "web-extensions"


def floor_fetch_js(path):
    """A call through the floor's own scheme, as the program's channel calls: a
    POST whose JSON reply is parsed."""
    return f"() => fetch({json.dumps(path)}, {{method: 'POST', body: '{{}}'}}).then((r) => r.text()).then(JSON.parse)"


def median(values):
    return statistics.median(values)


def table(headers, rows):
    """A Markdown table; numbers are rounded for reading."""
    def cell(v):
        if isinstance(v, float):
            return f"{v:,.0f}" if abs(v) >= 100 else f"{v:.3g}"
        if isinstance(v, int):
            return f"{v:,}"
        return str(v)
    lines = ["| " + " | ".join(headers) + " |", "|" + "---|" * len(headers)]
    lines += ["| " + " | ".join(cell(v) for v in row) + " |" for row in rows]
    return "\n".join(lines)


def report(name, command, tables, figures):
    """Prints the tables and writes the figures to build/bench/<name>.json."""
    info = machine()
    print(f"machine: nproc {info['nproc']}, {info['cpu']}, load average {' '.join(info['loadavg'])}\n"
          f"program: {info['binary']}\ncommand: {command}\n")
    for title, text in tables:
        print(f"### {title}\n\n{text}\n")
    OUT.mkdir(parents=True, exist_ok=True)
    out = OUT / f"{name}.json"
    out.write_text(json.dumps({"machine": info, "command": command, "figures": figures}, indent=2))
    print(f"figures written to {out}")
