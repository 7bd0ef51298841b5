"""The Mail app in the real program against Dovecot and an SMTP server: the
account's folders, reading (one \\Seen), reply with the copy in Sent, flag,
move, and a hostile HTML message that runs and loads nothing."""
import json
import subprocess
import tempfile
import time
from pathlib import Path

import pytest

from conftest import FIXTURES, wait_for
from helpers import WebServer, screenshot, screenshots_light_and_dark
from test_mail import mail_servers  # noqa: F401  (the servers, started once for this file)

SCREENSHOT = Path(tempfile.gettempdir()) / "orlinde-mail-app.png"


def message(subject, sender, body, *, cc="", html=None, mid):
    lines = [f"From: {sender}", "To: Me <sender@example.test>", f"Subject: {subject}",
             "Date: Mon, 2 Mar 2026 09:30:00 +0000", f"Message-ID: <{mid}@example.test>", "MIME-Version: 1.0"]
    if cc:
        lines.append(f"Cc: {cc}")
    if html is None:
        lines += ["Content-Type: text/plain; charset=utf-8", "", body]
    else:
        lines += ["Content-Type: text/html; charset=utf-8", "", html]
    return "\r\n".join(lines) + "\r\n"


@pytest.fixture
def mail(launch, mail_servers):  # noqa: F811
    root = tempfile.mkdtemp(prefix="orlinde-keyring-")
    keyring = subprocess.Popen(["/usr/bin/python3", str(FIXTURES / "keyring" / "session.py"), "keyring", root],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    pixel = WebServer({"/pixel.png": "x"})
    hits = []
    original = pixel.server.RequestHandlerClass.do_GET

    def counting(handler):
        hits.append(handler.path)
        original(handler)

    pixel.server.RequestHandlerClass.do_GET = counting
    try:
        address = json.loads(keyring.stdout.readline())["address"]
        s = launch(env={"DBUS_SESSION_BUS_ADDRESS": address, "OW_LOCAL_MODE": "1",
                        "SSL_CERT_FILE": str(mail_servers["ca"] / "ca.pem")})
        yield s, mail_servers, pixel.origin, hits
    finally:
        pixel.close()
        keyring.stdin.close()
        keyring.wait(timeout=20)


def ok(result):
    status, value = result
    assert status == "ok", value
    return value


def click(s, selector, text=None):
    """Clicks the first element matching selector (and holding text)."""
    found = wait_for(lambda: s.execute("""
      const [sel, text] = arguments;
      const el = [...document.querySelectorAll(sel)].find(e => text === null || e.textContent.includes(text));
      if (!el) return false;
      el.click();
      return true;""", selector, text), what=f"{selector} {text or ''}")
    return found


def texts(s, selector):
    return s.execute("return [...document.querySelectorAll(arguments[0])].map(e => e.textContent.trim());", selector)


def headers(s, account, mailbox):
    return ok(s.invoke("native_imap_list_messages", {"account": account, "mailbox": mailbox, "limit": 50}))


def add_accounts(s, servers, extra=()):
    """The IMAP account of the Dovecot fixture and the SMTP account of the test server, with their passwords,
    and any further (account, password) pairs."""
    account = servers["imap"]
    accounts = {"accounts": [
        {"id": "acc-imap", "protocol": "imap", "label": "Mail", "username": account["username"],
         "host": account["host"], "port": account["port"], "tls": "tls"},
        {"id": "acc-smtp", "protocol": "smtp", "label": "Out", "username": "sender@example.test",
         "host": "localhost", "port": servers["smtp_port"], "tls": "starttls"}]}
    accounts["accounts"] += [a for a, _ in extra]
    ok(s.invoke("native_write_config_file", {"name": "accounts.json", "content": json.dumps(accounts, indent=2)}))
    ok(s.invoke("native_secret_set", {"account": "acc-imap:password", "secret": account["password"]}))
    ok(s.invoke("native_secret_set", {"account": "acc-smtp:password", "secret": "s3cret pass"}))
    for a, password in extra:
        ok(s.invoke("native_secret_set", {"account": f"{a['id']}:password", "secret": password}))


def test_mail_app_reads_replies_flags_and_moves(mail):
    s, servers, pixel_origin, hits = mail
    account = servers["imap"]
    for name in ("Sent", "Trash", "Archive", "Entw&APw-rfe", "Presentations"):
        ok(s.invoke("native_imap_create_mailbox", {"account": account, "name": name}))
    hostile = (f'<p>Hostile text</p><img src="{pixel_origin}/pixel.png" onerror="window.__mailHit=1">'
               '<script>window.__mailHit=2</script><style>body{display:none}</style>')
    for raw in (message("Hostile", "Mallory <mal@example.test>", "", html=hostile, mid="h1"),
                message("Re: Plans", "Ann Lee <ANN@example.test>", "Shall we meet?\nOn Friday.",
                        cc="ann@example.test, Bo <bo@example.test>", mid="p1")):
        ok(s.invoke("native_imap_append", {"account": account, "mailbox": "INBOX", "content": raw, "flags": []}))

    add_accounts(s, servers)

    click(s, "[data-testid=launcher-toggle]")
    click(s, "[data-testid=launch-mail]")
    wait_for(lambda: len(texts(s, ".ow-mail__row")) == 2, timeout=60, what="the Inbox rows")
    assert texts(s, ".ow-mail__folder-name") == ["Inbox", "Sent", "Trash", "Archive", "Entwürfe", "Presentations"]
    assert s.execute("return document.querySelectorAll('.ow-mail__row.is-unread').length") == 2

    # Open the unread message: the server records \Seen.
    click(s, ".ow-mail__row", "Re: Plans")
    wait_for(lambda: texts(s, ".ow-mail__reader-subject") == ["Re: Plans"], what="the reader")
    assert "Shall we meet?" in texts(s, "[data-testid=mail-body]")[0]
    wait_for(lambda: any("\\Seen" in h["flags"] for h in headers(s, account, "INBOX") if h["subject"] == "Re: Plans"),
             what="the \\Seen flag")
    # (How many flag changes the page sends is counted by the browser test with a scripted bridge.)
    assert s.execute("return document.querySelectorAll('.ow-mail__row.is-unread').length") == 1

    # Reply all: the sender (written in upper case) is not copied again.
    click(s, ".ow-mail__actions button", "Reply All")
    wait_for(lambda: s.execute("return !!document.querySelector('[data-testid=mail-compose]')"), what="compose")
    fields = s.execute("return ['To', 'Cc', 'Subject'].map(n => document.querySelector(`[aria-label=${n}]`).value)")
    assert [fields[0].lower(), *fields[1:]] == ["ann lee <ann@example.test>", "Bo <bo@example.test>", "Re: Plans"]
    s.execute("document.querySelector('.ow-mail__compose').scrollIntoView()")
    shot = s.call("GET", "/screenshot")
    click(s, ".ow-mail__compose-foot button", "Send")
    wait_for(lambda: not s.execute("return !!document.querySelector('[data-testid=mail-compose]')"), what="sent")
    sent_mail = sorted(servers["out"].glob("message-*.eml"))[-1].read_text()
    assert "In-Reply-To: <p1@example.test>" in sent_mail and "> Shall we meet?" in sent_mail
    copies = wait_for(lambda: headers(s, account, "Sent"), what="the Sent copy")
    assert [(c["subject"], "\\Seen" in c["flags"]) for c in copies] == [("Re: Plans", True)]

    # Flag, then move to the Trash.
    click(s, ".ow-mail__actions button", "Flag")
    wait_for(lambda: any("\\Flagged" in h["flags"] for h in headers(s, account, "INBOX")), what="the flag")
    click(s, ".ow-mail__actions button", "Delete")
    wait_for(lambda: [h["subject"] for h in headers(s, account, "Trash")] == ["Re: Plans"], what="the move")
    assert texts(s, ".ow-mail__subject") == ["Hostile"]

    # The hostile message: its text shows, nothing runs, nothing remote loads.
    click(s, ".ow-mail__row", "Hostile")
    wait_for(lambda: texts(s, ".ow-mail__reader-subject") == ["Hostile"], what="the hostile message")
    doc = wait_for(lambda: s.execute(
        "return document.querySelector('.ow-mail__reader [data-testid=untrusted-frame]')?.srcdoc"), what="the frame")
    assert "Hostile text" in doc and "<script" not in doc and "onerror" not in doc
    time.sleep(1)
    assert s.execute("return window.__mailHit === undefined && !document.querySelector('.ow-mail__reader img, "
                     ".ow-mail__reader script')")
    assert hits == []

    import base64
    SCREENSHOT.write_bytes(base64.b64decode(shot))


INVITE = "\r\n".join([
    "BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Test//EN", "METHOD:REQUEST",
    "BEGIN:VEVENT", "UID:invite-1@example.test", "DTSTAMP:20260301T090000Z",
    "DTSTART:20260305T100000Z", "DTEND:20260305T110000Z", "SUMMARY:Planning", "LOCATION:Room 4",
    "ORGANIZER;CN=Ann Lee:mailto:ann@example.test",
    "ATTENDEE;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:sender@example.test",
    "END:VEVENT", "END:VCALENDAR", ""])


def test_invitation_card_accepts_into_a_caldav_calendar(mail, radicale):
    s, servers, _pixel, _hits = mail
    account = servers["imap"]
    user = radicale.add_user()
    radicale.make_calendar(user, "personal", "Personal")
    raw = "\r\n".join([
        "From: Ann Lee <ann@example.test>", "To: Me <sender@example.test>", "Subject: Invitation: Planning",
        "Date: Mon, 2 Mar 2026 09:30:00 +0000", "Message-ID: <inv1@example.test>", "MIME-Version: 1.0",
        'Content-Type: multipart/mixed; boundary="b1"', "",
        "--b1", "Content-Type: text/plain; charset=utf-8", "", "You are invited.",
        "--b1", "Content-Type: text/calendar; charset=utf-8; method=REQUEST",
        'Content-Disposition: attachment; filename="invite.ics"', "", INVITE,
        "--b1--", ""])
    ok(s.invoke("native_imap_append", {"account": account, "mailbox": "INBOX", "content": raw, "flags": []}))
    caldav = {"id": "acc-cal", "protocol": "caldav", "label": "Calendars", "username": user[0],
              "serverUrl": radicale.origin + "/"}
    add_accounts(s, servers, extra=[(caldav, user[1])])

    click(s, "[data-testid=launcher-toggle]")
    click(s, "[data-testid=launch-mail]")
    click(s, ".ow-mail__row", "Invitation: Planning")
    wait_for(lambda: texts(s, "[data-testid=mail-invite] h3") == ["Meeting invite"], timeout=60, what="the card")
    card = texts(s, "[data-testid=mail-invite]")[0]
    assert "Planning" in card and "Location: Room 4" in card and "Organizer: Ann Lee <ann@example.test>" in card
    (Path(tempfile.gettempdir()) / "orlinde-mail-invite.png").write_bytes(
        __import__("base64").b64decode(s.call("GET", "/screenshot")))
    click(s, "[data-testid=mail-invite] button", "Accept")
    wait_for(lambda: texts(s, "[data-testid=mail-invite] [role=status]") == ["Accepted"], timeout=60, what="the answer")
    stored = radicale.request(user, "GET", f"/{user[0]}/personal/")[2]
    assert "UID:invite-1@example.test" in stored
    assert "PARTSTAT=ACCEPTED" in stored.replace("\r\n ", "")


def test_attachment_saves_into_the_home_downloads_folder(mail):
    s, servers, _pixel, _hits = mail
    raw = "\r\n".join([
        "From: Ann Lee <ann@example.test>", "To: Me <sender@example.test>", "Subject: Report",
        "Date: Mon, 2 Mar 2026 09:30:00 +0000", "Message-ID: <att1@example.test>", "MIME-Version: 1.0",
        'Content-Type: multipart/mixed; boundary="b1"', "",
        "--b1", "Content-Type: text/plain; charset=utf-8", "", "Attached.",
        "--b1", "Content-Type: text/plain; charset=utf-8",
        'Content-Disposition: attachment; filename="../notes.txt"', "", "first line",
        "--b1--", ""])
    ok(s.invoke("native_imap_append", {"account": servers["imap"], "mailbox": "INBOX", "content": raw, "flags": []}))
    add_accounts(s, servers)
    home = Path(ok(s.invoke("native_get_runtime_context", {}))["homeDirectory"])
    (home / "Downloads").mkdir()
    (home / "Downloads" / ".._notes.txt").write_text("kept")

    click(s, "[data-testid=launcher-toggle]")
    click(s, "[data-testid=launch-mail]")
    click(s, ".ow-mail__row", "Report")
    # The name loses its path; the file already there is kept and the copy takes the next free name.
    click(s, ".ow-mail__chips button", "notes.txt")
    wait_for(lambda: texts(s, ".ow-mail__chips button") == ["Saved → Downloads/.._notes (1).txt"], timeout=60,
             what=f"the saved label, not {texts(s, '.ow-mail__chips button')}")
    assert (home / "Downloads" / ".._notes (1).txt").read_text().strip() == "first line"
    assert (home / "Downloads" / ".._notes.txt").read_text() == "kept"
    screenshots_light_and_dark(s, "mail-local")


def test_compose_keeps_its_buttons_in_reach_at_scale_two(launch_at_scale_two):
    # 1920 x 1080 at scale 2 leaves the page 960 x 540: the compose dialog fits
    # the Mail window with Send above the dock, and a written message asks
    # before it is thrown away.
    s = launch_at_scale_two(env={"OW_LOCAL_MODE": "1"})
    click(s, "[data-testid=launcher-toggle]")
    click(s, "[data-testid=launch-mail]")
    click(s, ".ow-mail__primary", "New Message")
    wait_for(lambda: s.execute("return !!document.querySelector('[data-testid=mail-compose]')"), what="compose")
    s.execute("document.querySelector('[data-testid=mail-compose] textarea').value = ''")
    box = s.execute("""
      const r = (el) => el.getBoundingClientRect().toJSON();
      const send = [...document.querySelectorAll('.ow-mail__compose-foot button')].find(b => b.textContent === 'Send');
      return { page: innerHeight, win: r(document.querySelector('.ow-window[data-app-id="mail"]')),
               card: r(document.querySelector('.ow-mail__compose')), send: r(send),
               dock: r(document.querySelector('[data-testid=dock]')) };""")
    assert box["page"] <= 540, box
    win, card, send, dock = box["win"], box["card"], box["send"], box["dock"]
    assert win["top"] - 1 <= card["top"] and card["bottom"] <= win["bottom"] + 1, box
    assert card["top"] <= send["top"] and send["bottom"] <= card["bottom"], box
    assert send["bottom"] <= dock["top"] or send["right"] <= dock["left"] or send["left"] >= dock["right"], box
    screenshot(s, "mail-compose-scale-2")

    s.execute("""const t = document.querySelector('[data-testid=mail-compose] [aria-label=Subject]');
                 t.focus(); document.execCommand('insertText', false, 'Plans');""")
    click(s, "[data-testid=mail-compose] .ow-dialog__close")
    wait_for(lambda: s.execute("return !!document.querySelector('[data-testid=mail-discard]')"), what="the question")
    screenshots_light_and_dark(s, "mail-discard-scale-2")
    click(s, "[data-testid=mail-discard] button", "Discard")
    wait_for(lambda: not s.execute("return !!document.querySelector('[data-testid=mail-compose]')"), what="closed")
