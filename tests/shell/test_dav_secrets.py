"""The request proxy and the credential store through the real channel."""
import json
import subprocess
import tempfile
import time

import pytest

from conftest import FIXTURES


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
