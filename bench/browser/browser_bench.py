#!/usr/bin/python3
"""Web Browser: from an address typed and submitted to the first paint of the
page in the native view, in the real program; beside it, in the same run, a
bare WebKitGTK window (bench/webkit_floor.c) going to the same page.

Both pages report their own first paint (the second animation frame after
load starts) to a loopback server as wall-clock time; the start is the wall
clock just before the address is submitted (program) or just before the page
asks the bare window to load the next address from its GTK side (the same
webkit_web_view_load_uri that the program's show command ends in).

usage: /usr/bin/python3 bench/browser/browser_bench.py [--runs N]
"""
import argparse
import http.server
import sys
import threading
import time
import urllib.parse
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))

from benchlib import FLOOR_POST, Desktop, build_floors, floor, launch, median, page, report, table  # noqa: E402

# Reports its first paint; in the bare window it then goes on to the next run
# itself, or ends the floor program after the last.
PAGE = """<!doctype html><html><head><meta charset=utf-8><title>run {run}</title></head>
<body style="margin:0;background:#2563eb;color:#fff;font:24px sans-serif"><h1>Page {run}</h1><script>
const now = () => performance.timeOrigin + performance.now();
requestAnimationFrame(() => requestAnimationFrame(() => {{
  const t = now();
  fetch('/painted?run={run}&t=' + t).then(() => {{
    const q = new URLSearchParams(location.search);
    if (q.get('mode') !== 'floor') return;
    const next = Number(q.get('run')) + 1;
    const post = (m) => window.webkit.messageHandlers.floor.postMessage(m);
    if (next < Number(q.get('runs'))) post('load:' + location.origin + '/page?mode=floor&runs=' + q.get('runs') + '&run=' + next + '&t0=' + now());
    else post('done:{{}}');
  }});
}}));
</script></body></html>"""


class Site:
    def __init__(self):
        outer = self
        self.painted = {}
        self.started = {}

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                url = urllib.parse.urlsplit(self.path)
                q = dict(urllib.parse.parse_qsl(url.query))
                if url.path == "/painted":
                    outer.painted[(outer.mode, int(q["run"]))] = float(q["t"])
                    body = b"ok"
                else:
                    if "t0" in q:
                        outer.started[("floor", int(q["run"]))] = float(q["t0"])
                    body = PAGE.format(run=int(q.get("run", 0))).encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.mode = "program"
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.origin = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def wait_painted(self, key, timeout=60):
        deadline = time.monotonic() + timeout
        while key not in self.painted:
            if time.monotonic() > deadline:
                raise RuntimeError(f"no paint reported for {key}")
            time.sleep(0.01)
        return self.painted[key]

    def close(self):
        self.server.shutdown()
        self.server.server_close()


OPEN_BROWSER = """
document.querySelector('[data-testid=launcher-toggle]').click();
while (!document.querySelector('[data-testid=launch-browser]')) await new Promise((r) => setTimeout(r, 50));
document.querySelector('[data-testid=launch-browser]').click();
while (!document.querySelector('.ow-window[data-app-id=browser] input[aria-label=Address]')) await new Promise((r) => setTimeout(r, 50));
return true;"""

# Types the address as the field takes it and submits it as Enter does.
SUBMIT = """
const field = document.querySelector('.ow-window[data-app-id=browser] input[aria-label=Address]');
Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, arguments[0]);
field.dispatchEvent(new Event('input', { bubbles: true }));
await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
const t0 = performance.timeOrigin + performance.now();
field.form.requestSubmit();
return t0;"""


# The shell's own cost of a new view: the show command alone, from the page.
DIRECT_SHOW = """
const t0 = performance.timeOrigin + performance.now();
await window.__ORLINDE__.invoke('native_show_embedded_webview', { viewId: arguments[0], url: arguments[1], bounds: { x: 100, y: 100, width: 800, height: 500 } });
return t0;"""

CLOSE = "return window.__ORLINDE__.invoke('native_close_embedded_webview', { viewId: arguments[0] }).then(() => true);"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=10, help="navigations of each (default 10)")
    runs = parser.parse_args().runs
    build_floors()
    site = Site()
    desktop = Desktop()
    try:
        shell, _ = launch(desktop)
        try:
            direct = []
            for i in range(3):
                t0 = page(shell, DIRECT_SHOW, f"bench{i}", f"{site.origin}/page?run={100 + i}")
                direct.append(site.wait_painted(("program", 100 + i)) - t0)
                page(shell, CLOSE, f"bench{i}")
                time.sleep(0.3)
            page(shell, OPEN_BROWSER)
            program = []
            for i in range(runs + 1):
                t0 = page(shell, SUBMIT, f"{site.origin}/page?run={i}")
                program.append(site.wait_painted(("program", i)) - t0)
                time.sleep(0.3)
        finally:
            shell.close()
        site.mode = "floor"
        first = f"{site.origin}/page?mode=floor&runs={runs + 1}&run=0"
        floor(desktop, FLOOR_POST + f"post('load:' + {first!r} + '&t0=' + (performance.timeOrigin + performance.now()));")
        bare = [site.painted[("floor", i)] - site.started[("floor", i)] for i in range(runs + 1)]
    finally:
        desktop.close()
        site.close()
    created, navigated, bare_nav = program[0], program[1:], bare[1:]
    ratio = median(navigated) / median(bare_nav)
    report("browser_bench", f"/usr/bin/python3 bench/browser/browser_bench.py --runs {runs}", [
        (f"Address to first paint of a loopback page, ms, {runs} navigations each", table(
            ["road", "median", "min", "max"], [
                ["Web Browser: submit to first paint in the native view", median(navigated), min(navigated), max(navigated)],
                ["bare WebKitGTK window: load request to first paint", median(bare_nav), min(bare_nav), max(bare_nav)],
            ])),
        ("First page of each (the program makes its native view here)", table(
            ["road", "ms"], [["Web Browser, first address", created],
                             ["show command alone, new view (median of 3, before the app opens)", median(direct)],
                             ["bare window, first navigation", bare[0]]])),
        ("Ratio", f"program / bare window (medians of the navigations): {ratio:.2f}×"),
    ], {"program": program, "bare": bare, "direct": direct, "ratio": ratio})


if __name__ == "__main__":
    main()
