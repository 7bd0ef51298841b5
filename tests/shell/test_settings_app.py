"""Settings in the real program: appearance that survives a restart, the
Display and Wi-Fi panels over the fake wlr-randr and nmcli, and the Server
panel's check and join against the workspace stand-in."""
import json
import os

from conftest import FIXTURES, Shell, wait_for
from helpers import click_button, find, open_app, page_ready

FAKEBIN = FIXTURES / "fakebin"


def js_click(s, css):
    wait_for(lambda: s.execute("return !!document.querySelector(arguments[0])", css), what=css)
    s.execute("document.querySelector(arguments[0]).click()", css)


def open_settings(s, tab):
    open_app(s, "settings")
    js_click(s, f"[data-testid=settings-tab-{tab}]")
    wait_for(lambda: s.execute("return document.querySelector('[data-testid=settings-panel]')?.dataset.panel") == tab,
             what=f"the {tab} panel")


def text_shown(s, text):
    return s.execute("return document.querySelector('.ow-settings').innerText.includes(arguments[0])", text)


def test_theme_wallpaper_and_dock_from_settings_survive_a_restart(desktop):
    home = desktop.home()
    first = Shell(desktop, home=home)
    try:
        s = first.session
        open_settings(s, "appearance")
        js_click(s, "[data-testid=dark-mode]")
        click_button(s, "Forest", "[aria-label='Dark Mode wallpaper']")
        click_button(s, "Left", "[aria-label='Dock position']")
        wait_for(lambda: s.execute("return localStorage.getItem('orlinde-workspace-dock-position')") == "left",
                 what="the dock position to be stored")
    finally:
        first.close()
    second = Shell(desktop, home=home)
    try:
        s = second.session
        assert s.execute("return document.documentElement.getAttribute('data-theme')") == "dark"
        background = s.execute("return getComputedStyle(document.querySelector('.ow-desktop')).getPropertyValue('--ow-wallpaper')")
        assert "#0a1a0a" in background
        dock = s.execute("const r = document.querySelector('[data-testid=dock]').getBoundingClientRect(); return [r.left, r.height > r.width]")
        assert dock[0] < 40 and dock[1] is True
    finally:
        second.close()


WLR_RANDR = """Virtual-1 "Virtual output"
  Enabled: yes
  Modes:
    1280x800 px, 59.810001 Hz (current)
    1920x1080 px, 60.000000 Hz (preferred)
    1280x800 px, 74.934 Hz
  Position: 0,0
"""

NMCLI = [
    {"prog": "nmcli", "argv": ["-t", "-f", "ACTIVE,SIGNAL,SECURITY,SSID", "device", "wifi", "list"],
     "stdout": "yes:80:WPA2:Home\nno:60::Cafe\nno:40:WPA2:Office\n"},
    {"prog": "nmcli", "argv": ["-t", "-f", "NAME,TYPE", "connection", "show"], "stdout": "Home:802-11-wireless\n"},
    {"prog": "nmcli", "argv": ["-t", "-f", "TYPE,STATE,CONNECTION", "device", "status"], "stdout": "wifi:connected:Home\n"},
    {"prog": "nmcli", "argv": ["-t", "-f", "WIFI", "radio"], "stdout": "enabled\n"},
    {"prog": "nmcli", "argv": ["-t", "-f", "DEVICE,TYPE", "device", "status"], "stdout": "wlan0:wifi\n"},
]


def test_display_and_wifi_panels_drive_the_stand_ins(launch, tmp_path):
    log, rules = tmp_path / "fake.log", tmp_path / "rules.json"
    rules.write_text(json.dumps([{"prog": "wlr-randr", "argv": [], "stdout": WLR_RANDR}, *NMCLI]))
    s = launch(env={"PATH": f"{FAKEBIN}:{os.environ['PATH']}", "ORLINDE_FAKE_LOG": str(log),
                    "ORLINDE_FAKE_RULES": str(rules)})
    open_settings(s, "display")
    wait_for(lambda: text_shown(s, "1920 × 1080"), what="the resolutions")
    assert s.execute("return [...document.querySelectorAll('[data-testid=resolutions] button')].map(b => b.textContent)") == \
        ["1920 × 1080", "1280 × 800Current"]
    click_button(s, "1920 × 1080", ".ow-settings")
    wait_for(lambda: text_shown(s, "Resolution set to 1920 × 1080."), what="the confirmation")
    calls = [json.loads(line) for line in log.read_text().splitlines()]
    assert [c["argv"] for c in calls if c["prog"] == "wlr-randr" and c["argv"]] == [["--output", "Virtual-1", "--mode", "1920x1080"]]

    js_click(s, "[data-testid=settings-tab-wifi]")
    wait_for(lambda: s.execute("return document.querySelector('[data-testid=wifi-status]')?.textContent") == "Connected to Home",
             what="the Wi-Fi status")
    s.execute("[...document.querySelectorAll('[data-testid=wifi-networks] button')].find(b => b.textContent.startsWith('Office')).click()")
    field = find(s, "input[aria-label='Password for Office']")
    s.send_keys(field, "s3cret-key\ue007")
    wait_for(lambda: text_shown(s, "Connected to Office."), what="the join")
    calls = [json.loads(line) for line in log.read_text().splitlines()]
    add = [c["argv"] for c in calls if c["prog"] == "nmcli" and c["argv"][:2] == ["connection", "add"]]
    assert add and add[-1][-2:] == ["wifi-sec.key-mgmt", "wpa-psk"]


def oauth_env(tmp_path):
    return {"PATH": f"{FIXTURES / 'fakebin-oauth'}:{os.environ['PATH']}",
            "FAKE_XDG_OPEN_LOG": str(tmp_path / "opened.log"), "FAKE_OAUTH_REPORT": str(tmp_path / "browser.json")}


def test_server_check_against_the_stand_in_joins_it_and_disconnects(desktop, workspace, keyring_bus, tmp_path):
    workspace.configure({"providers": {"oidc": {"enabled": True, "providerName": "Keycloak"}}})
    home = desktop.home()
    shell = Shell(desktop, home=home, env={**oauth_env(tmp_path), "DBUS_SESSION_BUS_ADDRESS": keyring_bus})
    try:
        s = shell.session
        open_settings(s, "server")
        field = find(s, "[data-testid=server-address]")
        s.send_keys(field, workspace.origin.removeprefix("http://") + "\ue007")
        # Without a scheme the address means https, which the plain-http stand-in does not speak.
        wait_for(lambda: text_shown(s, "Couldn't reach https://"), what="the https attempt")
        s.execute("document.querySelector('[data-testid=server-address]').value = ''")
        s.send_keys(field, workspace.origin + "/ignored/path\ue007")
        wait_for(lambda: text_shown(s, "Sign-in: single sign-on via Keycloak"), what="the server check")
        [checked] = workspace.requests(path="/api/auth/providers")
        assert checked["method"] == "GET"

        # The stand-in's sign-in page hands the token to the program's loopback receiver; the page starts again joined.
        s.execute("window.__beforeReload = true")
        click_button(s, "Connect & sign in →", ".ow-settings")
        wait_for(lambda: page_ready(s), what="the page after joining")
        [[url]] = [json.loads(line) for line in (tmp_path / "opened.log").read_text().splitlines()]
        assert url.startswith(workspace.origin + "/api/auth/oidc/start?prompt=login")
        config = home / ".orlinde-workspace"
        assert json.loads((config / "server.json").read_text()) == {"serverUrl": workspace.origin}
        assert json.loads((config / "mode.json").read_text()) == {"mode": "server"}
        wait_for(lambda: "Session synced" in s.execute("return document.body.innerText"), what="the session sync")
        # The joined user's token went to the credential store only, not to the page's storage.
        status, token = s.invoke("native_secret_get", {"account": "server-join:token"})
        assert status == "ok" and token and token not in s.execute("return JSON.stringify(localStorage)")
        open_settings(s, "server")
        wait_for(lambda: text_shown(s, f"Server: {workspace.origin}"), what="the joined server")
        wait_for(lambda: s.execute("return document.querySelector('[data-testid=server-state]').textContent") == "✓ Connected",
                 what="the connection state")

        click_button(s, "Disconnect from server", ".ow-settings")
        wait_for(lambda: text_shown(s, "Disconnect and return to local mode?"), what="the question")
        s.execute("window.__beforeReload = true")
        click_button(s, "Disconnect", "[role=dialog][aria-label='Disconnect from server']")
        wait_for(lambda: page_ready(s), what="the page after disconnecting")
        assert json.loads((config / "mode.json").read_text()) == {"mode": "local"}
        assert json.loads((config / "server.json").read_text()) == {}
        open_settings(s, "server")
        wait_for(lambda: s.execute("return !!document.querySelector('[data-testid=server-address]')"),
                 what="the local-mode Server panel")
    finally:
        shell.close()
