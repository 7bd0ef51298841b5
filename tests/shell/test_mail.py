"""IMAP against a real Dovecot and SMTP against aiosmtpd, through the real
channel: send a message, append the raw copy to Sent, fetch it back."""
import subprocess
import tempfile
import uuid
from pathlib import Path

import pytest

from conftest import FIXTURES


@pytest.fixture(scope="module")
def mail_servers(tmp_path_factory):
    tmp = tmp_path_factory.mktemp("mail")
    ca = tmp / "ca"
    subprocess.run(["sh", str(FIXTURES / "tls-ca" / "make-ca.sh"), str(ca)], check=True)
    out = tmp / "out"
    out.mkdir()
    smtp = subprocess.Popen(["/usr/bin/python3", str(FIXTURES / "smtp" / "smtp-server.py"), str(ca), str(out)],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    smtp_port = int(smtp.stdout.readline().split()[1])
    # Dovecot runs as nobody, who cannot enter pytest's private temp folder.
    work = Path(tempfile.mkdtemp(prefix="orlinde-dovecot-"))
    imap = subprocess.Popen(["/usr/bin/python3", str(FIXTURES / "dovecot" / "run-dovecot.py"), str(work),
                             str(ca / "localhost.pem"), str(ca / "localhost.key")],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    line = imap.stdout.readline()
    assert line.startswith("PORT "), line
    user = "u" + uuid.uuid4().hex[:8]
    with open(work / "passwd", "a") as f:
        f.write(f"{user}:{{PLAIN}}pw::::::\n")
    yield {"ca": ca, "out": out, "smtp_port": smtp_port,
           "imap": {"host": "localhost", "port": int(line.split()[1]), "username": user, "password": "pw"}}
    for p in (smtp, imap):
        p.stdin.close()
        p.wait(timeout=20)


def test_send_append_and_fetch_back(launch, mail_servers):
    s = launch(env={"SSL_CERT_FILE": str(mail_servers["ca"] / "ca.pem")})
    account = mail_servers["imap"]
    status, boxes = s.invoke("native_imap_list_mailboxes", {"account": account})
    assert status == "ok", boxes
    assert list(boxes[0]) == ["name", "path", "attributes", "delimiter"]
    assert s.invoke("native_imap_create_mailbox", {"account": account, "name": "Sent"}) == ("ok", None)

    status, sent = s.invoke("native_smtp_send", {
        "account": {"host": "localhost", "port": mail_servers["smtp_port"], "username": "sender@example.test",
                    "password": "s3cret pass"},
        "message": {"fromName": "Zoë", "fromEmail": "sender@example.test",
                    "to": [{"name": "", "email": "to@example.test"}], "cc": [], "bcc": [],
                    "subject": "Grüße aus dem Test", "text": "Hallo\nWelt"}})
    assert status == "ok", sent
    received = sorted(mail_servers["out"].glob("message-*.eml"))[-1].read_bytes()
    assert received == sent["raw"].encode()

    assert s.invoke("native_imap_append", {"account": account, "mailbox": "Sent", "content": sent["raw"],
                                           "flags": ["\\Seen"]}) == ("ok", None)
    status, headers = s.invoke("native_imap_list_messages", {"account": account, "mailbox": "Sent", "limit": 10})
    assert status == "ok" and len(headers) == 1
    header = headers[0]
    assert header["subject"] == "Grüße aus dem Test"
    assert "\\Seen" in header["flags"]
    status, full = s.invoke("native_imap_fetch_message", {"account": account, "mailbox": "Sent", "uid": header["uid"]})
    assert status == "ok"
    assert list(full) == ["header", "text", "html", "raw", "attachments"]
    assert full["text"].replace("\r\n", "\n").rstrip("\n") == "Hallo\nWelt"

    assert s.invoke("native_imap_store_flags", {"account": account, "mailbox": "Sent", "uids": [header["uid"]],
                                                "add": ["\\Flagged"], "remove": []}) == ("ok", None)
    bad = s.invoke("native_imap_store_flags", {"account": account, "mailbox": "Sent", "uids": [header["uid"]],
                                               "add": ["\\Flagged\r\nA1 LOGOUT"], "remove": []})
    assert bad[0] == "err"


def test_imap_failures_reach_the_page(launch, mail_servers):
    s = launch(env={"SSL_CERT_FILE": str(mail_servers["ca"] / "ca.pem")})
    wrong = dict(mail_servers["imap"], password="wrong")
    status, message = s.invoke("native_imap_list_mailboxes", {"account": wrong})
    assert status == "err" and message.startswith("IMAP login failed: ")
    assert s.invoke("native_imap_list_messages", {"account": dict(mail_servers["imap"], port=70000),
                                                  "mailbox": "INBOX", "limit": 1})[1].startswith(
        "invalid args `account` for command `native_imap_list_messages`: invalid value: integer `70000`")
