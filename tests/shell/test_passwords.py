"""The Passwords app in the real program, local mode, with gnome-keyring as
the credential store: what reaches the disk and the store, and the clipboard
wiped after 20 s only while it still holds the copied password."""
import json
import subprocess
import tempfile
import time
from pathlib import Path

import pytest

from conftest import FIXTURES, wait_for

MASTER = "Vault master p4ss — ünï"
SECRET = "login-secret-9f2c"
VAULT = ".orlinde-workspace/passwords-vault.json"


@pytest.fixture
def keyring_bus():
    root = tempfile.mkdtemp(prefix="orlinde-keyring-")
    session = subprocess.Popen(["/usr/bin/python3", str(FIXTURES / "keyring" / "session.py"), "keyring", root],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        yield json.loads(session.stdout.readline())["address"]
    finally:
        session.stdin.close()
        session.wait(timeout=20)


class Page:
    """Elements found by CSS (optionally by their text) and driven like a user."""

    def __init__(self, session):
        self.s = session

    def find(self, css, text=None, timeout=30):
        def look():
            found = self.s.execute("""
              const [css, text] = arguments;
              const all = [...document.querySelectorAll(css)];
              const hit = text === null ? all[0] : all.find((e) => e.textContent.trim() === text);
              if (!hit) return null;
              hit.setAttribute('data-probe', String(Math.random()));
              return hit.getAttribute('data-probe');""", css, text)
            return found
        probe = wait_for(look, timeout=timeout, what=f"{css} {text or ''}")
        element = self.s.call("POST", "/element", {"using": "css selector", "value": f'[data-probe="{probe}"]'})
        return next(iter(element.values()))

    def click(self, css, text=None):
        self.s.call("POST", f"/element/{self.find(css, text)}/click", {})

    def type(self, css, value):
        element = self.find(css)
        self.s.call("POST", f"/element/{element}/clear", {})
        self.s.call("POST", f"/element/{element}/value", {"text": value})

    def field(self, label):
        """The input of a visible <label> with this text."""
        target = self.s.execute("""
          const label = [...document.querySelectorAll('.pw-app label')].find((l) => l.textContent.trim() === arguments[0]);
          return label ? CSS.escape(label.htmlFor) : null;""", label)
        assert target, f"no field {label}"
        return f"#{target}"

    def text(self, css):
        return self.s.execute("return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)", css)

    def phase(self):
        return self.s.execute("return document.querySelector('[data-testid=passwords-app]')?.dataset.phase ?? null")


def clipboard(env):
    r = subprocess.run(["/usr/bin/python3", "-c",
                        "import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk, Gdk;"
                        "print(repr(Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text()))"],
                       env=env, capture_output=True, text=True, timeout=20)
    return eval(r.stdout.strip() or "None")


def test_vault_keeps_no_master_password_and_wipes_only_its_own_clipboard(launch, desktop, keyring_bus):
    s = launch(env={"DBUS_SESSION_BUS_ADDRESS": keyring_bus})
    home = Path(s.invoke("native_get_runtime_context")[1]["homeDirectory"])
    page = Page(s)
    page.click("[data-testid=launcher-toggle]")
    page.click("[data-testid=launch-passwords]")
    wait_for(lambda: page.phase() == "create", what="the create screen")

    page.type(page.field("Master password"), MASTER)
    page.type(page.field("Confirm master password"), MASTER)
    page.click(".pw-gate__remember input")
    page.click("button", "Create vault")
    wait_for(lambda: page.phase() == "ready", timeout=60, what="the vault")

    page.click("button", "Add login")
    page.type(page.field("Name"), "Bank")
    page.type(page.field("Username"), "ada@example.org")
    page.type(page.field("Password"), SECRET)
    page.click("button", "Save")
    wait_for(lambda: page.text("[data-testid=vault-row]") == ["Bankada@example.org"], what="the saved login")

    vault_path = home / VAULT
    stored = vault_path.read_text()
    assert json.loads(stored)["header"]["kdf"]["memoryKiB"] == 19456
    for plain in (MASTER, SECRET, "ada@example.org", "Bank"):
        assert plain not in stored
    status, remembered = s.invoke("native_secret_get", {"account": "passwords:master"})
    assert status == "ok" and remembered and MASTER not in remembered and SECRET not in remembered

    # Lock; a wrong password changes nothing on disk; the right one opens.
    page.click("button", "Lock the vault")
    wait_for(lambda: page.phase() == "unlock", what="the unlock screen")
    page.type(page.field("Master password"), "not the master password")
    page.click("button", "Unlock")
    page.find(".pw-gate__error", "Incorrect master password.", timeout=60)
    assert vault_path.read_text() == stored
    page.type(page.field("Master password"), MASTER)
    page.click(".pw-gate__remember input")
    page.click("button", "Unlock")
    wait_for(lambda: page.phase() == "ready", timeout=60, what="the unlocked vault")
    assert page.text("[data-testid=vault-row]") == ["Bankada@example.org"]

    # An entry added after an unlock is there after the next one.
    page.click("button", "Add secure note")
    page.type(page.field("Name"), "Alarm code")
    page.type(".pw-app textarea", "4711")
    page.click("button", "Save")
    wait_for(lambda: len(page.text("[data-testid=vault-row]")) == 2, what="the saved note")
    page.click("button", "Lock the vault")
    wait_for(lambda: page.phase() == "unlock", what="the unlock screen")
    # The derivation answers from a worker, not on the page's thread.
    s.execute("""
      window.__derivedInWorker = 0;
      const post = Worker.prototype.postMessage;
      Worker.prototype.postMessage = function (...args) {
        this.addEventListener('message', (e) => { if (e.data && e.data.key instanceof Uint8Array) window.__derivedInWorker += 1; }, { once: true });
        return post.apply(this, args);
      };""")
    page.type(page.field("Master password"), MASTER)
    page.click("button", "Unlock")
    wait_for(lambda: page.phase() == "ready", timeout=60, what="the vault unlocked again")
    assert s.execute("return window.__derivedInWorker") == 1
    assert page.text("[data-testid=vault-row]") == ["Alarm codeSecure note", "Bankada@example.org"]
    stored = vault_path.read_text()
    for plain in ("Alarm code", "4711"):
        assert plain not in stored

    # Copied: wiped at the first press after 20 s, while it still holds the password.
    page.click("[data-testid=vault-row]", "Bankada@example.org")
    page.click("button", "Copy password")
    wait_for(lambda: clipboard(desktop.env) == SECRET, what="the copied password")
    time.sleep(21)
    assert clipboard(desktop.env) == SECRET
    page.click(".pw-toolbar__search")
    wait_for(lambda: clipboard(desktop.env) in ("", None), what="the wiped clipboard")

    # Another program copies in between: its text stays.
    page.click("button", "Copy password")
    wait_for(lambda: clipboard(desktop.env) == SECRET, what="the copied password")
    owner = subprocess.Popen(["/usr/bin/python3", "-c",
                              "import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk, Gdk, GLib;"
                              "c = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD); c.set_text('copied elsewhere', -1);"
                              "GLib.timeout_add(40000, Gtk.main_quit); Gtk.main()"], env=desktop.env)
    try:
        wait_for(lambda: clipboard(desktop.env) == "copied elsewhere", what="the other program's text")
        time.sleep(21)
        page.click(".pw-toolbar__search")
        time.sleep(1)
        assert clipboard(desktop.env) == "copied elsewhere"
    finally:
        owner.terminate()
        owner.wait(timeout=10)
