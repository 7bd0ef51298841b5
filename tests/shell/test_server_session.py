"""Server mode in the real program against the workspace server stand-in:
joining from local mode through the sign-in receiver, the restart in server
mode and the session restored on the next start, Tasks on the server, a
write made while the server is away, and disconnecting again."""
import json
import os
import urllib.parse
from pathlib import Path

from conftest import FIXTURES, Shell, wait_for
from helpers import click_button, find, joined, open_app, page_ready
from test_settings_app import open_settings

CONFIG = ".orlinde-workspace"


def oauth_env(tmp_path, keyring_bus):
    """A browser that follows the sign-in's redirects, and a keyring."""
    return {"PATH": f"{FIXTURES / 'fakebin-oauth'}:{os.environ.get('PATH', '/usr/bin:/bin')}",
            "FAKE_XDG_OPEN_LOG": str(tmp_path / "opened.log"), "FAKE_OAUTH_REPORT": str(tmp_path / "browser.json"),
            "DBUS_SESSION_BUS_ADDRESS": keyring_bus}


def body_text(s):
    return s.execute("return document.body.textContent")


def signed_in_as(s):
    """The user the top bar shows, once the session is synced with the server."""
    wait_for(lambda: "Session synced" in body_text(s), what="the session sync")
    return s.execute("return document.querySelector('[data-testid=user-button]')?.getAttribute('aria-label')")


def config(home, name):
    path = home / CONFIG / name
    return json.loads(path.read_text()) if path.exists() else None


def files_holding(root, secret):
    """Files under root whose bytes hold the secret, as UTF-8 or as UTF-16
    (WebKit keeps local storage values in UTF-16)."""
    needles = (secret.encode(), secret.encode("utf-16-le"))
    return [p for p in Path(root).rglob("*") if p.is_file() and not p.is_symlink()
            and any(n in p.read_bytes() for n in needles)]


def ada_tokens(workspace):
    return [t["token"] for t in workspace.state()["tokens"] if t["userId"] == "u-ada"]


def test_join_restart_and_disconnect(desktop, workspace, keyring_bus, tmp_path):
    workspace.configure({"providers": {"oidc": {"enabled": True}}})
    home = desktop.home()
    env = oauth_env(tmp_path, keyring_bus)

    first = Shell(desktop, home=home, env=env)
    try:
        s = first.session
        open_settings(s, "server")
        s.send_keys(find(s, "[data-testid=server-address]"), workspace.origin + "\ue007")
        wait_for(lambda: "Sign-in: single sign-on via Stand-in OIDC" in body_text(s), what="the server check")
        s.execute("window.__beforeReload = true")
        click_button(s, "Connect & sign in →", ".ow-settings")
        # The browser signs in and the receiver hands the token back; the page
        # starts again in server mode.
        wait_for(lambda: page_ready(s), what="the page in server mode")
        assert signed_in_as(s) == "Ada Lovelace"
        [token] = ada_tokens(workspace)
        [started] = workspace.requests(path="/api/auth/oidc/start")
        assert started["query"]["state"]
        assert config(home, "mode.json") == {"mode": "server"}
        assert config(home, "server.json") == {"serverUrl": workspace.origin}
        assert s.invoke("native_secret_get", {"account": "server-join:token"}) == ("ok", token)
        # The credential store holds the one copy: the page keeps none.
        assert not s.execute("return Object.values(localStorage).some(v => v.includes(arguments[0]))", token)
        [restore, *_] = workspace.requests(method="GET", path="/api/session/state")
        assert restore["headers"]["authorization"] == f"Bearer {token}"
    finally:
        first.close()

    # The next start restores the session without another sign-in.
    second = Shell(desktop, home=home, env=env)
    try:
        s = second.session
        assert signed_in_as(s) == "Ada Lovelace"
        assert len(workspace.requests(path="/api/auth/oidc/start")) == 1

        open_settings(s, "server")
        wait_for(lambda: f"Server: {workspace.origin}" in body_text(s), what="the joined server")
        s.execute("window.__beforeReload = true")
        click_button(s, "Disconnect from server", ".ow-settings")
        click_button(s, "Disconnect", "[aria-label='Disconnect from server']")
        wait_for(lambda: page_ready(s), what="the page in local mode")
        open_settings(s, "server")
        wait_for(lambda: "Connect to your workspace" in body_text(s), what="the Server panel of local mode")
        assert not s.execute("return !!document.querySelector('[data-testid=connection-badge]')")
        assert config(home, "mode.json") == {"mode": "local"}
        assert config(home, "server.json") == {}
        assert s.invoke("native_secret_get", {"account": "server-join:token"}) == ("ok", None)
    finally:
        second.close()
    # Nothing the program keeps (configuration, local storage, caches) holds the token.
    assert files_holding(home, token) == []


def test_tasks_are_the_servers(launch, desktop, workspace, keyring_bus):
    workspace.control("POST", "/tasks", {"username": "ada", "tasks": [
        {"uid": "t-1", "taskListId": "personal", "summary": "Water the plants", "status": "needs-action"}]})
    s = joined(launch, desktop, workspace, keyring_bus)
    open_app(s, "tasks")
    app = "[data-testid=tasks-app]"
    wait_for(lambda: s.execute("return [...document.querySelectorAll(arguments[0] + ' .ow-tasks__list')].map(l => l.textContent)", app)
             == ["Personal", "Team"], what="the server's lists")
    s.execute("[...document.querySelectorAll(arguments[0] + ' .ow-tasks__filter')].find(b => b.textContent.includes('All')).click()", app)
    rows = "[...document.querySelectorAll(arguments[0] + ' [data-testid=task-row] .ow-tasks__summary')].map(r => r.textContent)"
    wait_for(lambda: s.execute(f"return {rows}", app) == ["Water the plants"], what="the server's task")

    click_button(s, "+ New", app)
    field = wait_for(lambda: s.execute("return document.querySelector('.ow-tasks__editor input[placeholder=\"What needs doing?\"]')"),
                     what="the editor")
    s.send_keys(field, "Post the letters")
    click_button(s, "Create", ".ow-tasks__editor")
    wait_for(lambda: sorted(s.execute(f"return {rows}", app)) == ["Post the letters", "Water the plants"], what="the new task")
    status, tasks = workspace.call("GET", "/api/tasks/lists/personal/tasks", token=workspace.token("ada")["token"])
    assert status == 200
    assert sorted(t["summary"] for t in tasks) == ["Post the letters", "Water the plants"]
    [created] = workspace.requests(method="POST", path="/api/tasks/lists/personal/tasks")
    assert created["body"]["summary"] == "Post the letters"


def test_a_write_while_the_server_is_away_lands_when_it_is_back(launch, desktop, workspace, keyring_bus):
    s = joined(launch, desktop, workspace, keyring_bus)
    open_app(s, "files")
    win = ".ow-window[data-app-id=files]"

    workspace.stop()
    click_button(s, "New Folder", win)
    field = wait_for(lambda: s.execute("return document.querySelector(arguments[0] + ' input[aria-label=\"Folder name\"]')", win),
                     what="the name field")
    s.send_keys(field, "Offline plans")
    click_button(s, "Create", win)
    badge = "document.querySelector('[data-testid=queue-badge]')?.textContent ?? null"
    wait_for(lambda: s.execute(f"return {badge}") in ("⏳ 1 queued", "⟳ 1 queued"), what="the queued write")

    workspace.start()
    wait_for(lambda: s.execute(f"return {badge}") is None, timeout=60, what="the replay")
    # Sent once, to the folder the user made, and the server has it.
    [made] = workspace.requests(method="POST", path="/api/files/*")
    path = urllib.parse.unquote(made["path"].removeprefix("/api/files/"))
    assert path.endswith("/Offline plans")
    assert (made["body"]["appId"], made["body"]["identity"]) == ("files", "ada")
    status, folder = workspace.call("GET", made["path"], token=workspace.token("ada")["token"])
    assert (status, folder["kind"]) == (200, "folder")
