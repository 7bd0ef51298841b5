"""The workspace server stand-in (tests/fixtures/workspace) for the real
program's tests: one process per test session, its control API as methods."""
import json
import shutil
import subprocess
import urllib.error
import urllib.parse
import urllib.request
from pathlib import Path

SERVER = Path(__file__).resolve().parents[1] / "fixtures" / "workspace" / "server.mjs"


class ControlError(Exception):
    def __init__(self, status, body):
        super().__init__(f"stand-in control failed ({status}): {body}")
        self.status = status
        self.body = body


def request(method, url, body=None, headers=None, token=None):
    """One HTTP call; answers (status, parsed JSON or text or None, headers)."""
    data = None if body is None else json.dumps(body).encode()
    h = dict(headers or {})
    if body is not None:
        h["content-type"] = "application/json"
    if token:
        h["authorization"] = f"Bearer {token}"
    req = urllib.request.Request(url, data=data, method=method, headers=h)
    try:
        with urllib.request.urlopen(req, timeout=30) as r:
            status, raw, got = r.status, r.read(), r.headers
    except urllib.error.HTTPError as e:
        status, raw, got = e.code, e.read(), e.headers
    text = raw.decode("utf-8", "replace")
    try:
        value = json.loads(text) if text else None
    except ValueError:
        value = text
    return status, value, got


class Workspace:
    """A client of one stand-in instance's control API; `parent` is the
    instance that made it, which can suspend, resume and close it."""

    def __init__(self, origin, parent=None):
        self.origin = origin
        self.port = urllib.parse.urlsplit(origin).port
        self.parent = parent

    def control(self, method, path, body=None):
        status, value, _ = request(method, f"{self.origin}/__control{path}", body)
        if status >= 400:
            raise ControlError(status, value)
        return value

    def call(self, method, path, body=None, token=None, headers=None):
        """A call of the server's own API, as a client makes it."""
        return request(method, self.origin + path, body, headers, token)[:2]

    def reset(self, seed=None):
        self.control("POST", "/reset", seed or {})

    def configure(self, patch):
        return self.control("PATCH", "/config", patch)

    def fault(self, **spec):
        return self.control("POST", "/faults", spec)["id"]

    def requests(self, method=None, path=None):
        q = urllib.parse.urlencode({k: v for k, v in (("method", method), ("path", path)) if v})
        return self.control("GET", f"/requests?{q}")["requests"]

    def token(self, username, **opts):
        return self.control("POST", "/tokens", {"username": username, **opts})

    def expire_tokens(self, **which):
        return self.control("POST", "/tokens/expire", which)["expired"]

    def seed_files(self, files, username=None):
        self.control("POST", "/files", {"files": files, "username": username})

    def state(self):
        return self.control("GET", "/state")

    def instance(self, seed=None):
        return Workspace(self.control("POST", "/instances", seed or {})["origin"], parent=self)

    def stop(self):
        """Refuses connections from now on, as a stopped server; the state stays."""
        self.parent.control("POST", f"/instances/{self.port}/suspend")

    def start(self):
        self.parent.control("POST", f"/instances/{self.port}/resume")

    def close(self):
        self.parent.control("DELETE", f"/instances/{self.port}")


class WorkspaceProcess:
    """The stand-in's process; it ends when its standard input closes, so a
    test run that dies does not leave it behind."""

    def __init__(self):
        node = shutil.which("node")
        if not node:
            raise RuntimeError("node is not on PATH (scripts/build needs it too)")
        self.proc = subprocess.Popen([node, str(SERVER)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline().strip()
        if not line.startswith("listening http://"):
            self.close()
            raise RuntimeError(f"the stand-in did not start: {line!r}")
        self.root = Workspace(line.split(" ", 1)[1])

    def close(self):
        if self.proc.stdin:
            self.proc.stdin.close()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
