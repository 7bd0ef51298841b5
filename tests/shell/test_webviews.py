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

# Nesting far past any stack, well under the bridge's size limit; then a
# plain post to show that the program is still there to hear it.
NESTED = """<html><body><script>
const b = window.__OrlindeWorkspaceNativeBridge;
fetch('ow-bridge://send', {method: 'POST', body: '['.repeat(120000) + ']'.repeat(120000)})
  .then(r => r.status, e => 'failed: ' + e)
  .then(status => b.post({nestedStatus: status}));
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
              "/nested.html": NESTED,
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
    # On a busy machine xwd now and then ends without a picture: ask again.
    for _ in range(3):
        run = subprocess.run(["xwd", "-silent", "-root"], env=env, capture_output=True, timeout=20)
        data = run.stdout
        if len(data) >= 100:
            break
    else:
        raise AssertionError(f"xwd gave no picture (exit {run.returncode}): {run.stderr[-300:]!r}")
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


@pytest.fixture
def app(launch):
    def start(**env):
        s = launch(env=checked_env(**env))
        for name in ("pwa-bridge-inbound", "embedded-webview-navigated"):
            assert s.execute(LISTEN, name)
        return s
    return start


def inbound(s, view):
    return [p["message"] for p in events(s, "pwa-bridge-inbound") if p["viewId"] == view]


def test_embedded_pages_reach_nothing_of_the_app_but_the_bridge(app, site):
    s = app()
    # The id keeps its blanks in navigation events; the label (and so the
    # bridge) uses the trimmed id.
    assert show(s, " pwa-probe ", site.origin + "/probe.html", [0, 0, 300, 200]) == ("ok", None)
    probe = wait_for(lambda: next(iter(inbound(s, "pwa-probe")), None), timeout=20, what="the probe's report")
    assert probe == {"probe": "start", "interface": "undefined",
                     "ipc": [400, '"Command native_take_pending_open_path not allowed by ACL"'],
                     "get": 405, "notJson": 200, "tooLarge": 413}
    assert {"viewId": " pwa-probe ", "url": site.origin + "/probe.html"} in events(s, "embedded-webview-navigated")

    # A frame of another origin posting straight to the scheme is not heard;
    # the top-level page is.
    assert show(s, "pwa-frames", site.origin + "/frames.html", [0, 0, 300, 200]) == ("ok", None)
    assert wait_for(lambda: inbound(s, "pwa-frames"), timeout=20, what="the top page's post") == \
        [{"from": "top", "bridgeInFrame": False}]

    # The page may not go to the app's own pages.
    assert show(s, "pwa-leave", site.origin + "/leave.html", [0, 0, 300, 200]) == ("ok", None)
    assert wait_for(lambda: inbound(s, "pwa-leave"), timeout=20, what="the page's report") == \
        [{"stayed": site.origin + "/leave.html"}]
    time.sleep(0.5)
    assert [p for p in events(s, "embedded-webview-navigated") if p["viewId"] == "pwa-leave"] == \
        [{"viewId": "pwa-leave", "url": site.origin + "/leave.html"}]
    assert all(p["viewId"] in ("pwa-probe", "pwa-frames", "pwa-leave") for p in events(s, "pwa-bridge-inbound"))


def test_messages_delivered_into_a_page(app, site):
    s = app()
    assert s.invoke("native_pwa_bridge_post", {"viewId": "pwa-echo", "message": 1}) == \
        ("err", "embedded webview not active")
    assert show(s, "pwa-echo", site.origin + "/echo.html", [0, 0, 300, 200]) == ("ok", None)
    wait_for(lambda: inbound(s, "pwa-echo"), timeout=20, what="the page to be ready")

    def deliver(message):
        assert s.invoke("native_pwa_bridge_post", {"viewId": " pwa-echo", "message": message}) == ("ok", None)

    def echoed(count):
        got = wait_for(lambda: (lambda m: m if len(m) >= count else None)(inbound(s, "pwa-echo")[1:]), timeout=20,
                       what=f"{count} echoes")
        return [(e["tag"], e["m"]) for e in got]

    # Queued until the page subscribes, then handed over in order, even past
    # a handler that throws; the value arrives unchanged.
    for message in ("throw", "a", {"z": [1, None], "b": "ü"}):
        deliver(message)
    assert echoed(3) == [("h1", "throw"), ("h1", "a"), ("h1", {"b": "ü", "z": [1, None]})]
    deliver("d")
    # "swap" subscribes a second handler and unsubscribes the first, which
    # must not remove the second.
    deliver("swap")
    deliver("e")
    assert echoed(6)[3:] == [("h1", "d"), ("h1", "swap"), ("h2", "e")]
    # Without a handler, messages wait again until the next subscribe.
    deliver("unsub")
    deliver("f")
    deliver(None)
    assert echoed(9)[6:] == [("h2", "unsub"), ("h3", "f"), ("h3", None)]


def test_deeply_nested_messages_are_refused_and_the_program_lives(app, site):
    s = app()
    assert show(s, "pwa-nested", site.origin + "/nested.html", [0, 0, 300, 200]) == ("ok", None)
    assert wait_for(lambda: inbound(s, "pwa-nested"), timeout=30, what="the page's report") == [{"nestedStatus": 400}]

    # The same from the main page, as a command argument. The engine's own
    # writer cannot nest that deep, so the page hands over the text itself.
    post_nested = """
        const [depth] = arguments;
        const text = '{"viewId":"pwa-nested","message":' + '['.repeat(depth) + '1' + ']'.repeat(depth) + '}';
        const write = JSON.stringify;
        JSON.stringify = () => text;
        try {
          return window.__ORLINDE__.invoke('native_pwa_bridge_post', {}).then(v => ['ok', v], e => ['err', e]);
        } finally {
          JSON.stringify = write;
        }"""
    assert s.execute(post_nested, 100000) == [
        "err", "invalid JSON in the arguments of native_pwa_bridge_post: nested deeper than 256 levels"]
    # A message within the bound still travels.
    assert s.execute(post_nested, 250) == ["ok", None]
    assert s.invoke("native_get_workspace_root")[0] == "ok"


def test_navigation_events_and_nav_actions(app, site):
    s = app()
    root = site.origin.replace("http:", "HTTP:")
    assert show(s, "nav", root, [0, 0, 300, 200]) == ("ok", None)
    # The same address spelled differently is not loaded again.
    normalised = site.origin + "/"
    assert show(s, "nav", normalised, [0, 0, 300, 200]) == ("ok", None)
    wait_event(s, "embedded-webview-navigated", lambda p: p == {"viewId": "nav", "url": normalised})
    assert show(s, "nav", site.origin + "/cyan.html", [0, 0, 300, 200]) == ("ok", None)
    wait_event(s, "embedded-webview-navigated", lambda p: p["url"].endswith("/cyan.html"))
    assert s.invoke("native_embedded_webview_nav", {"viewId": "nav", "action": "back"}) == ("ok", None)
    wait_for(lambda: [p["url"] for p in events(s, "embedded-webview-navigated")].count(normalised) == 2,
             what="going back")
    assert s.invoke("native_embedded_webview_nav", {"viewId": "nav", "action": "Back"}) == \
        ("err", "unknown embedded webview nav action: Back")
    assert s.invoke("native_embedded_webview_nav", {"viewId": "nowhere", "action": "Back"}) == \
        ("err", "embedded webview not active")
    assert s.invoke("native_embedded_webview_nav", {"viewId": "nav", "action": "reload"}) == ("ok", None)
    wait_for(lambda: site.hits("/") == 2, what="the reload")
    time.sleep(0.5)
    # One event for each load, none for the show that named the same address.
    assert [p["url"] for p in events(s, "embedded-webview-navigated")] == \
        [normalised, site.origin + "/cyan.html", normalised, normalised]

    # Closed, the same address loads again in a new view.
    assert s.invoke("native_close_embedded_webview", {"viewId": "nav"}) == ("ok", None)
    assert s.invoke("native_close_embedded_webview", {"viewId": "nav"}) == ("ok", None)
    assert show(s, "nav", site.origin + "/cyan.html", [0, 0, 300, 200]) == ("ok", None)
    wait_for(lambda: site.hits("/cyan.html") == 2, what="the page loaded anew")


def test_command_errors_come_back_in_order(app, site):
    s = app()
    bounds = {"x": 0, "y": 0, "width": 10, "height": 10}
    cases = [
        ("native_show_embedded_webview", {"viewId": "a.b", "url": "  ", "bounds": bounds}, "URL is required"),
        ("native_show_embedded_webview", {"viewId": "a b", "url": "http://x/", "bounds": bounds},
         "Embedded webview id must be alphanumeric, dash, or underscore"),
        ("native_show_embedded_webview", {"viewId": "\u00e9", "url": "http://x/", "bounds": bounds},
         "Embedded webview id must be alphanumeric, dash, or underscore"),
        ("native_show_embedded_webview", {"viewId": "  ", "url": "http://x/", "bounds": bounds},
         "Embedded webview id is required"),
        ("native_show_embedded_webview", {"viewId": "v", "url": "ftp://x/", "bounds": bounds},
         "Collabora URL must use http or https"),
        ("native_show_embedded_webview", {"viewId": "v", "url": "orlinde://localhost/", "bounds": bounds},
         "Collabora URL must use http or https"),
        ("native_show_embedded_webview", {"viewId": "v", "url": "http://x/", "bounds": dict(bounds, width=0)},
         "Embedded Collabora bounds must be positive"),
        ("native_update_embedded_webview_bounds", {"viewId": "a.b", "bounds": dict(bounds, height=-1)},
         "Embedded Collabora bounds must be positive"),
        ("native_update_embedded_webview_bounds", {"viewId": "v", "bounds": bounds},
         "Embedded Collabora webview not active"),
        ("native_update_embedded_collabora_bounds", {"bounds": bounds}, "Embedded Collabora webview not active"),
        ("native_hide_embedded_webview", {"viewId": "never"}, None),
        ("native_hide_embedded_collabora", {}, None),
        ("native_close_embedded_webview", {"viewId": "never"}, None),
        ("native_pwa_bridge_post", {"viewId": "", "message": 1}, "Embedded webview id is required"),
        ("native_open_collabora_window", {"url": "file:///etc/passwd"}, "Collabora URL must use http or https"),
        ("native_open_external_url", {"url": "   "}, "URL is required"),
        ("native_open_external_url", {"url": "javascript:alert(1)"}, "External URL must use http, https, mailto or tel"),
        ("native_open_external_url", {"url": "--help"}, 'External URL must not start with "-"'),
    ]
    for command, args, error in cases:
        assert s.invoke(command, args) == (("ok", None) if error is None else ("err", error)), (command, args)
    kind, message = s.invoke("native_show_embedded_webview", {"viewId": "v", "url": "http://[::1", "bounds": bounds})
    assert kind == "err" and message.startswith("Invalid Collabora URL: ")
    kind, message = s.invoke("native_show_embedded_webview", {"viewId": "v", "url": "http://x/", "bounds": [1, 2, 3]})
    assert kind == "err" and "invalid length 3" in message
    kind, message = s.invoke("native_show_embedded_webview", {"viewId": "v", "url": "http://x/", "bounds": {"x": 1}})
    assert kind == "err" and "missing field `y`" in message


def test_office_document_window(app, site, desktop):
    s = app()
    office = site.origin + "/office.html"
    assert s.invoke("native_open_collabora_window", {"url": f"  {office}  "}) == ("ok", None)
    wid = wait_for(lambda: (x(desktop.env, "xdotool", "search", "--onlyvisible", "--name", "^Collabora$").split()
                            or [None])[-1], what="the office window")
    assert window_geometry(desktop.env, wid) == (1280, 860)
    assert min_size_hint(desktop.env, wid) == (960, 640)
    wait_for(lambda: "/report?interface=undefined&bridge=undefined" in site.requests, what="the page's report")

    # Minimised, the next call loads the page again and brings it back.
    x(desktop.env, "xdotool", "windowminimize", "--sync", wid)
    assert s.invoke("native_open_collabora_window", {"url": office}) == ("ok", None)
    wait_for(lambda: site.hits("/office.html") == 2, what="the second load")
    wait_for(lambda: "IsViewable" in x(desktop.env, "xwininfo", "-id", wid), what="the window restored")

    # Closing it leaves the program running; the next call makes it anew.
    x(desktop.env, "wmctrl", "-i", "-c", wid)
    wait_for(lambda: not x(desktop.env, "xdotool", "search", "--name", "^Collabora$").strip(), what="the close")
    assert s.execute("return document.title") == "Orlinde Razadozaz"
    assert s.invoke("native_open_collabora_window", {"url": office}) == ("ok", None)
    wait_for(lambda: site.hits("/office.html") == 3, what="a new office window")


def test_sign_in_through_the_system_browser(app, site, tmp_path):
    opened, report = tmp_path / "opened.log", tmp_path / "browser.json"
    s = app(FAKE_XDG_OPEN_LOG=str(opened), FAKE_OAUTH_REPORT=str(report),
            FAKE_OAUTH_QUERY="auth_token=abc&auth_error=access_denied&auth_token=a%20b%2Bc+d")
    start = site.origin + "/api/auth/oidc/start?prompt=login#top"
    result = s.invoke("native_oauth_loopback_capture", {"startUrl": start, "timeoutSecs": 30})
    assert result == ("ok", {"token": "a b+c d", "error": "access_denied", "timedOut": False, "state": None})
    [[url]] = [json.loads(line) for line in opened.read_text().splitlines()]
    assert re.fullmatch(re.escape(site.origin + "/api/auth/oidc/start?prompt=login&returnTo=http%3A%2F%2F127.0.0.1%3A")
                        + r"\d+" + re.escape("%2Fdone#top"), url)
    answers = json.loads(wait_for(lambda: report.exists() and report.read_text(), what="the browser's report"))
    # Stray requests got 404 and did not end the wait; the return got the page.
    assert answers["stray"].startswith("HTTP/1.1 404 ")
    assert answers["post"].startswith("HTTP/1.1 404 ")
    assert answers["return"].startswith("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n")
    assert "<h2>You're signed in</h2>" in answers["return"]

    assert s.invoke("native_oauth_loopback_capture", {"startUrl": "ftp://x/", "timeoutSecs": 30}) == \
        ("err", "start URL must be http or https")
    assert s.invoke("native_open_external_url", {"url": " https://example.com/a b"}) == ("ok", None)
    assert json.loads(opened.read_text().splitlines()[-1]) == [" https://example.com/a b"]
