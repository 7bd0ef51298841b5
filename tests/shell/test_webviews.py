"""Embedded webviews over the main page, the page bridge, the office-document
window, the sign-in receiver and the system browser, in the real program."""
import json
import os
import re
import struct
import subprocess
import threading
import time
import http.server
import urllib.parse
from pathlib import Path

import pytest

from conftest import FIXTURES, Desktop, Shell, wait_for
from helpers import main_window_id, min_size_hint, window_geometry, x

FAKEBIN = FIXTURES / "fakebin-webviews"
MAGENTA = (255, 0, 255)

LISTEN = """
window.__events = window.__events || [];
const [name] = arguments;
return window.__ORLINDE__.listen(name, e => window.__events.push([name, e.payload])).then(() => true);
"""


class Site:
    """Pages on 127.0.0.1 (another origin than the app's) that records what it served."""

    def __init__(self, pages):
        outer = self
        self.requests = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                outer.requests.append(self.path)
                path = urllib.parse.urlsplit(self.path).path
                body = outer.pages.get(path)
                if body is None:
                    self.send_error(404)
                    return
                body = body.replace("{{OTHER}}", outer.other_origin).encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.pages = pages
        self.other_origin = ""
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.origin = f"http://127.0.0.1:{self.port}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def hits(self, path):
        return sum(1 for p in self.requests if urllib.parse.urlsplit(p).path == path)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def solid(colour):
    return f"<html><body style='margin:0;background:{colour}'></body></html>"


# A page that reports, through the bridge, what it can reach of the app and
# what the bridge scheme answers.
PROBE = """<html><body style='margin:0;background:#00ff00'><script>
const status = (init) => fetch('ow-bridge://send', init).then(r => r.status, e => 'failed: ' + e);
(async () => {
  const ipc = await fetch('orlinde://localhost/__ipc/native_take_pending_open_path', {method: 'POST', body: '{}'})
    .then(r => r.text().then(t => [r.status, t]), e => ['failed', String(e)]);
  window.__OrlindeWorkspaceNativeBridge.post({probe: 'start', interface: typeof window.__ORLINDE__, ipc,
    get: await status({method: 'GET'}),
    notJson: await status({method: 'POST', body: 'not json'}),
    tooLarge: await status({method: 'POST', body: JSON.stringify('x'.repeat(1100000))})});
})();
</script></body></html>"""

# Echoes what it is handed, tagged with the handler that got it. It
# subscribes late, swaps handlers on "swap", and on "unsub" unsubscribes and
# subscribes again a little later.
ECHO = """<html><body style='margin:0;background:#0000ff'><script>
const bridge = window.__OrlindeWorkspaceNativeBridge;
let un1, un2;
const echo = (tag) => (m) => {
  bridge.post({tag, m});
  if (m === 'throw') throw new Error('handler failure');
  if (m === 'swap') { un2 = bridge.subscribe(echo('h2')); un1(); }
  if (m === 'unsub') { un2(); setTimeout(() => bridge.subscribe(echo('h3')), 1000); }
};
bridge.post({ready: true});
setTimeout(() => { un1 = bridge.subscribe(echo('h1')); }, 2500);
</script></body></html>"""

# A frame of another origin inside the page posts straight to the scheme;
# only the top-level page's own post may count.
FRAME_HOST = """<html><body style='margin:0;background:#ffff00'>
<iframe src='{{OTHER}}/frame.html'></iframe><script>
window.addEventListener('message', (e) => {
  if (e.data === 'frame posted') window.__OrlindeWorkspaceNativeBridge.post({from: 'top', bridgeInFrame: false});
});
</script></body></html>"""

FRAME = """<html><body><script>
fetch('ow-bridge://send', {method: 'POST', body: JSON.stringify({from: 'frame'})})
  .catch(() => {}).finally(() => parent.postMessage('frame posted', '*'));
</script></body></html>"""

LEAVE_FOR_APP = """<html><body style='margin:0;background:#ff00ff'><script>
setTimeout(() => { location.href = 'orlinde://localhost/index.html'; }, 100);
setTimeout(() => window.__OrlindeWorkspaceNativeBridge.post({stayed: location.href}), 1500);
</script></body></html>"""


@pytest.fixture
def site():
    other = Site({"/frame.html": FRAME})
    s = Site({"/magenta.html": solid("#ff00ff"), "/cyan.html": solid("#00ffff"), "/probe.html": PROBE,
              "/echo.html": ECHO, "/": solid("#808080"), "/frames.html": FRAME_HOST, "/leave.html": LEAVE_FOR_APP,
              "/office.html": "<html><head><title>office</title></head><body><script>"
                              "fetch('/report?interface=' + typeof window.__ORLINDE__ + '&bridge=' +"
                              " typeof window.__OrlindeWorkspaceNativeBridge);</script></body></html>"})
    s.other_origin = other.origin
    yield s
    s.close()
    other.close()


def checked_env(**extra):
    # Any GTK or GLib critical ends the program, and so fails the test.
    return {"G_DEBUG": "fatal-criticals", "PATH": f"{FAKEBIN}:{os.environ.get('PATH', '/usr/bin:/bin')}", **extra}


def events(s, name=None):
    got = s.execute("return window.__events || []")
    return [payload for n, payload in got if name is None or n == name]


def wait_event(s, name, predicate=lambda p: True, what=None):
    return wait_for(lambda: next((p for p in events(s, name) if predicate(p)), None), timeout=20,
                    what=what or name)


# ---- screenshots of the main window ------------------------------------------

def screenshot(env, wid):
    """(rows, step, left, top): the screen's pixels, each row B G R (X) per pixel, and
    where the window's inside begins. The whole screen is read: at scale 2
    the window is larger than the screen, which a read of the window refuses."""
    info = x(env, "xwininfo", "-id", wid)
    left = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info)[1])
    top = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info)[1])
    data = subprocess.run(["xwd", "-silent", "-root"], env=env, capture_output=True, timeout=20).stdout
    header = struct.unpack(">25I", data[:100])
    header_size, width, height = header[0], header[4], header[5]
    byte_order, bits_per_pixel, bytes_per_line, ncolors = header[7], header[11], header[12], header[19]
    assert bits_per_pixel in (24, 32) and byte_order == 0, "expected a little-endian true-colour screen"
    step = bits_per_pixel // 8
    start = header_size + ncolors * 12
    rows = [data[start + y * bytes_per_line: start + y * bytes_per_line + width * step] for y in range(height)]
    return rows, step, left, top


def colour_box(env, wid, rgb):
    """(left, top, width, height) of the pixels of exactly this colour, or None."""
    rows, step, origin_x, origin_y = screenshot(env, wid)
    needle = bytes((rgb[2], rgb[1], rgb[0]))
    top = bottom = left = right = None
    for y, row in enumerate(rows):
        first = row.find(needle)
        while first != -1 and first % step:
            first = row.find(needle, first + 1)
        if first == -1:
            continue
        last = row.rfind(needle)
        while last != -1 and last % step:
            last = row.rfind(needle, 0, last + 2)
        top = y if top is None else top
        bottom = y
        left = first // step if left is None else min(left, first // step)
        right = last // step if right is None else max(right, last // step)
    if top is None:
        return None
    return left - origin_x, top - origin_y, right - left + 1, bottom - top + 1


def wait_box(env, wid, rgb, expected, what):
    try:
        return wait_for(lambda: colour_box(env, wid, rgb) == expected, timeout=20, what=what)
    except TimeoutError:
        raise AssertionError(f"{what}: saw {colour_box(env, wid, rgb)}, expected {expected}") from None


def show(s, view, url, bounds):
    return s.invoke("native_show_embedded_webview", {"viewId": view, "url": url, "bounds": bounds})


def update(s, view, bounds):
    return s.invoke("native_update_embedded_webview_bounds", {"viewId": view, "bounds": bounds})


def logical_box(box, scale):
    """Where a rectangle in physical pixels lands once placed in logical pixels."""
    def rnd(v):
        q = v / scale
        return int(q + 0.5) if q >= 0 else -int(-q + 0.5)
    return tuple(rnd(v) * scale for v in box)


@pytest.fixture(scope="module")
def desktop_scale2():
    d = Desktop(scale=2)
    yield d
    d.close()


@pytest.mark.parametrize("scale", [1, 2])
def test_views_lie_exactly_where_the_page_asks(scale, desktop, desktop_scale2, site):
    d = desktop if scale == 1 else desktop_scale2
    shell = Shell(d, env=checked_env())
    try:
        s = shell.session
        wid = wait_for(lambda: main_window_id(d.env), what="the main window")
        magenta, cyan = site.origin + "/magenta.html", site.origin + "/cyan.html"

        # A new view sits at its rounded position and size...
        assert show(s, "place", magenta, {"x": 100.7, "y": 80.2, "width": 400.9, "height": 300.9}) == ("ok", None)
        wait_box(d.env, wid, MAGENTA, logical_box((101, 80, 401, 301), scale), "the new view")
        # ...and from its first update on at the truncated rectangle, 16 pixels shorter.
        assert update(s, "place", {"x": 100.7, "y": 80.2, "width": 400.9, "height": 300.9}) == ("ok", None)
        wait_box(d.env, wid, MAGENTA, (100, 80, 400, 284), "the first update")
        assert update(s, "place", [300, 200, 250, 116.9]) == ("ok", None)
        wait_box(d.env, wid, MAGENTA, (300, 200, 250, 100), "an update given as an array")

        # A second view joins the same overlay; the first stays where it is.
        assert show(s, "second", cyan, [700, 100, 200, 150]) == ("ok", None)
        assert update(s, "second", [700, 100, 200, 150]) == ("ok", None)
        wait_box(d.env, wid, (0, 255, 255), (700, 100, 200, 134), "the second view")
        assert colour_box(d.env, wid, MAGENTA) == (300, 200, 250, 100)

        # 16.9 pixels high leaves nothing to show.
        assert update(s, "place", [300, 200, 250, 16.9]) == ("ok", None)
        wait_box(d.env, wid, MAGENTA, None, "a view 16 pixels high")

        # Hidden and shown again (same address: no reload) at new bounds.
        assert s.invoke("native_hide_embedded_webview", {"viewId": "place"}) == ("ok", None)
        assert show(s, "place", magenta, [40, 60, 300, 216]) == ("ok", None)
        wait_box(d.env, wid, MAGENTA, (40, 60, 300, 200), "the view shown again")

        # Closed, then shown anew: it does not inherit the old rectangle.
        assert s.invoke("native_close_embedded_webview", {"viewId": "place"}) == ("ok", None)
        wait_box(d.env, wid, MAGENTA, None, "the closed view")
        assert show(s, "place", magenta, [500, 400, 300, 200]) == ("ok", None)
        wait_box(d.env, wid, MAGENTA, logical_box((500, 400, 300, 200), scale), "the view made anew")
        assert update(s, "place", [500, 400, 300, 200]) == ("ok", None)
        wait_box(d.env, wid, MAGENTA, (500, 400, 300, 184), "the new view's own update")
        assert s.execute("return document.title") == "Orlinde Razadozaz"
    finally:
        shell.close()
