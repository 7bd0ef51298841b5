"""The real program under Xvfb, with a window manager and a private session
bus, driven through WebKitWebDriver."""
import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
from pathlib import Path

import pytest

from webdriver import Session

REPO = Path(__file__).resolve().parents[2]
BINARY = Path(os.environ.get("ORLINDE_BINARY", REPO / "build" / "orlinde-razadozaz"))
FIXTURES = REPO / "tests" / "fixtures"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# A first start on a fresh or busy machine (font caches built, WebKit's
# processes spawned beside other work) can take far longer than any later
# wait: the program's start-up gets a limit of its own.
STARTUP_LIMIT = 120


def wait_for(predicate, timeout=30, interval=0.1, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    raise TimeoutError(f"timed out waiting for {what}")


class Desktop:
    """Xvfb + openbox + a session bus with a tray watcher."""

    def __init__(self, scale=1, screen="1920x1200x24"):
        for tool in ("Xvfb", "openbox", "dbus-daemon", "WebKitWebDriver"):
            if not shutil.which(tool):
                pytest.fail(f"{tool} is not installed (scripts/build installs it)")
        if not BINARY.exists():
            pytest.fail(f"{BINARY} is missing: build first")
        self.tmp = Path(tempfile.mkdtemp(prefix="orlinde-desktop-"))
        self.procs = []
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", screen, "-nolisten", "tcp"],
                                pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
        os.close(write_fd)
        self.procs.append(xvfb)
        with os.fdopen(read_fd) as f:
            self.display = ":" + f.readline().strip()
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.procs.append(bus)
        self.bus = bus.stdout.readline().strip()
        self.runtime = self.tmp / "runtime"
        self.runtime.mkdir(mode=0o700)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "DISPLAY": self.display,
            "DBUS_SESSION_BUS_ADDRESS": self.bus,
            "XDG_RUNTIME_DIR": str(self.runtime),
            "LANG": "C.UTF-8",
            "GDK_BACKEND": "x11",
            "NO_AT_BRIDGE": "1",
            "WEBKIT_DISABLE_COMPOSITING_MODE": "1",
        }
        if scale != 1:
            self.env["GDK_SCALE"] = str(scale)
        self.procs.append(subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        self.tray_log = self.tmp / "tray-items.txt"
        self.tray_log.touch()
        self.procs.append(subprocess.Popen(["/usr/bin/python3", str(FIXTURES / "tray" / "status_notifier_watcher.py"),
                                            str(self.tray_log)], env=self.env))
        wait_for(lambda: self.bus_has("org.kde.StatusNotifierWatcher"), what="tray watcher")

    def bus_has(self, name):
        r = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                            "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", name],
                           env=self.env, capture_output=True, text=True)
        return "true" in r.stdout

    def home(self):
        home = Path(tempfile.mkdtemp(prefix="home-", dir=self.tmp))
        return home

    def close(self):
        for p in reversed(self.procs):
            p.terminate()
        for p in self.procs:
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(self.tmp, ignore_errors=True)


class Shell:
    """One run of the program inside a WebDriver session."""

    def __init__(self, desktop, args=(), env=None, cwd=None, home=None):
        self.home = Path(home) if home else desktop.home()
        self.env = dict(desktop.env, HOME=str(self.home), **(env or {}))
        port = free_port()
        self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={port}"], env=self.env, cwd=cwd or self.home,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        base = f"http://127.0.0.1:{port}"
        wait_for(lambda: _connectable(port), what="WebKitWebDriver")
        self.session = Session(base, {"webkitgtk:browserOptions": {"binary": str(BINARY), "args": ["--automation", *args]}})
        # Wait for the page to render the product name.
        wait_for(lambda: self.session.execute(
            "return !!window.__ORLINDE__ && !!document.querySelector('[data-testid=product-name]')"),
            timeout=STARTUP_LIMIT, what="the page")

    def pid(self):
        """The program's process id: the driver's child that runs the binary."""
        for entry in Path("/proc").iterdir():
            try:
                stat = (entry / "stat").read_text()
                ppid = int(stat[stat.rindex(")") + 2:].split()[1])
                if ppid == self.driver.pid and os.path.samefile(entry / "exe", BINARY):
                    return int(entry.name)
            except (OSError, ValueError):
                continue
        raise LookupError("the program's process was not found")

    def peak_growth_mib(self, run):
        """Runs `run` and answers how far the program's resident memory rose
        above what it was before, at its peak, in MiB, with run's result."""
        pid = self.pid()

        def kib(field):
            for line in open(f"/proc/{pid}/status"):
                if line.startswith(field):
                    return int(line.split()[1])
        before = kib("VmRSS:")
        with open(f"/proc/{pid}/clear_refs", "w") as f:
            f.write("5")  # the peak starts again from now
        result = run()
        return (kib("VmHWM:") - before) // 1024, result

    def close(self):
        self.session.close()
        self.driver.send_signal(signal.SIGTERM)
        try:
            self.driver.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.driver.kill()


def _connectable(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.5):
            return True
    except OSError:
        return False


@pytest.fixture(scope="session")
def desktop():
    d = Desktop()
    yield d
    d.close()


@pytest.fixture(scope="session")
def desktop_at_scale_two():
    """1920 x 1080 at scale 2: the page has 960 x 540."""
    d = Desktop(scale=2, screen="1920x1080x24")
    yield d
    d.close()


def _launcher(desktop):
    shells = []

    def start(**kwargs):
        s = Shell(desktop, **kwargs)
        shells.append(s)
        return s.session

    yield start
    for s in shells:
        s.close()


@pytest.fixture
def launch(desktop):
    yield from _launcher(desktop)


@pytest.fixture
def launch_at_scale_two(desktop_at_scale_two):
    yield from _launcher(desktop_at_scale_two)


@pytest.fixture(scope="session")
def radicale():
    """One Radicale for the whole run; each test makes its own users."""
    from dav_fixtures import Radicale
    server = Radicale()
    yield server
    server.close()


@pytest.fixture(scope="session")
def workspace_server():
    """One workspace server stand-in for the whole run: the root instance is
    its control plane, the tests use an instance of it (which the root can
    stop and start again with its state)."""
    from workspace_server import WorkspaceProcess
    proc = WorkspaceProcess()
    yield proc.root.instance()
    proc.close()


@pytest.fixture
def workspace(workspace_server):
    """The stand-in, back to its seed for each test."""
    workspace_server.start()
    workspace_server.reset()
    return workspace_server


@pytest.fixture(scope="session")
def dav_modules():
    """The page's account, calendar and contacts modules as one script."""
    from dav_fixtures import build_dav_modules
    return build_dav_modules()


@pytest.fixture
def keyring_bus():
    """A session bus with a keyring, for a joined server's token."""
    root = tempfile.mkdtemp(prefix="orlinde-keyring-")
    session = subprocess.Popen(["/usr/bin/python3", str(FIXTURES / "keyring" / "session.py"), "keyring", root],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        yield json.loads(session.stdout.readline())["address"]
    finally:
        session.stdin.close()
        session.wait(timeout=20)
