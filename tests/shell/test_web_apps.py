"""Installed web apps in the real program: a fixture site (a stand-in
instance on a second loopback origin) installed from its URL in the App
Store, opened in its native view, answering its bridge calls; a page of
another origin in that view gets nothing from the desktop."""
import os

import pytest

from conftest import wait_for
from helpers import joined, open_app, screenshot, text_of
from workspace_server import ControlError

LISTEN = """
window.__events = window.__events || [];
const [name] = arguments;
return window.__ORLINDE__.listen(name, e => window.__events.push([name, e.payload])).then(() => true);
"""


def events(s, name):
    return [p for n, p in s.execute("return window.__events || []") if n == name]


@pytest.fixture
def site(workspace):
    other = workspace.instance()
    yield other
    other.close()


def test_a_site_installed_from_its_url_talks_through_its_native_view(launch, desktop, workspace, keyring_bus, site, tmp_path):
    elsewhere = workspace.instance()
    try:
        site.control("POST", "/site", {"manifest": {"name": "Fixture", "start_url": f"/app/?auto=1&next={elsewhere.origin}/app/%3Fauto%3D1"}})
        # The joined server's catalog declares the app's consent (the program's
        # own page serves no catalog): installed as "pwa-fixture", it may talk to IPC Lab.
        workspace.control("POST", "/catalog", {"entries": [{
            "id": "fixture", "title": "Fixture", "appType": "web-app",
            "webAppConfig": {"verifiedStartUrl": site.origin + "/app/"},
            "ipcCapability": {"send": ["ipc-lab"], "receive": True, "accepts": ["ipc-lab"]}}]})
        s = joined(launch, desktop, workspace, keyring_bus, """localStorage.setItem('orlinde-workspace-feature-pwa-bridge', 'true');
                     localStorage.setItem('orlinde-workspace-sdk-permissions', JSON.stringify([
                       {appId: 'pwa-fixture', capabilities: ['ipc.send', 'ipc.receive']},
                       {appId: 'ipc-lab', capabilities: ['ipc.send', 'ipc.receive']}]));""")
        for name in ("pwa-bridge-inbound", "embedded-webview-navigated"):
            assert s.execute(LISTEN, name)

        open_app(s, "app-store")
        wait_for(lambda: s.execute("return !!document.querySelector('#ow-store-url')"), what="the App Store's view")
        field = s.find("#ow-store-url")
        s.send_keys(field, site.origin + "/")
        s.execute("[...document.querySelectorAll('.ow-store__url button')].find(b => b.textContent === 'Install').click()")
        assert wait_for(lambda: (lambda t: t if t and "manifest" not in t else None)(text_of(s, "[data-testid=store-message]")),
                        what="the install's outcome") == '"Fixture" installed successfully!'
        if os.environ.get("ORLINDE_SCREENSHOTS"):
            screenshot(s, "app-store-installed")

        open_app(s, "ipc-lab")
        open_app(s, "pwa-fixture")
        view = wait_for(lambda: next((p["viewId"] for p in events(s, "embedded-webview-navigated")
                                      if p["url"].startswith(site.origin)), None), what="the native view")
        assert view.startswith("pwa-pwa-fixture-")

        def received(origin):
            return [p["message"] for p in events(s, "pwa-bridge-inbound")
                    if p["viewId"] == view and p["message"].get("kind") == "fixture-received" and p["message"]["origin"] == origin]

        answers = wait_for(lambda: (lambda r: r if len(r) >= 2 else None)(received(site.origin)), timeout=30, what="both answers")
        by_id = {a["message"]["id"]: a["message"] for a in answers}
        assert by_id["theme"] == {"kind": "sdk-response", "id": "theme", "ok": True, "value": "light"}
        assert by_id["send"] == {"kind": "sdk-response", "id": "send", "ok": True}
        wait_for(lambda: text_of(s, "[data-testid=ipc-lab] h3") == "Received Messages (1)", what="IPC Lab's list")

        # The site sends the view on to another origin, whose page tries the same.
        wait_for(lambda: any(p["viewId"] == view and p["url"].startswith(elsewhere.origin)
                             for p in events(s, "embedded-webview-navigated")), what="the second page")
        probes = wait_for(lambda: [p["message"] for p in events(s, "pwa-bridge-inbound")
                                   if p["viewId"] == view and p["message"].get("kind") == "fixture-probe"
                                   and p["message"]["origin"] == elsewhere.origin] or None, timeout=30, what="the second page's probe")
        # The desktop's command channel refuses it, and its interface is not there.
        status, detail = probes[0]["ipc"]
        assert probes[0]["interface"] == "undefined"
        assert status == "failed" or (status == 400 and "not allowed" in detail)
        # Its calls reach the page's event stream, posted before its probe,
        # but the host answers none of them.
        assert [p["message"]["id"] for p in events(s, "pwa-bridge-inbound") if p["viewId"] == view
                and p["message"].get("kind") == "sdk-call" and p["message"]["id"] in ("send", "theme")] == ["send", "theme", "send", "theme"]
        # A marker posted to the view after those calls were seen comes back
        # after any answer the host could have posted to them: posts to a view
        # arrive in the order they were made.
        assert s.invoke("native_pwa_bridge_post", {"viewId": view, "message": {"kind": "marker"}}) == ("ok", None)
        wait_for(lambda: received(elsewhere.origin), what="the marker's echo")
        assert [r["message"] for r in received(elsewhere.origin)] == [{"kind": "marker"}]
        # Still only the one message for IPC Lab: the second page's send went nowhere.
        assert text_of(s, "[data-testid=ipc-lab] h3") == "Received Messages (1)"
    finally:
        elsewhere.close()


def test_the_sample_apps_talk_over_the_bus(launch, desktop, workspace, keyring_bus, tmp_path):
    s = joined(launch, desktop, workspace, keyring_bus)
    open_app(s, "hello-workspace")
    wait_for(lambda: text_of(s, "[data-testid=hello-workspace] [data-testid=last-ipc]"), what="Hello Razadozaz")
    open_app(s, "ipc-lab")
    wait_for(lambda: text_of(s, "[data-testid=ipc-lab] [data-testid=sample-status]") == "Ready", what="IPC Lab")
    s.execute("[...document.querySelectorAll('[data-testid=ipc-lab] button')].find(b => b.textContent === 'Send to Hello Razadozaz').click()")
    assert wait_for(lambda: (lambda t: t if t and "ipc-lab" in t else None)(
        text_of(s, "[data-testid=hello-workspace] [data-testid=last-ipc]")), what="the message").startswith(
        "Last IPC message: ipc-lab -> hello-workspace (")
    s.execute("[...document.querySelectorAll('[data-testid=hello-workspace] button')].find(b => b.textContent === 'SDK: ipc.send to IPC Lab').click()")
    wait_for(lambda: text_of(s, "[data-testid=ipc-lab] h3") == "Received Messages (1)", what="IPC Lab's list")
    if os.environ.get("ORLINDE_SCREENSHOTS"):
        screenshot(s, "sample-apps")


def test_the_managed_tab_shows_assignments_and_requests_access(launch, desktop, workspace, keyring_bus):
    s = joined(launch, desktop, workspace, keyring_bus)
    status, identity = s.invoke("native_get_or_create_device_identity")
    assert status == "ok"
    device = identity["deviceId"]

    def assign():
        # The device agent enrols this machine soon after the sign-in.
        try:
            return workspace.control("POST", "/devices/assignments", {"username": "ada", "deviceId": device, "assignments": [
                {"appId": "terminal", "state": "blocked", "scopeType": "global", "scopeId": "all"},
                {"appId": "terminal", "state": "approved", "scopeType": "user", "scopeId": "ada"}]})
        except ControlError:  # not enrolled yet
            return None
    wait_for(assign, what="the device's enrolment")

    open_app(s, "app-store")
    wait_for(lambda: s.execute("const t = [...document.querySelectorAll('.ow-store__tabs button')].find(b => b.textContent === 'Managed');"
                               " if (!t) return false; t.click(); return true;"), what="the Managed tab")
    row = "[data-testid=store-managed] [data-testid=managed-{}]"
    assert wait_for(lambda: (lambda t: t if t and "Effective" in t else None)(text_of(s, row.format("terminal"))),
                    what="the device's state").startswith("Terminal terminalEffective approved from user • ada")
    assert text_of(s, row.format("terminal") + " button") == "Already allowed"
    assert text_of(s, row.format("paint") + " p") == "No managed assignment yet"

    wait_for(lambda: s.execute("const b = document.querySelector(arguments[0]); if (!b || b.disabled) return false; b.click(); return true;",
                               row.format("paint") + " button"), what="Request Access")
    assert wait_for(lambda: text_of(s, "[data-testid=store-message]"), what="the request's outcome") == \
        'Requested managed app access for "paint".'
    assert text_of(s, row.format("paint") + " button") == "Pending"
    assert text_of(s, row.format("paint")).startswith("Paint paintNo managed assignment yetLatest request: pending • ")
    if os.environ.get("ORLINDE_SCREENSHOTS"):
        screenshot(s, "app-store-managed")
    assert [r["appId"] for r in workspace.call("GET", f"/api/devices/apps/requests?deviceId={device}",
                                                token=workspace.token("ada")["token"])[1]["requests"]] == ["paint"]
