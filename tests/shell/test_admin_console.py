"""The Admin Console in the real program connected to a workspace server (the
stand-in): signed in as its administrator, the console shows every tab, lists
the enrolled device from the server and queues a remote action on it."""
import time

from conftest import wait_for
from helpers import open_app, screenshots_light_and_dark, server_home, switch_to_server_mode


def js(s, expression, *args):
    return s.execute(f"return {expression}", *args)


def test_admin_console_in_server_mode(launch, desktop, workspace, keyring_bus):
    home = server_home(desktop, workspace)
    ada = workspace.token("ada")["token"]
    workspace.call("POST", "/api/devices/enroll", {"deviceId": "dev-1", "runtime": "native-shell", "platform": "linux",
                                                   "hostname": "ada-laptop", "appVersion": "0.0.0"}, token=ada)
    admin = workspace.token("admin", factors={"mfaSatisfied": True})
    s = launch(home=home, env={"DBUS_SESSION_BUS_ADDRESS": keyring_bus})
    switch_to_server_mode(s, admin["token"])
    open_app(s, "admin-console")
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
