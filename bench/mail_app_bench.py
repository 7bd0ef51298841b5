#!/usr/bin/python3
"""The Mail app in the real program against a 10,000-message Inbox on Dovecot:
from selecting the folder to the first 200 rows on screen, and opening a 5 MiB
message, each beside the bare IMAP command through the shell in the same run;
and the longest frame while the 200-row list scrolls, beside a plain list of
200 rows in the same page. A floor beside the listing: the bare command and 30
plain rows of its answer on screen, timed as the app is.

usage: /usr/bin/python3 bench/mail_app_bench.py [--messages N] [--runs N] [--markdown FILE]

Needs the built program and what the shell tests need (Xvfb, openbox,
WebKitWebDriver, dovecot, the keyring fixture). Run by hand.
"""
import argparse
import importlib.util
import json
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
spec = importlib.util.spec_from_file_location("mail_bench", HERE / "mail_bench.py")
mb = importlib.util.module_from_spec(spec)
sys.modules["mail_bench"] = mb
spec.loader.exec_module(mb)
conftest = mb.conftest

# The message the reader opens: 5 MiB as IMAP sends it.
mb.BIG_SIZE = 5 * 1024 * 1024
mb.BIG_SUBJECT = "Quarterly archive (5 MiB)"

ROWS = 200

# Prepended to each script below: waits until `check()` holds, looking once a
# frame, then for the frame that shows it; gives up two minutes after `start`.
SHOWN = """
async function shown(check, start) {
  const deadline = start + 120000;
  await new Promise((resolve, reject) => {
    const poll = () => {
      if (check()) resolve();
      else if (performance.now() > deadline) reject(new Error('timed out'));
      else requestAnimationFrame(poll);
    };
    poll();
  });
  await new Promise((r) => requestAnimationFrame(() => r()));
}
"""

# Clicks a mailbox in the tree and waits until the list holds `count` rows
# (it draws only those near its viewport; each tells the list's size), then
# for the frame that shows them.
SELECT = """
const [label, count] = arguments;
const button = [...document.querySelectorAll('.ow-mail__folder')]
  .find((e) => e.querySelector('.ow-mail__folder-name')?.textContent === label);
if (!button) return { error: 'no folder ' + label };
const start = performance.now();
button.click();
await shown(() => {
  const first = document.querySelector('.ow-mail__row');
  return count === 0 ? first === null : first?.getAttribute('aria-setsize') === String(count);
}, start);
return { ms: performance.now() - start };
"""

# The same selection, split into where its time goes: the native commands it
# makes (sent and answered, from the page's invoke), when the rows are first in
# the document (a mutation observer runs right after the commit that puts them
# there), and the main thread's busy stretches (gaps in a message-channel
# ping of over 8 ms), all from the click.
SELECT_PROFILED = """
const [label, count] = arguments;
const button = [...document.querySelectorAll('.ow-mail__folder')]
  .find((e) => e.querySelector('.ow-mail__folder-name')?.textContent === label);
if (!button) return { error: 'no folder ' + label };
const bridge = window.__ORLINDE__;
const invoke = bridge.invoke;
const calls = [];
let start = 0;
bridge.invoke = function (command, args) {
  const call = { command, sent: performance.now() - start };
  calls.push(call);
  const p = invoke.call(this, command, args);
  p.then(() => { call.answered = performance.now() - start; }, () => { call.answered = performance.now() - start; });
  return p;
};
let inDom = null;
const observer = new MutationObserver(() => {
  if (inDom === null && document.querySelector('.ow-mail__row')?.getAttribute('aria-setsize') === String(count))
    inDom = performance.now() - start;
});
observer.observe(document.body, { subtree: true, childList: true, attributes: true });
const busy = [];
let pinging = true;
const channel = new MessageChannel();
let last = 0;
channel.port1.onmessage = () => {
  const now = performance.now();
  if (now - last > 8) busy.push([Math.round(last - start), Math.round(now - last)]);
  last = now;
  if (pinging) channel.port2.postMessage(0);
};
const marks = ['ow-mail:listing-received', 'ow-mail:listing-answered', 'ow-mail:list-committed'];
for (const name of marks) performance.clearMarks(name);
start = performance.now();
last = start;
channel.port2.postMessage(0);
button.click();
// A click's updates render and commit before click() returns.
const clickSync = performance.now() - start;
try {
  await shown(() => document.querySelector('.ow-mail__row')?.getAttribute('aria-setsize') === String(count), start);
} finally {
  bridge.invoke = invoke;
  observer.disconnect();
  pinging = false;
}
// The app's own marks (the answer reaching the source, the rows handed to
// React, the list's layout effect): the first of each after the click.
const at = {};
for (const name of marks) {
  const entry = performance.getEntriesByName(name, 'mark').find((m) => m.startTime >= start);
  at[name] = entry ? entry.startTime - start : null;
}
return { ms: performance.now() - start, inDom, calls, busy, clickSync, marks: at };
"""

# The floor of the page's work: the bare listing, then `rows` plain rows of its
# subjects drawn into a fixed box, timed to the frame after the one that shows
# them, as SELECT times the app. With `touch`, a small box changes colour as
# the command leaves, as a selection's highlight does: one drawn frame while
# the listing is on its way.
FLOOR = """
const [args, rows, touch] = arguments;
const box = document.createElement('div');
box.style.cssText = 'position:fixed;left:0;top:0;width:360px;height:100vh;overflow:hidden;z-index:99999;background:#fff;color:#000';
document.body.appendChild(box);
await new Promise((r) => requestAnimationFrame(() => r()));
const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
const mark = document.createElement('div');
mark.style.cssText = 'position:fixed;left:400px;top:40px;width:120px;height:24px;z-index:99999;background:#eee';
document.body.appendChild(mark);
await new Promise((r) => requestAnimationFrame(() => r()));
const start = performance.now();
if (touch) mark.style.background = '#39f';
const headers = await window.__ORLINDE__.invoke('native_imap_list_messages', args);
const answered = performance.now() - start;
for (const h of headers.slice(0, rows)) {
  const row = document.createElement('div');
  row.style.cssText = 'height:55px;border-bottom:1px solid #ddd;overflow:hidden;white-space:nowrap';
  row.textContent = `${h.from.name || h.from.email} ${h.date} ${h.subject}`;
  box.appendChild(row);
}
await frame();
await frame();
const ms = performance.now() - start;
box.remove();
mark.remove();
return { ms, answered };
"""

# Clicks the row holding `subject` and waits until the reader shows it.
OPEN = """
const [subject] = arguments;
const row = [...document.querySelectorAll('.ow-mail__row')].find((e) => e.textContent.includes(subject));
if (!row) return { error: 'no row ' + subject };
const start = performance.now();
row.click();
await shown(() => {
  const reader = document.querySelector('.ow-mail__reader-subject');
  return !!reader && reader.textContent === subject && !!document.querySelector('.ow-mail__reader-body pre, .ow-mail__reader-body iframe');
}, start);
return { ms: performance.now() - start };
"""

# Scrolls an element from top to bottom in steps of `step` pixels, one step a
# frame, and reports the longest frame; the baseline is a plain list of the
# same number of rows of the same height, built beside it.
SCROLL = """
const [selector, step] = arguments;
async function scroll(el) {
  el.scrollTop = 0;
  await new Promise((r) => requestAnimationFrame(() => r()));
  let last = performance.now();
  let longest = 0;
  const frames = [];
  while (el.scrollTop + el.clientHeight < el.scrollHeight - 1) {
    el.scrollTop += step;
    await new Promise((r) => requestAnimationFrame(() => r()));
    const now = performance.now();
    frames.push(now - last);
    longest = Math.max(longest, now - last);
    last = now;
  }
  frames.sort((a, b) => a - b);
  return { longest, median: frames[Math.floor(frames.length / 2)], frames: frames.length };
}
const list = document.querySelector(selector);
const host = list.parentElement;
const app = await scroll(host.scrollHeight > host.clientHeight ? host : list);
const rows = list.querySelectorAll('.ow-mail__row');
const height = rows[0].getBoundingClientRect().height;
const total = Number(rows[0].getAttribute('aria-setsize'));
const plain = document.createElement('div');
plain.style.cssText = `position:fixed;left:0;top:0;width:400px;height:${host.clientHeight}px;overflow:auto;z-index:99999;background:#fff`;
plain.innerHTML = Array.from({ length: total }, (_, i) => `<div style="height:${height}px;border-bottom:1px solid #ddd">Row ${i} plain text</div>`).join('');
document.body.appendChild(plain);
const base = await scroll(plain);
plain.remove();
return { app, base, rows: total, drawn: rows.length, rowHeight: height };
"""


def run(shell, script, *args):
    result = shell.session.execute(SHOWN + script, *args, timeout=900)
    if isinstance(result, dict) and "error" in result:
        raise RuntimeError(result["error"])
    return result


def click(shell, selector):
    conftest.wait_for(lambda: shell.session.execute(
        "const el = document.querySelector(arguments[0]); if (!el) return false; el.click(); return true;", selector),
        what=selector)


def profile_text(profiled):
    """Medians of where a selection's time goes, from SELECT_PROFILED runs."""
    def med(values):
        values = [v for v in values if v is not None]
        return statistics.median(values) if values else float("nan")

    def answered(r, command):
        return next((c.get("answered") for c in r["calls"] if c["command"] == command), None)

    def sent(r, command):
        return next((c["sent"] for c in r["calls"] if c["command"] == command), None)

    def mark(r, name):
        return (r.get("marks") or {}).get(name)

    listing = "native_imap_list_messages"
    rows = [
        ("the click's own render and commit (inside `click()`)", med([r.get("clickSync") for r in profiled])),
        ("click → `native_imap_list_messages` sent", med([sent(r, listing) for r in profiled])),
        ("its reply (sent → answered)", med([answered(r, listing) - sent(r, listing) for r in profiled
                                            if answered(r, listing) is not None])),
        ("click → the answer in the source (mark)", med([mark(r, "ow-mail:listing-received") for r in profiled])),
        ("click → the rows handed to React (mark)", med([mark(r, "ow-mail:listing-answered") for r in profiled])),
        ("click → the list's layout effect (mark)", med([mark(r, "ow-mail:list-committed") for r in profiled])),
        ("click → 200 rows in the document", med([r["inDom"] for r in profiled])),
        ("answered → 200 rows in the document", med([r["inDom"] - answered(r, listing) for r in profiled
                                                     if r["inDom"] is not None and answered(r, listing) is not None])),
        ("rows in the document → the frame after", med([r["ms"] - r["inDom"] for r in profiled if r["inDom"] is not None])),
        ("total", med([r["ms"] for r in profiled])),
    ]
    commands = sorted({c["command"] for r in profiled for c in r["calls"]})
    busy = med([sum(b[1] for b in r["busy"]) for r in profiled])
    # The page's invoke may not be replaceable (a read-only bridge): then only the page's side shows.
    lines = "\n".join(f"| {name} | {value:,.1f} |" for name, value in rows if value == value)
    return f"""
Where a selection's time goes ({len(profiled)} more selections, instrumented; medians, ms):

| phase | median ms |
|---|---:|
{lines}
| main thread busy (stretches over 8 ms, summed) | {busy:,.1f} |

Native commands per selection seen: {', '.join(f'`{c}`' for c in commands) or 'none (the bridge could not be wrapped)'}.
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--messages", type=int, default=10_000)
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--markdown", help="also write the report to this file")
    opts = parser.parse_args()
    command = mb.command_line(__file__)
    loadavg = mb.loadavg()

    server = mb.MailServer(opts.messages)
    keyring = desktop = shell = None
    fig = {}
    try:
        warm = server.connect()
        mb.imaplib_list(warm)
        mb.ok(warm.create("Archive"))
        big_uid = mb.big_uid(warm)
        small_uid = big_uid - 1
        small_subject = None
        warm.logout()

        root = Path(server.tmp) / "keyring"
        root.mkdir()
        keyring = subprocess.Popen(["/usr/bin/python3", str(conftest.FIXTURES / "keyring" / "session.py"), "keyring",
                                    str(root)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        bus = json.loads(keyring.stdout.readline())["address"]
        desktop = conftest.Desktop()
        shell = conftest.Shell(desktop, env={"DBUS_SESSION_BUS_ADDRESS": bus, "OW_LOCAL_MODE": "1",
                                             "SSL_CERT_FILE": str(server.ca / "ca.pem")})
        shell.session.call("POST", "/timeouts", {"script": 900_000})
        a = server.account
        accounts = {"accounts": [{"id": "acc-imap", "protocol": "imap", "label": "Bench", "username": a["username"],
                                  "host": a["host"], "port": a["port"], "tls": "tls"}]}
        for command_name, args in (("native_write_config_file", {"name": "accounts.json",
                                                                  "content": json.dumps(accounts, indent=2)}),
                                   ("native_secret_set", {"account": "acc-imap:password", "secret": a["password"]})):
            status, value = shell.session.invoke(command_name, args)
            if status != "ok":
                raise RuntimeError(f"{command_name}: {value}")

        # Cold: opening Mail, which connects, lists the mailboxes and the Inbox.
        start = time.perf_counter()
        click(shell, "[data-testid=launcher-toggle]")
        click(shell, "[data-testid=launch-mail]")
        conftest.wait_for(lambda: shell.session.execute(
            "return document.querySelector('.ow-mail__row')?.getAttribute('aria-setsize')") == str(ROWS), timeout=120,
            what="the Inbox rows")
        fig["coldOpen"] = (time.perf_counter() - start) * 1000
        small_subject = shell.session.execute(
            "return document.querySelectorAll('.ow-mail__row .ow-mail__subject')[1].textContent")

        list_args = {"account": a, "mailbox": "INBOX", "limit": ROWS}
        fetch_args = {"account": a, "mailbox": "INBOX", "uid": str(big_uid)}
        app_list, bare_list, app_open, bare_fetch, floor, floor_touched = [], [], [], [], [], []
        for _ in range(opts.runs):
            run(shell, SELECT, "Archive", 0)
            app_list.append(run(shell, SELECT, "Inbox", ROWS)["ms"])
            times, _ = mb.page_times(shell, "native_imap_list_messages", list_args, 1, mb.LIST_SUMMARY)
            bare_list += times
            floor.append(run(shell, FLOOR, list_args, 30, False)["ms"])
            floor_touched.append(run(shell, FLOOR, list_args, 30, True)["ms"])
        profiled = []
        for _ in range(opts.runs):
            run(shell, SELECT, "Archive", 0)
            profiled.append(run(shell, SELECT_PROFILED, "Inbox", ROWS))
        for _ in range(opts.runs):
            run(shell, OPEN, small_subject)
            app_open.append(run(shell, OPEN, mb.BIG_SUBJECT)["ms"])
            times, _ = mb.page_times(shell, "native_imap_fetch_message", fetch_args, 1, mb.FETCH_SUMMARY)
            bare_fetch += times
        # What the app does besides the listing on each selection: the account file and the password.
        config, _ = mb.page_times(shell, "native_read_config_file", {"name": "accounts.json"}, opts.runs, "(r) => 0")
        secret, _ = mb.page_times(shell, "native_secret_get", {"account": "acc-imap:password"}, opts.runs, "(r) => 0")
        fig.update(config=mb.stats(config), secret=mb.stats(secret))
        run(shell, OPEN, small_subject)
        scroll = [run(shell, SCROLL, ".ow-mail__rows", 40) for _ in range(3)]
        fig.update(list=mb.stats(app_list), bareList=mb.stats(bare_list), floor=mb.stats(floor), floorTouched=mb.stats(floor_touched), open=mb.stats(app_open), bareFetch=mb.stats(bare_fetch),
                   scroll=scroll, profiled=profiled, raw={"list": app_list, "bareList": bare_list, "open": app_open, "bareFetch": bare_fetch})
    finally:
        if shell:
            shell.close()
        if desktop:
            desktop.close()
        if keyring:
            keyring.stdin.close()
            keyring.wait(timeout=20)
        server.close()

    def cells(s):
        return mb.stat_cells(s, ("median", "min", "max"))

    ratio_list = fig["list"]["median"] / fig["bareList"]["median"]
    ratio_open = fig["open"]["median"] / fig["bareFetch"]["median"]
    scroll_rows = "\n".join(
        f"| pass {i + 1} | {s['rows']} | {s['app']['median']:.1f} / {s['app']['longest']:.1f} | "
        f"{s['base']['median']:.1f} / {s['base']['longest']:.1f} |" for i, s in enumerate(fig["scroll"]))
    text = f"""### `{command}`

Machine: nproc {os.cpu_count()}, load average at start {loadavg}; {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}.
INBOX of {opts.messages:,} messages plus, as the newest, one of {mb.BIG_SIZE:,} bytes (local mode, implicit TLS).

| what | runs | median ms | min ms | max ms |
|---|---:|---:|---:|---:|
| app: click Inbox (from an empty folder) → the {ROWS}-row list on screen | {cells(fig['list'])}
| bare: `native_imap_list_messages` limit {ROWS}, timed in the page | {cells(fig['bareList'])}
| floor: the same command, then 30 plain rows of its subjects on screen | {cells(fig['floor'])}
| floor with one frame drawn while the command is on its way (a box changes colour as it leaves) | {cells(fig['floorTouched'])}
| app: click the 5 MiB message → subject and body in the reader | {cells(fig['open'])}
| bare: `native_imap_fetch_message` of it, timed in the page | {cells(fig['bareFetch'])}
| bare: `native_read_config_file` of accounts.json | {cells(fig['config'])}
| bare: `native_secret_get` of the account's password | {cells(fig['secret'])}

Ratios of medians (goal ≤ 1.3): listing **{ratio_list:.2f}×**, opening **{ratio_open:.2f}×**; the floor
{fig['floor']['median'] / fig['bareList']['median']:.2f}× the bare listing, the app {fig['list']['median'] / fig['floor']['median']:.2f}× the floor.
Cold: opening Mail until the {ROWS} Inbox rows show (new IMAP connection, mailbox list, listing; timed from
the driver): {fig['coldOpen']:,.0f} ms.

Scrolling the {ROWS}-row list 40 px a frame, top to bottom, beside a plain list of as many rows of the same
height in the same page (median / longest frame, ms):

| pass | rows | Mail list | plain list |
|---|---:|---:|---:|
{scroll_rows}
"""
    text += profile_text(fig["profiled"])
    mb.publish(text, fig, opts.markdown)


if __name__ == "__main__":
    main()
