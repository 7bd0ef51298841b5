"""Helpers for tests that look at the program from outside: X windows, the
tray over D-Bus, a loopback web server on another origin, and the program
joined to the workspace stand-in as it joins a server."""
import base64
import contextlib
import http.server
import json
import os
import re
import subprocess
import threading
import time
from pathlib import Path

from conftest import FIXTURES, wait_for
from webdriver import WebDriverError

TITLE = "Orlinde Razadozaz"


def x(env, *argv):
    return subprocess.run(list(argv), env=env, capture_output=True, text=True, timeout=20).stdout


def main_window_id(env, pid=None):
    by_pid = ["--pid", str(pid)] if pid else []
    ids = x(env, "xdotool", "search", "--onlyvisible", *by_pid, "--name", f"^{TITLE}$").split()
    return ids[-1] if ids else None


def window_geometry(env, wid):
    info = x(env, "xwininfo", "-id", wid)
    return int(re.search(r"Width: (\d+)", info)[1]), int(re.search(r"Height: (\d+)", info)[1])


def min_size_hint(env, wid):
    hints = x(env, "xprop", "-id", wid, "WM_NORMAL_HINTS")
    m = re.search(r"minimum size: (\d+) by (\d+)", hints)
    return (int(m[1]), int(m[2])) if m else None


@contextlib.contextmanager
def dragging_onto_main_window(desktop, paths, top):
    """Holds a drag of `paths` from another program (at the screen's top left)
    across the main window (moved to 300, 100), down to the height `top` + 360.
    Yields the release of the mouse button."""
    source = subprocess.Popen(["/usr/bin/python3", str(FIXTURES / "dragsource" / "drag_source.py"), *map(str, paths)],
                              env=desktop.env)
    try:
        src = wait_for(lambda: x(desktop.env, "xdotool", "search", "--onlyvisible", "--name", "^drag-source$").split(),
                       what="the drag source")[0]
        x(desktop.env, "xdotool", "windowmove", src, "0", "0")
        x(desktop.env, "xdotool", "windowmove", main_window_id(desktop.env), "300", "100")
        time.sleep(0.5)
        x(desktop.env, "xdotool", "mousemove", "--sync", "60", "60", "mousedown", "1")
        for step in range(10):
            x(desktop.env, "xdotool", "mousemove", "--sync", str(80 + step * 60), str(top + step * 40))
            time.sleep(0.05)
        yield lambda: x(desktop.env, "xdotool", "mouseup", "1")
    finally:
        source.terminate()


def gdbus(env, *argv):
    return subprocess.run(["gdbus", "call", "--session", *argv], env=env, capture_output=True, text=True,
                          timeout=20)


class TrayItem:
    """The program's tray item as a tray host sees it: its menu over dbusmenu."""

    def __init__(self, env, service, path):
        self.env, self.service, self.path = env, service, path

    def prop(self, name):
        r = gdbus(self.env, "--dest", self.service, "--object-path", self.path, "--method",
                  "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", name)
        return r.stdout.strip()

    def menu_path(self):
        return re.search(r"objectpath '([^']+)'", self.prop("Menu"))[1]

    def menu_items(self):
        """[(id, label)] of the top level, in order."""
        r = gdbus(self.env, "--dest", self.service, "--object-path", self.menu_path(), "--method",
                  "com.canonical.dbusmenu.GetLayout", "0", "1", "[]")
        return [(int(i), label) for i, label in re.findall(r"\((\d+), \{[^}]*'label': <'([^']*)'>", r.stdout)]

    def click(self, label):
        ids = [i for i, text in self.menu_items() if text.replace("_", "") == label]
        assert ids, f"no menu item {label!r} in {self.menu_items()}"
        gdbus(self.env, "--dest", self.service, "--object-path", self.menu_path(), "--method",
              "com.canonical.dbusmenu.Event", str(ids[0]), "clicked", "<0>", "0")


def tray_items(desktop):
    items = []
    for line in desktop.tray_log.read_text().splitlines():
        service, path = line.split()
        items.append(TrayItem(desktop.env, service, path))
    return items


class WebServer:
    """Serves a few fixed pages on 127.0.0.1 (another origin than the app's)
    and keeps the path of every request it got."""

    def __init__(self, pages):
        outer = self
        self.requests = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                outer.requests.append(self.path)
                body = outer.pages.get(self.path.split("?")[0])
                if body is None:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.pages = {k: v.encode() for k, v in pages.items()}
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.origin = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def set_theme(s, theme, settle=0.4):
    s.execute("""if (arguments[0] === 'dark') document.documentElement.setAttribute('data-theme', 'dark');
                 else document.documentElement.removeAttribute('data-theme');""", theme)
    time.sleep(settle)


def screenshot(s, name=None, timeout=180):
    """The program's screen as PNG bytes; also written as <name>.png into
    $ORLINDE_SCREENSHOTS when that is set."""
    png = base64.b64decode(s.call("GET", "/screenshot", timeout=timeout))
    assert png[:4] == b"\x89PNG"
    out = os.environ.get("ORLINDE_SCREENSHOTS")
    if out and name:
        Path(out).mkdir(parents=True, exist_ok=True)
        (Path(out) / f"{name}.png").write_bytes(png)
    return png


def screenshots_light_and_dark(s, name, settle=0.5, timeout=180):
    """The screen in the light and then the dark theme (<name>-light.png and
    <name>-dark.png), back in the light theme after."""
    for theme in ("light", "dark"):
        set_theme(s, theme, settle)
        screenshot(s, f"{name}-{theme}", timeout)
    set_theme(s, "light", 0)


# ---- server mode ----------------------------------------------------------------

def page_ready(s):
    """The page is up, and it is not the one that set `__beforeReload`."""
    try:
        return s.execute("return !window.__beforeReload && !!document.querySelector('[data-testid=product-name]')")
    except WebDriverError:
        return False


def find(s, css):
    """The element of a CSS selector, once it is there."""
    wait_for(lambda: s.execute("return !!document.querySelector(arguments[0])", css), what=css)
    return s.find(css)


def click_button(s, label, within):
    """Clicks the button of that text within `within` (CSS), once it is there and enabled."""
    wait_for(lambda: s.execute(
        "return [...document.querySelectorAll(arguments[1] + ' button')].some(b => b.textContent.trim() === arguments[0] && !b.disabled)",
        label, within), what=f"the button {label!r}")
    s.execute("[...document.querySelectorAll(arguments[1] + ' button')].find(b => b.textContent.trim() === arguments[0]).click()",
              label, within)


def open_app(s, app_id):
    wait_for(lambda: s.execute(
        "const t = document.querySelector('[data-testid=launcher-toggle]'); if (!t) return false; t.click();"
        " const b = document.querySelector(`[data-testid=launch-${arguments[0]}]`); if (!b) return false;"
        " b.click(); return true;", app_id), what=f"the launcher's {app_id}")
    wait_for(lambda: s.execute("return !!document.querySelector(`.ow-window[data-app-id=\"${arguments[0]}\"]`)", app_id),
             what=f"the {app_id} window")


def server_home(desktop, workspace):
    """A home whose program remembers the stand-in as its server (server.json)."""
    home = desktop.home()
    (home / ".orlinde-workspace").mkdir(mode=0o700, exist_ok=True)
    (home / ".orlinde-workspace" / "server.json").write_text(json.dumps({"serverUrl": workspace.origin}))
    return home


def switch_to_server_mode(s, token, storage=""):
    """Joins as the program joins a server: the token in the credential store,
    then server mode; the page starts again with `storage` (script) run before
    the reload, and waits for the server's copy of the desktop."""
    assert s.invoke("native_secret_set", {"account": "server-join:token", "secret": token}) == ("ok", None)
    assert s.invoke("native_write_config_file", {"name": "mode.json", "content": '{"mode":"server"}'}) == ("ok", None)
    s.execute(storage + " window.__beforeReload = true; location.reload();")
    wait_for(lambda: page_ready(s), what="the page after the reload")
    # The server's copy of the desktop replaces the windows once; open apps after it.
    wait_for(lambda: "Session synced" in s.execute("return document.body.innerText"), what="the session sync")


def joined(launch, desktop, workspace, keyring_bus, storage="", user="ada"):
    """The program joined to the stand-in as `user`, with `storage` (script) run before the reload."""
    s = launch(home=server_home(desktop, workspace), env={"DBUS_SESSION_BUS_ADDRESS": keyring_bus})
    switch_to_server_mode(s, workspace.token(user)["token"], storage)
    return s


def text_of(s, css):
    return s.execute("return document.querySelector(arguments[0])?.textContent ?? null", css)
