"""Mail servers that are slow, silent, stalled or flooding: the desktop keeps
answering while a mail command waits on them, and the command still ends
with its error."""
import queue
import subprocess
import threading

import pytest

from conftest import FIXTURES, Shell
from pending import answers_while_waiting, outcome, start

@pytest.fixture(scope="module")
def peers(tmp_path_factory):
    ca = tmp_path_factory.mktemp("mail-peers") / "ca"
    subprocess.run(["sh", str(FIXTURES / "tls-ca" / "make-ca.sh"), str(ca)], check=True, capture_output=True)
    server = subprocess.Popen(["/usr/bin/python3", str(FIXTURES / "mail-peers" / "hostile-peers.py"),
                               str(ca / "localhost.pem"), str(ca / "localhost.key")],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    ports = {}
    for line in server.stdout:
        if line.strip() == "READY":
            break
        name, port = line.split()
        ports[name] = int(port)
    events = queue.Queue()
    threading.Thread(target=lambda: [events.put(line.strip()) for line in server.stdout], daemon=True).start()
    yield {"ca": ca, "ports": ports, "events": events}
    server.stdin.close()
    server.wait(timeout=20)


def wait_event(peers, wanted, timeout=60):
    while True:
        event = peers["events"].get(timeout=timeout)
        if event == wanted:
            return


def imap_account(peers, name):
    return {"host": "localhost", "port": peers["ports"][name], "username": "user", "password": "pw"}


@pytest.fixture
def shell(desktop, peers):
    sh = Shell(desktop, env={"SSL_CERT_FILE": str(peers["ca"] / "ca.pem")})
    yield sh
    sh.close()


@pytest.mark.parametrize("peer, command, args, error", [
    ("SLOWIMAP", "native_imap_list_mailboxes", lambda p: {"account": imap_account(p, "SLOWIMAP")},
     "IMAP LIST failed: Connection Lost"),
    ("SILENTIMAP", "native_imap_list_messages",
     lambda p: {"account": imap_account(p, "SILENTIMAP"), "mailbox": "INBOX", "limit": 50},
     "IMAP connect to localhost:{port} failed: Connection Lost"),
    ("STALLSMTP", "native_smtp_send",
     lambda p: {"account": {"host": "localhost", "port": p["ports"]["STALLSMTP"], "username": "u", "password": "pw"},
                "message": {"fromEmail": "me@example.test", "to": [{"email": "you@example.test"}],
                            "subject": "Hello", "text": "Hi"}},
     "SMTP send failed: "),
])
def test_a_waiting_peer_never_holds_the_desktop(shell, peers, peer, command, args, error):
    s = shell.session
    start(s, command, args(peers))
    if peer != "SILENTIMAP":
        wait_event(peers, f"{peer} started")
    answers_while_waiting(s)
    # A second look, once the peer has had time to dribble more.
    answers_while_waiting(s)
    wait_event(peers, f"{peer} closed")
    status, message = outcome(s)
    assert status == "err"
    assert message.startswith(error.format(port=peers["ports"][peer])), message


def test_a_flooding_server_ends_at_the_bound(shell, peers):
    s = shell.session

    def flood():
        start(s, "native_imap_list_mailboxes", {"account": imap_account(peers, "FLOODIMAP")})
        wait_event(peers, "FLOODIMAP started")
        answers_while_waiting(s)
        return outcome(s)

    growth, result = shell.peak_growth_mib(flood)
    assert result == ("err", "IMAP LIST failed: the server sent more than 1000000 responses to one command")
    # A million short responses held at once; four million were on offer.
    assert growth < 200, f"the program grew by {growth} MiB"
    # The session was dropped: the next command logs in again and meets the
    # same bound, not a broken connection.
    start(s, "native_imap_list_mailboxes", {"account": imap_account(peers, "FLOODIMAP")})
    assert outcome(s) == result
