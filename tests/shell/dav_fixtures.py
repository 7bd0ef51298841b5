"""A private Radicale for the calendar and contacts tests, and the page's DAV
modules bundled so a test can call them inside the running program."""
import base64
import json
import subprocess
import tempfile
import urllib.error
import urllib.request
import uuid
from xml.sax.saxutils import escape
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
FIXTURES = REPO / "tests" / "fixtures"


class Radicale:
    """One Radicale on 127.0.0.1 with htpasswd users and fresh storage."""

    def __init__(self):
        self.workdir = Path(tempfile.mkdtemp(prefix="orlinde-radicale-"))
        self.proc = subprocess.Popen(["/usr/bin/python3", str(FIXTURES / "radicale" / "run-radicale.py"),
                                      str(self.workdir)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        if not line.startswith("PORT "):
            self.close()
            raise RuntimeError(f"radicale did not start: {line}")
        self.origin = f"http://127.0.0.1:{int(line.split()[1])}"

    def add_user(self, password="pässwort ok"):
        """A new user of its own; returns (name, password)."""
        name = "u" + uuid.uuid4().hex[:10]
        subprocess.run(["htpasswd", "-bm", str(self.workdir / "users"), name, password], check=True,
                       capture_output=True)
        return name, password

    def request(self, user, method, path, body=None, headers=None):
        """(status, headers, body text) of one request as `user` (name, password)."""
        token = base64.b64encode(f"{user[0]}:{user[1]}".encode()).decode()
        req = urllib.request.Request(self.origin + path, method=method, data=body.encode() if body else None,
                                     headers={"Authorization": "Basic " + token, **(headers or {})})
        try:
            with urllib.request.urlopen(req, timeout=20) as r:
                return r.status, dict(r.headers), r.read().decode()
        except urllib.error.HTTPError as e:
            return e.code, dict(e.headers), e.read().decode()

    def make_calendar(self, user, name, display_name):
        return self._make_collection(user, "MKCALENDAR", name, (
            '<c:mkcalendar xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav"><d:set><d:prop>'
            f'<d:displayname>{escape(display_name)}</d:displayname><c:supported-calendar-component-set>'
            '<c:comp name="VEVENT"/></c:supported-calendar-component-set></d:prop></d:set></c:mkcalendar>'))

    def make_addressbook(self, user, name, display_name):
        return self._make_collection(user, "MKCOL", name, (
            '<d:mkcol xmlns:d="DAV:" xmlns:cr="urn:ietf:params:xml:ns:carddav"><d:set><d:prop><d:resourcetype>'
            f'<d:collection/><cr:addressbook/></d:resourcetype><d:displayname>{escape(display_name)}</d:displayname>'
            '</d:prop></d:set></d:mkcol>'))

    def _make_collection(self, user, method, name, body):
        status, _, text = self.request(user, method, f"/{user[0]}/{name}/",
                                       '<?xml version="1.0" encoding="utf-8"?>' + body,
                                       {"Content-Type": "application/xml"})
        assert status == 201, (status, text)
        return f"{self.origin}/{user[0]}/{name}/"

    def close(self):
        if self.proc.stdin:
            self.proc.stdin.close()
        try:
            self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()


BUILD = """
import { build } from 'vite';
const [entry, outDir] = process.argv.slice(1);
await build({
  configFile: false,
  logLevel: 'warn',
  build: {
    lib: { entry, formats: ['iife'], name: 'OrlindeDavModules', fileName: () => 'dav-modules.js' },
    outDir, emptyOutDir: true, minify: false, target: 'es2022', copyPublicDir: false,
  },
});
"""


def build_dav_modules():
    """The bundle's source text; run it in the page, then use window.__davModules."""
    out = Path(tempfile.mkdtemp(prefix="orlinde-dav-modules-"))
    subprocess.run(["node", "--input-type=module", "-e", BUILD, str(FIXTURES / "dav-page" / "entry.ts"), str(out)],
                   cwd=REPO / "web", check=True, capture_output=True, timeout=300)
    text = (out / "dav-modules.js").read_text()
    for f in out.iterdir():
        f.unlink()
    out.rmdir()
    return text


def page_call(session, body, *args, timeout=60):
    """Runs an async function body in the page with `m` = the DAV modules;
    returns ("ok", value) or ("err", message). Values cross as JSON text."""
    script = ("const m = window.__davModules; return (async () => {" + body + "})(...arguments)"
              ".then(v => ['ok', JSON.stringify(v ?? null)], e => ['err', String(e && e.message || e)]);")
    status, text = session.execute(script, *args, timeout=timeout)
    return status, json.loads(text) if status == "ok" else text
