"""Device services, terminals and SMTP sending through the real channel."""
import json
import os
import subprocess
import threading
import time
from pathlib import Path

from conftest import FIXTURES, wait_for
from pending import answers_while_waiting, outcome, start


def test_terminal_session_through_the_channel(launch, tmp_path):
    s = launch(env={"SHELL": "/bin/sh"})
    status, info = s.invoke("native_terminal_start", {"cwd": str(tmp_path), "cols": 100, "rows": 30})
    assert status == "ok"
    sid = info["sessionId"]
    assert s.invoke("native_terminal_write", {"sessionId": sid, "data": "echo grüße; pwd; stty size\n"}) == ("ok", None)
    out = ""
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and "30 100" not in out:
        status, chunk = s.invoke("native_terminal_drain", {"sessionId": sid})
        assert status == "ok"
        out += chunk["output"]
        time.sleep(0.06)
    assert "grüße" in out and str(tmp_path) in out and "30 100" in out
    assert s.invoke("native_terminal_resize", {"sessionId": sid, "cols": 70000, "rows": 10}) == (
        "err", "invalid args `cols` for command `native_terminal_resize`: invalid value: integer `70000`, expected u16")
    assert s.invoke("native_terminal_start", {"cols": None})[0] == "ok"
    assert s.invoke("native_terminal_stop", {"sessionId": sid}) == ("ok", None)


def test_device_commands_with_fake_programs(launch, tmp_path):
    log = tmp_path / "fake.log"
    rules = [{"prog": "nmcli", "argv": ["**"], "stdout": "yes:HomeNet:80:WPA2\nno:Cafe:40:\n"}]
    config = tmp_path / "config"
    s = launch(env={"PATH": f"{FIXTURES / 'fakebin'}:{os.environ['PATH']}", "ORLINDE_FAKE_LOG": str(log),
                    "ORLINDE_FAKE_RULES": json.dumps(rules), "XDG_CONFIG_HOME": str(config)})
    status, networks = s.invoke("native_wifi_scan")
    assert status == "ok" and isinstance(networks, list)
    assert s.invoke("native_show_notification", {"title": "Hi", "body": "a <b> & c"}) == ("ok", None)
    calls = [json.loads(line) for line in log.read_text().splitlines()]
    notify = [c for c in calls if c["prog"] == "notify-send"]
    assert notify and "a &lt;b&gt; &amp; c" in notify[-1]["argv"]
    assert s.invoke("native_capture_screen")[0] == "err"
    status, state = s.invoke("native_set_autostart_enabled", {"enabled": True})
    assert status == "ok" and state["enabled"] is True
    assert list((config / "autostart").iterdir())
    assert s.invoke("native_get_autostart_state")[1]["enabled"] is True
    assert s.invoke("native_set_autostart_enabled", {"enabled": False})[1]["enabled"] is False
    assert s.invoke("native_get_battery_info")[0] == "ok"


def files_holding(text, folders, shallow=()):
    """Files below `folders` (and directly in `shallow`) whose bytes hold `text`."""
    paths = [p for folder in folders for p in Path(folder).rglob("*")]
    paths += [p for folder in shallow for p in Path(folder).iterdir()]
    found = []
    for path in paths:
        try:
            if path.is_file() and not path.is_symlink() and text in path.read_bytes():
                found.append(path)
        except OSError:
            pass
    return found


def test_wifi_key_never_lies_on_disk(launch, desktop, tmp_path):
    key = "correct horse battery staple 7491"
    log = tmp_path / "fake.log"
    rules = tmp_path / "rules.json"
    rules.write_text(json.dumps([
        {"prog": "nmcli", "argv": ["-t", "-f", "DEVICE,TYPE", "device", "status"], "stdout": "wlan0:wifi\n"},
        {"prog": "nmcli", "argv": ["connection", "up", "**"], "sleep": 3}]))
    s = launch(env={"PATH": f"{FIXTURES / 'fakebin'}:{os.environ['PATH']}", "ORLINDE_FAKE_LOG": str(log),
                    "ORLINDE_FAKE_RULES": str(rules)})
    home = Path(s.invoke("native_get_workspace_root")[1])
    result = {}
    connect = threading.Thread(target=lambda: result.update(reply=s.invoke(
        "native_wifi_connect", {"ssid": "Home", "password": key, "security": "WPA2"})))
    connect.start()
    # While nmcli waits for the network, the key is nowhere on disk.
    wait_for(lambda: log.exists() and "passwd-file" in log.read_text(), what="nmcli to get the key")
    places = [desktop.runtime, home, "/dev/shm"]
    assert files_holding(key.encode(), places, shallow=["/tmp", "/var/tmp"]) == []
    connect.join(timeout=30)
    assert result["reply"] == ("ok", None)
    [up] = [json.loads(line) for line in log.read_text().splitlines() if '"up"' in line]
    assert up["passwd_file"]["content"] == f"802-11-wireless-security.psk:{key}\n"
    assert files_holding(key.encode(), places, shallow=["/tmp", "/var/tmp"]) == []


def test_wifi_commands_never_hold_the_desktop(launch, tmp_path):
    log = tmp_path / "fake.log"
    rules = tmp_path / "rules.json"
    rules.write_text(json.dumps([
        {"prog": "nmcli", "argv": ["-t", "-f", "DEVICE,TYPE", "device", "status"], "stdout": "wlan0:wifi\n"},
        {"prog": "nmcli", "argv": ["connection", "up", "**"], "sleep": 6},
        {"prog": "nmcli", "argv": ["**"], "sleep": 6, "stdout": "yes:HomeNet:80:WPA2\n"}]))
    s = launch(env={"PATH": f"{FIXTURES / 'fakebin'}:{os.environ['PATH']}", "ORLINDE_FAKE_LOG": str(log),
                    "ORLINDE_FAKE_RULES": str(rules)})
    for command, args in (("native_wifi_connect", {"ssid": "Home", "password": "pw", "security": "WPA2"}),
                          ("native_wifi_scan", {})):
        calls = len(log.read_text().splitlines()) if log.exists() else 0
        start(s, command, args)
        # nmcli has started and waits for the radio.
        wait_for(lambda: log.exists() and len(log.read_text().splitlines()) > calls, what=f"{command}'s nmcli")
        answers_while_waiting(s)
        assert outcome(s)[0] == "ok"


def test_smtp_send_reaches_the_server_byte_identical(launch, tmp_path):
    ca = tmp_path / "ca"
    subprocess.run(["sh", str(FIXTURES / "tls-ca" / "make-ca.sh"), str(ca)], check=True)
    out = tmp_path / "out"
    out.mkdir()
    server = subprocess.Popen(["/usr/bin/python3", str(FIXTURES / "smtp" / "smtp-server.py"), str(ca), str(out)],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        port = int(server.stdout.readline().split()[1])
        s = launch(env={"SSL_CERT_FILE": str(ca / "ca.pem")})
        status, sent = s.invoke("native_smtp_send", {
            "account": {"host": "localhost", "port": port, "username": "sender@example.test",
                        "password": "s3cret pass"},
            "message": {"fromName": "Sender", "fromEmail": "sender@example.test",
                        "to": [{"name": "", "email": "to@example.test"}], "cc": [], "bcc": [],
                        "subject": "Grüße", "text": "Hallo\nWelt"}})
        assert status == "ok", sent
        received = sorted(out.glob("message-*.eml"))
        assert received and received[-1].read_bytes() == sent["raw"].encode()
    finally:
        server.stdin.close()
        server.wait(timeout=10)
