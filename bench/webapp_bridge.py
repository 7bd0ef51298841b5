#!/usr/bin/python3
"""The web-app bridge's round trip in the program's native view: an
installed web app's `sdk-call` (system.getTheme) until its `sdk-response`,
beside a bare echo between the same two pages in the same run (the app posts
a "bench-echo" message through the page bridge; a listener in the desktop's
page sends it straight back through the same command the host replies with).

usage: /usr/bin/python3 bench/webapp_bridge.py [--batches N]

The fixture site (tests/fixtures/webapp/index.html, "?bench=N") runs N batches
of 10 sequential round trips of each kind in turn, after 50 warm-up rounds of
each, timed in the view's page with performance.now(); a figure is a batch's
time / 10. The site is served from a second loopback origin by a small HTTP
server of this script. The Chromium iframe counterpart: bench/webapps/.
"""
import argparse
import functools
import http.server
import json
import sys
import threading

from benchlib import REPO, Desktop, launch, report, table
from conftest import wait_for  # tests/shell, on the path through benchlib

SITE = REPO / "tests" / "fixtures" / "webapp"

SETUP = """
const [installed] = arguments;
localStorage.setItem('orlinde-workspace-feature-pwa-bridge', 'true');
localStorage.setItem('orlinde-workspace-installed-pwas', installed);
window.__beforeReload = true;
location.reload();
"""

READY = """
return !window.__beforeReload && !!document.querySelector('[data-testid=launcher-toggle]')
  && !!window.__ORLINDE__;
"""

# The bare echo, and the figures when they come back.
ECHO = """
window.__bench = null;
return window.__ORLINDE__.listen('pwa-bridge-inbound', (e) => {
  const { viewId, message } = e.payload;
  if (message && message.kind === 'bench-echo') window.__ORLINDE__.invoke('native_pwa_bridge_post', { viewId, message });
  else if (message && message.kind === 'fixture-bench') window.__bench = message.times;
}).then(() => true);
"""

OPEN = """
document.querySelector('[data-testid=launcher-toggle]').click();
const b = document.querySelector('[data-testid=launch-pwa-bench]');
if (!b) return false;
b.click();
return true;
"""


def pct(values, q):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(q * len(ordered)))]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--batches", type=int, default=200, help="batches of 10 round trips of each kind (default 200)")
    args = parser.parse_args()

    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *_):
            pass

    handler = functools.partial(Quiet, directory=str(SITE))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    start_url = f"http://127.0.0.1:{server.server_address[1]}/index.html?bench={args.batches}"

    desktop = Desktop()
    try:
        shell, _ = launch(desktop)
        try:
            s = shell.session
            wait_for(lambda: s.execute(READY), timeout=600, what="the desktop")
            s.execute(SETUP, json.dumps([{"id": "pwa-bench", "title": "Bench", "startUrl": start_url}]))
            wait_for(lambda: s.execute(READY), timeout=600, what="the desktop after the reload")
            assert s.execute(ECHO)
            wait_for(lambda: s.execute(OPEN), timeout=600, what="the launcher's web app")
            times = wait_for(lambda: s.execute("return window.__bench"), timeout=600, what="the figures")
        finally:
            shell.close()
    finally:
        desktop.close()
        server.shutdown()

    def row(name, samples):
        return [name, len(samples) * 10, round(pct(samples, 0.5), 3), round(pct(samples, 0.99), 3)]

    ratio = pct(times["call"], 0.5) / pct(times["echo"], 0.5)
    report("webapp_bridge", f"/usr/bin/python3 bench/webapp_bridge.py --batches {args.batches}", [
        ("Round trip from the native view, ms per round trip", table(["road", "round trips", "p50", "p99"], [
            row("bridge: sdk-call (system.getTheme) → sdk-response", times["call"]),
            row("bare echo between the same two pages", times["echo"]),
        ]) + f"\n\nbridge / echo (p50): {ratio:.2f}"),
    ], {"native": times, "ratio_p50": ratio})
    print(f"bridge / echo (p50): {ratio:.2f}", file=sys.stderr)


if __name__ == "__main__":
    main()
