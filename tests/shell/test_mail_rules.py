"""Mail rules in the real program against Dovecot: the rules run when the
Inbox opens, move and flag the matching messages, and a rule that moves and
then deletes only moves; a regular-expression rule runs too."""
import base64
import json
import tempfile
from pathlib import Path

from conftest import wait_for
from test_mail import mail_servers  # noqa: F401  (the servers, started once for this file)
from test_mail_app import add_accounts, click, headers, mail, message, ok, texts  # noqa: F401

SCREENSHOT = Path(tempfile.gettempdir()) / "orlinde-mail-rules.png"

RULES = [
    {"id": "rule-lists", "name": "Lists", "enabled": True, "order": 1, "match": "any",
     "conditions": [{"field": "from", "op": "contains", "value": "@lists.example.test"},
                    {"field": "header", "header": "List-Id", "op": "startsWith", "value": "<dev."}],
     "actions": [{"type": "moveTo", "value": "Lists"}, {"type": "flag"}]},
    {"id": "rule-cleanup", "name": "Cleanup", "enabled": True, "order": 2, "match": "all",
     "conditions": [{"field": "subject", "op": "endsWith", "value": "(cleanup)"}],
     "actions": [{"type": "moveTo", "value": "Archive"}, {"type": "delete"}]},
    {"id": "rule-hello", "name": "Greetings", "enabled": True, "order": 3, "match": "all",
     "conditions": [{"field": "subject", "op": "matches", "value": "^h(e|a)llo$"}],
     "actions": [{"type": "markRead"}]},
    {"id": "rule-off", "name": "Off", "enabled": False, "order": 4, "match": "all",
     "conditions": [{"field": "subject", "op": "contains", "value": "Hello"}],
     "actions": [{"type": "delete"}]},
]


def test_rules_move_flag_and_move_before_delete(mail):
    s, servers, _pixel, _hits = mail
    account = servers["imap"]
    for name in ("Trash", "Archive", "Lists"):
        ok(s.invoke("native_imap_create_mailbox", {"account": account, "name": name}))
    digest = message("Weekly digest", "News <news@lists.example.test>", "Digest", mid="d1")
    listed = message("Patch review", "Dev <dev@example.test>", "Please look", mid="l1").replace(
        "MIME-Version", "List-Id: <dev.example.test>\r\nMIME-Version", 1)
    for raw in (digest, listed,
                message("Old files (cleanup)", "Ops <ops@example.test>", "Tidy", mid="c1"),
                message("Hello", "Ann Lee <ann@example.test>", "Hi", mid="h1")):
        ok(s.invoke("native_imap_append", {"account": account, "mailbox": "INBOX", "content": raw, "flags": []}))
    add_accounts(s, servers)
    s.execute("localStorage.setItem('ow.settings.mailRules', arguments[0])", json.dumps(RULES))

    click(s, "[data-testid=launcher-toggle]")
    click(s, "[data-testid=launch-mail]")
    notice = wait_for(lambda: (texts(s, "[data-testid=mail-rules-notice]") or [None])[0], timeout=60,
                      what="the runner's summary")
    assert notice.startswith("Scanned 4, matched 4, moved 3, flagged 3.")

    subjects = lambda box: sorted(h["subject"] for h in headers(s, account, box))  # noqa: E731
    wait_for(lambda: subjects("INBOX") == ["Hello"], what="the Inbox without the moved messages")
    # The regular expression ran (in its worker) and marked the greeting read.
    assert ["\\Seen" in h["flags"] for h in headers(s, account, "INBOX")] == [True]
    lists = headers(s, account, "Lists")
    assert sorted((h["subject"], "\\Flagged" in h["flags"]) for h in lists) == [
        ("Patch review", True), ("Weekly digest", True)]
    # Move, then delete: the first target wins, nothing reaches the Trash.
    assert subjects("Archive") == ["Old files (cleanup)"]
    assert subjects("Trash") == []
    wait_for(lambda: texts(s, ".ow-mail__subject") == ["Hello"], what="the refreshed list")

    click(s, ".ow-mail__settings button", "Rules…")
    wait_for(lambda: len(texts(s, "[data-testid=mail-rules] .ow-mail__rule-summary")) == 4, what="the rules editor")
    assert texts(s, "[data-testid=mail-rules] .ow-mail__rule-summary")[1] == (
        'If Subject ends with "(cleanup)" → move to Archive, delete')
    SCREENSHOT.write_bytes(base64.b64decode(s.call("GET", "/screenshot")))
