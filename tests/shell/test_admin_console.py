"""The Admin Console in the real program connected to a workspace server (the
stand-in): signed in as its administrator, the console shows every tab, lists
the enrolled device from the server and queues a remote action on it."""
import json
import subprocess
import tempfile
import time

import pytest

from conftest import FIXTURES, wait_for
from helpers import screenshots_light_and_dark
from webdriver import WebDriverError


def js(s, expression, *args):
    return s.execute(f"return {expression}", *args)


def page_ready(s):
    try:
        return s.execute("return !window.__beforeReload && !!document.querySelector('[data-testid=product-name]')")
    except WebDriverError:
        return False  # between the two pages


def test_admin_console_in_server_mode(launch, desktop, workspace, keyring_bus):
    home = desktop.home()
    (home / ".orlinde-workspace").mkdir(mode=0o700)
    (home / ".orlinde-workspace" / "server.json").write_text(json.dumps({"serverUrl": workspace.origin}))
    ada = workspace.token("ada")["token"]
    workspace.call("POST", "/api/devices/enroll", {"deviceId": "dev-1", "runtime": "native-shell", "platform": "linux",
                                                   "hostname": "ada-laptop", "appVersion": "0.0.0"}, token=ada)
    admin = workspace.token("admin", factors={"mfaSatisfied": True})

    # Joined to the stand-in as the program joins a server: its address in
    # server.json, the token in the credential store, then server mode; the
    # page starts again (it starts in local mode, where it needs no token).
    s = launch(home=home, env={"DBUS_SESSION_BUS_ADDRESS": keyring_bus})
    assert s.invoke("native_secret_set", {"account": "server-join:token", "secret": admin["token"]}) == ("ok", None)
    assert s.invoke("native_write_config_file", {"name": "mode.json", "content": '{"mode":"server"}'}) == ("ok", None)
    s.execute("window.__beforeReload = true; location.reload()")
    wait_for(lambda: page_ready(s), what="the page after reload")
    # The server's copy of the desktop replaces the windows once; open the console after it.
    wait_for(lambda: "Session synced" in js(s, "document.body.innerText"), what="the session sync")
    wait_for(lambda: js(s, "(() => { const t = document.querySelector('[data-testid=launcher-toggle]');"
                           " if (!t) return false; t.click();"
                           " const b = document.querySelector('[data-testid=launch-admin-console]');"
                           " if (!b) return false; b.click(); return true; })()"), what="the launcher's Admin Console")
    win = ".ow-window[data-app-id='admin-console']"
    tabs = wait_for(lambda: js(s, "[...document.querySelectorAll(arguments[0] + ' [role=tab]')].map((t) => t.textContent)", win) or None,
                    what="the console's tabs")
    assert tabs == ["Auth Posture", "Users", "Devices", "App Bundles", "Requests", "Sessions", "AI", "Branding"]
    js(s, "[...document.querySelectorAll(arguments[0] + ' [role=tab]')].find((t) => t.textContent === 'Devices').click()", win)
    wait_for(lambda: js(s, "!!document.querySelector(arguments[0] + ' [data-device=\"dev-1\"]')", win), what="the device row")
    js(s, "document.querySelector(arguments[0] + ' [data-device=\"dev-1\"]').click()", win)
    wait_for(lambda: js(s, "!!document.querySelector(arguments[0] + ' [aria-label=\"Remote actions\"] button')", win),
             what="the remote actions")
    js(s, "[...document.querySelectorAll(arguments[0] + ' [aria-label=\"Remote actions\"] button')]"
          ".find((b) => b.textContent === 'refresh_policy').click()", win)
    wait_for(lambda: js(s, "[...document.querySelectorAll(arguments[0] + ' [role=status]')].some((e) => e.textContent === 'refresh_policy queued')", win),
             what="the queued message")
    queued = workspace.requests(method="POST", path="/api/devices/actions/u-ada/dev-1")
    assert [r["body"] for r in queued] == [{"type": "refresh_policy", "payload": {}}]
    assert queued[0]["headers"]["authorization"] == f"Bearer {admin['token']}"
    js(s, "document.querySelector(arguments[0] + ' button[aria-label=\"Maximize\"]')?.click()", win)
    time.sleep(0.3)
    screenshots_light_and_dark(s, "admin-console-devices", settle=0.4)
