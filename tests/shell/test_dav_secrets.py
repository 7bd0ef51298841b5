"""The request proxy and the credential store through the real channel."""
import json
import subprocess
import tempfile
import time

import pytest

from conftest import FIXTURES, Shell, wait_for


@pytest.fixture(scope="module")
def http_servers(tmp_path_factory):
    ca = tmp_path_factory.mktemp("ca")
    subprocess.run(["sh", str(FIXTURES / "tls-ca" / "make-ca.sh"), str(ca)], check=True)
    proc = subprocess.Popen(["/usr/bin/python3", str(FIXTURES / "dav" / "servers.py"), str(ca / "localhost.pem"),
                             str(ca / "localhost.key"), str(ca / "proxy.log")],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    ports = json.loads(proc.stdout.readline())
    yield ports
    proc.stdin.close()
    proc.wait(timeout=10)


def test_dav_request_runs_beside_other_commands(launch, http_servers):
    s = launch()
    base = f"http://127.0.0.1:{http_servers['plain']}"
    status, reply = s.invoke("native_dav_request", {"method": " get ", "url": base + "/echo",
                                                    "headers": {"X-Test": "1"}})
    assert status == "ok" and list(reply) == ["status", "headers", "body"]
    assert reply["status"] == 200 and json.loads(reply["body"])["method"] == "GET"
    # A slow request is in flight while a local command answers at once.
    order = s.execute("""
      const order = [];
      const slow = window.__ORLINDE__.invoke('native_dav_request', {method: 'GET', url: arguments[0]})
        .then(() => order.push('slow'));
      const fast = window.__ORLINDE__.invoke('native_list_directory', {path: '/'}).then(() => order.push('fast'));
      return Promise.all([slow, fast]).then(() => order);""", base + "/slow?ms=2000")
    assert order == ["fast", "slow"]
    assert s.invoke("native_dav_request", {"method": "GET", "url": "ftp://x/"})[0] == "err"


def test_slow_servers_hold_up_no_other_request(launch, http_servers, tmp_path):
    s = launch(env={"PATH": f"{FIXTURES / 'fakebin-webviews'}:/usr/bin:/bin",
                    "FAKE_XDG_OPEN_LOG": str(tmp_path / "opened.log")})
    base = f"http://127.0.0.1:{http_servers['plain']}"
    started = s.execute("""
      const [base] = arguments;
      window.__slow = [];
      for (let i = 0; i < 10; i++)
        window.__ORLINDE__.invoke('native_dav_request', {method: 'GET', url: base + '/drip?bytes=3&every=5'})
          .then(r => window.__slow.push(r.body), e => window.__slow.push(e));
      // Two sign-in waits that no browser will ever end.
      for (let i = 0; i < 2; i++)
        window.__ORLINDE__.invoke('native_oauth_loopback_capture', {startUrl: base + '/start', timeoutSecs: 30})
          .catch(() => {});
      return true;""", base)
    assert started
    time.sleep(1)
    began = time.monotonic()
    status, reply = s.invoke("native_dav_request", {"method": "GET", "url": base + "/status?code=201"})
    assert (status, reply["status"]) == ("ok", 201)
    assert s.invoke("native_list_directory", {"path": "/"})[0] == "ok"
    assert time.monotonic() - began < 3
    assert s.execute("return window.__slow") == []
    assert wait_for(lambda: len(s.execute("return window.__slow")) == 10, timeout=60, what="the slow ones")
    assert s.execute("return window.__slow") == ["..."] * 10


def test_gzip_bomb_ends_at_the_limit(desktop, http_servers):
    shell = Shell(desktop)
    try:
        s = shell.session
        s.call("POST", "/timeouts", {"script": 300000})
        url = f"http://127.0.0.1:{http_servers['plain']}/gzip-bomb?mib=1024"
        growth, reply = shell.peak_growth_mib(lambda: s.invoke("native_dav_request", {"method": "GET", "url": url}))
        assert reply == ("err", "Failed to read DAV response body: the body is larger than 256 MiB")
        assert growth < 768, f"the program grew by {growth} MiB"
    finally:
        shell.close()


def test_framing_headers_of_the_caller_are_refused(launch, http_servers):
    s = launch()
    base = f"http://127.0.0.1:{http_servers['plain']}"
    for name in ("Content-Length", "Transfer-Encoding", "Host", "Connection"):
        began = time.monotonic()
        assert s.invoke("native_dav_request", {"method": "GET", "url": base + "/echo?framing",
                                               "headers": {name: "5"}}) == \
            ("err", f"DAV request failed: the header `{name}` sets the message framing or the connection "
                    "and may not be given")
        assert time.monotonic() - began < 3
    _, seen = s.invoke("native_dav_request", {"method": "GET", "url": base + "/requests"})
    assert "framing" not in seen["body"]


@pytest.mark.parametrize("mode", ["keyring", "bare"])
def test_secret_store(launch, mode):
    root = tempfile.mkdtemp(prefix="orlinde-keyring-")
    session = subprocess.Popen(["/usr/bin/python3", str(FIXTURES / "keyring" / "session.py"), mode, root],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        address = json.loads(session.stdout.readline())["address"]
        s = launch(env={"DBUS_SESSION_BUS_ADDRESS": address})
        if mode == "bare":
            status, message = s.invoke("native_secret_set", {"account": "acct", "secret": "hunter2"})
            assert status == "err" and "keychain" in message and "hunter2" not in message
            return
        assert s.invoke("native_secret_get", {"account": "acct"}) == ("ok", None)
        assert s.invoke("native_secret_set", {"account": "acct", "secret": "pässword"}) == ("ok", None)
        assert s.invoke("native_secret_get", {"account": "acct"}) == ("ok", "pässword")
        assert s.invoke("native_secret_delete", {"account": "acct"}) == ("ok", None)
        assert s.invoke("native_secret_delete", {"account": "acct"}) == ("ok", None)
        assert s.invoke("native_secret_get", {"account": "acct"}) == ("ok", None)
    finally:
        session.stdin.close()
        session.wait(timeout=20)
