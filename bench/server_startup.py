#!/usr/bin/python3
"""Start-up of the real program in server mode (a session restored from the
last run: server.json, the token in the credential store, the workspace
server stand-in on loopback) beside local mode in the same run, from spawn to
the first contentful paint and to the interactive desktop (the page's mark
"ow-desktop-interactive"). The two modes take turns, each round in the other
order, so load on the machine falls on both alike; each mode starts once
first, unmeasured, so both measure a second start of a home that has run.

usage: /usr/bin/python3 bench/server_startup.py [--runs N]
"""
import argparse
import json
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from benchlib import REPO, Desktop, launch, median, page, report, table  # noqa: E402

# tests/shell, on the path through benchlib
from helpers import server_home  # noqa: E402
from workspace_server import WorkspaceProcess  # noqa: E402

KEYRING = REPO / "tests" / "fixtures" / "keyring" / "session.py"

# Whom the desktop shows: the stand-in's user only in server mode.
USER = "return document.querySelector('[data-testid=user-button]')?.getAttribute('aria-label') ?? null;"


def start_keyring(root):
    proc = subprocess.Popen(["/usr/bin/python3", str(KEYRING), "keyring", root],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    return proc, json.loads(proc.stdout.readline())["address"]


def measure(desktop, home, env):
    shell, spawned = launch(desktop, home=home, env=env)
    try:
        paint = page(shell, "return await firstPaint();")
        ready = page(shell, "return await desktopInteractive();")
        user = page(shell, USER)
    finally:
        shell.close()
    return paint["entry"], paint["epochMs"] - spawned, ready - spawned, user


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=8)
    runs = parser.parse_args().runs

    standin = WorkspaceProcess()
    keyring_root = tempfile.mkdtemp(prefix="orlinde-bench-keyring-")
    keyring, bus = start_keyring(keyring_root)
    desktop = Desktop()
    try:
        workspace = standin.root.instance()
        env = {"DBUS_SESSION_BUS_ADDRESS": bus}
        homes = {"local": desktop.home(), "server": server_home(desktop, workspace)}

        # Joined as the program joins: the token in the credential store, then server mode.
        shell, _ = launch(desktop, home=homes["server"], env=env)
        try:
            token = workspace.token("ada", lifetimeSeconds=7 * 86400)["token"]
            assert shell.session.invoke("native_secret_set", {"account": "server-join:token", "secret": token})[0] == "ok"
            assert shell.session.invoke("native_write_config_file", {"name": "mode.json", "content": '{"mode":"server"}'})[0] == "ok"
        finally:
            shell.close()

        for mode in ("local", "server"):  # the unmeasured first start of each
            measure(desktop, homes[mode], env)
        figures = {mode: {"paint": [], "interactive": []} for mode in homes}
        entries = set()
        for i in range(runs):
            for mode in (("local", "server") if i % 2 == 0 else ("server", "local")):
                entry, paint, ready, user = measure(desktop, homes[mode], env)
                if (user == "Ada Lovelace") != (mode == "server"):
                    raise RuntimeError(f"{mode} mode started showing the user {user!r}")
                entries.add(entry)
                figures[mode]["paint"].append(paint)
                figures[mode]["interactive"].append(ready)
                time.sleep(0.5)
    finally:
        desktop.close()
        keyring.stdin.close()
        keyring.wait(timeout=20)
        standin.close()

    for mode in figures:
        figures[mode]["paint to interactive"] = [r - p for p, r in zip(figures[mode]["paint"], figures[mode]["interactive"])]
    rows = []
    for what, label in (("paint", "/".join(sorted(entries))), ("interactive", "interactive desktop"),
                        ("paint to interactive", "(first paint to interactive, not from spawn)")):
        local, server = median(figures["local"][what]), median(figures["server"][what])
        rows.append([label, local, server, f"{server / local:.2f}×" if what != "paint to interactive" else "",
                     ", ".join(f"{t:.0f}" for t in figures["local"][what]), ", ".join(f"{t:.0f}" for t in figures["server"][what])])
    report("server_startup", f"/usr/bin/python3 bench/server_startup.py --runs {runs}",
           [("Server mode beside local mode (medians, ms)",
             table(["from spawn to", "local", "server", "server / local", "local runs", "server runs"], rows))],
           figures)


if __name__ == "__main__":
    main()
