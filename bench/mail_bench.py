#!/usr/bin/python3
"""IMAP through the real program: listing the newest 200 headers of a
10,000-message mailbox and fetching one 10 MiB message, timed inside the page,
beside Python's imaplib sending the same FETCH to the same Dovecot in the same
run. Also the program's peak RSS after the big fetches.

usage: /usr/bin/python3 bench/mail_bench.py [--messages N] [--list-runs N]
                                            [--fetch-runs N] [--markdown FILE]

Needs the built program (build/orlinde-razadozaz, or $ORLINDE_BINARY) and what
the shell tests need (Xvfb, openbox, WebKitWebDriver, dovecot). Run by hand.
"""
import argparse
import base64
import importlib.util
import imaplib
import json
import os
import pwd
import random
import shutil
import ssl
import statistics
import subprocess
import sys
import tempfile
import time
import uuid
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
SHELL_TESTS = REPO / "tests" / "shell"
# conftest imports `webdriver` by its bare name.
sys.path.insert(0, str(SHELL_TESTS))


def load(name):
    spec = importlib.util.spec_from_file_location(name, SHELL_TESTS / f"{name}.py")
    module = importlib.util.module_from_spec(spec)
    sys.modules[name] = module
    spec.loader.exec_module(module)
    return module


conftest = load("conftest")
FIXTURES = conftest.FIXTURES

LIMIT = 200
# What native_imap_list_messages and native_imap_fetch_message send
# (src/mail/imap_message_commands.cpp): a sequence-number FETCH of the newest
# messages right after SELECT, and a UID FETCH of the whole message.
LIST_ITEMS = "(UID FLAGS RFC822.SIZE RFC822.HEADER)"
MESSAGE_ITEMS = "(UID FLAGS RFC822.SIZE BODY.PEEK[])"
BIG_SIZE = 10 * 1024 * 1024
BIG_SUBJECT = "Quarterly archive (10 MiB)"


# ---------------------------------------------------------------- mailbox

NAMES = ["Zoë Keller", "Anders Lund", "Mireille Dubois", "Kenji Watanabe", "Olu Adeyemi", "Priya Raman",
         "Tomás García", "Hanna Nowak", "Li Wei", "Sean O'Brien"]
WORDS = ("report budget meeting schedule release draft invoice travel review agenda notes update server "
         "backup question answer weekend photos lunch deadline project").split()


def encoded_word(text):
    if text.isascii():
        return text
    return "=?UTF-8?B?" + base64.b64encode(text.encode()).decode() + "?="


def small_message(i, rng):
    """One ordinary message of a few KiB: the header a mail server leaves
    (Received lines, a DKIM signature) and a plain-text body."""
    sender = rng.randrange(len(NAMES))
    name = NAMES[sender]
    addr = f"{name.split()[0].lower().replace('ë', 'e').replace('á', 'a')}@sender{sender}.example.test"
    when = time.gmtime(1_600_000_000 + i * 3600)
    date = time.strftime("%a, %d %b %Y %H:%M:%S +0000", when)
    subject = f"{rng.choice(WORDS).capitalize()} {' '.join(rng.choice(WORDS) for _ in range(rng.randrange(2, 8)))} #{i}"
    if i % 7 == 0:
        subject = "Grüße: " + subject
    lines = [
        f"Return-Path: <{addr}>",
        f"Received: from mx{sender}.sender{sender}.example.test (mx{sender}.sender{sender}.example.test [192.0.2.{sender + 1}])",
        f"\tby mail.example.test with ESMTPS id {uuid.UUID(int=rng.getrandbits(128)).hex[:12]}",
        f"\tfor <bench@example.test>; {date}",
        f"Received: from localhost (localhost [127.0.0.1])",
        f"\tby mx{sender}.sender{sender}.example.test; {date}",
        "DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d=sender.example.test; s=s1;",
        "\th=from:to:subject:date:message-id;",
        "\tbh=" + base64.b64encode(rng.randbytes(32)).decode() + ";",
        "\tb=" + base64.b64encode(rng.randbytes(256)).decode(),
        f"Date: {date}",
        f"From: {encoded_word(name)} <{addr}>",
        "To: Bench User <bench@example.test>",
    ]
    if i % 3 == 0:
        lines.append(f"Cc: {encoded_word(NAMES[(sender + 1) % len(NAMES)])} <cc{i % 5}@example.test>")
    lines += [f"Subject: {encoded_word(subject)}", f"Message-ID: <bench-{i}@sender{sender}.example.test>"]
    if i % 4 == 0 and i > 0:
        lines.append(f"In-Reply-To: <bench-{i - 1}@sender{sender}.example.test>")
    lines += ["MIME-Version: 1.0", "Content-Type: text/plain; charset=utf-8", "Content-Transfer-Encoding: 8bit", ""]
    body = [" ".join(rng.choice(WORDS) for _ in range(12)) for _ in range(rng.randrange(5, 40))]
    return ("\n".join(lines + body) + "\n").encode()


def big_message():
    """A text/plain part and a base64 application/octet-stream attachment,
    10 MiB in all as IMAP sends it (CRLF line ends; the maildir keeps LF)."""
    head = ("Date: Mon, 01 Jan 2024 12:00:00 +0000\nFrom: Archive <archive@example.test>\n"
            "To: Bench User <bench@example.test>\n"
            f"Subject: {BIG_SUBJECT}\nMessage-ID: <bench-big@example.test>\nMIME-Version: 1.0\n"
            "Content-Type: multipart/mixed; boundary=\"b0undary\"\n\n"
            "--b0undary\nContent-Type: text/plain; charset=utf-8\n\nThe archive is attached.\n\n"
            "--b0undary\nContent-Type: application/octet-stream\n"
            "Content-Disposition: attachment; filename=\"archive.bin\"\nContent-Transfer-Encoding: base64\n\n")
    tail = "\n--b0undary--\n"
    room = BIG_SIZE - len(head) - head.count("\n") - len(tail) - tail.count("\n")
    # 57 bytes become one 76-character line and its CRLF; the last line's
    # line end is the one before the closing boundary.
    lines, rest = divmod(room, 78)
    data = random.Random(1).randbytes(lines * 57 + max(0, rest - 2) // 4 * 3)
    b64 = base64.encodebytes(data).decode()
    text = head + b64.rstrip("\n") + tail
    return text.encode(), len(data)


def fill_maildir(maildir, count, owner):
    """Writes the messages straight into the maildir before the first login
    (cur/, with the size fields Dovecot itself puts in the file names), so
    UIDs follow the file names' order. The big message is the newest. Sizes
    are counted as IMAP reports them (with CRLF line ends)."""
    rng = random.Random(20240101)
    for sub in ("cur", "new", "tmp"):
        (maildir / sub).mkdir(parents=True, exist_ok=True)
    sizes, headers = [], []
    big, attachment = big_message()
    bodies = (small_message(i, rng) for i in range(count))
    for i, data in enumerate([*bodies, big]):
        flags = "S" if i % 10 < 7 else ""
        if i % 25 == 0:
            flags = "F" + flags
        virtual = len(data) + data.count(b"\n")
        path = maildir / "cur" / f"{1_600_000_000 + i}.M{i}P1.bench,S={len(data)},W={virtual}:2,{flags}"
        path.write_bytes(data)
        sizes.append(virtual)
        head = data.split(b"\n\n", 1)[0] + b"\n\n"
        headers.append(len(head) + head.count(b"\n"))
    for root, dirs, files in os.walk(maildir.parent):
        for name in dirs + files:
            os.chown(os.path.join(root, name), owner.pw_uid, owner.pw_gid)
    os.chown(maildir.parent, owner.pw_uid, owner.pw_gid)
    return {"small": count, "smallBytes": sum(sizes[:-1]), "headerBytes": sum(headers[:-1]), "big": sizes[-1],
            "attachment": attachment}


class MailServer:
    def __init__(self, count):
        self.tmp = Path(tempfile.mkdtemp(prefix="orlinde-mailbench-"))
        self.ca = self.tmp / "ca"
        subprocess.run(["sh", str(FIXTURES / "tls-ca" / "make-ca.sh"), str(self.ca)], check=True)
        # Dovecot runs as nobody, who must be able to enter its folder.
        self.work = Path(tempfile.mkdtemp(prefix="orlinde-dovecot-"))
        self.proc = subprocess.Popen(["/usr/bin/python3", str(FIXTURES / "dovecot" / "run-dovecot.py"),
                                      str(self.work), str(self.ca / "localhost.pem"), str(self.ca / "localhost.key")],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        if not line.startswith("PORT "):
            raise RuntimeError(f"dovecot did not start: {line}")
        self.port = int(line.split()[1])
        self.user = "bench" + uuid.uuid4().hex[:6]
        owner = pwd.getpwnam("nobody") if os.geteuid() == 0 else pwd.getpwuid(os.getuid())
        started = time.monotonic()
        self.mailbox = fill_maildir(self.work / "home" / self.user / "Maildir", count, owner)
        self.mailbox["fillSeconds"] = time.monotonic() - started
        with open(self.work / "passwd", "a") as f:
            f.write(f"{self.user}:{{PLAIN}}pw::::::\n")
        self.account = {"host": "localhost", "port": self.port, "username": self.user, "password": "pw"}
        self.context = ssl.create_default_context(cafile=str(self.ca / "ca.pem"))

    def connect(self):
        imap = imaplib.IMAP4_SSL("localhost", self.port, ssl_context=self.context)
        imap.login(self.user, "pw")
        return imap

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=30)
        shutil.rmtree(self.tmp, ignore_errors=True)


# ---------------------------------------------------------------- imaplib side

def ok(result):
    status, data = result
    if status != "OK":
        raise RuntimeError(f"IMAP: {status} {data}")
    return data


def imaplib_list(imap):
    """What native_imap_list_messages sends: SELECT, then FETCH of the newest
    LIMIT by sequence number. Returns the UIDs, newest first."""
    exists = int(ok(imap.select("INBOX"))[0])
    start = max(1, exists - LIMIT + 1)
    data = ok(imap.fetch(f"{start}:{exists}", LIST_ITEMS))
    uids = [int(item[0].split(b"UID ", 1)[1].split()[0]) for item in data if isinstance(item, tuple)]
    return uids[::-1]


def big_uid(imap):
    """The UID of the big message, the only one over half its size."""
    return int(ok(imap.uid("SEARCH", "LARGER", str(BIG_SIZE // 2)))[0].split()[-1])


def imaplib_fetch(imap, uid):
    data = ok(imap.uid("FETCH", str(uid), MESSAGE_ITEMS))
    return next(item[1] for item in data if isinstance(item, tuple))


def timed(fn, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        fn()
        times.append((time.perf_counter() - start) * 1000)
    return times


# ---------------------------------------------------------------- the program

PAGE_TIMING = """
const [command, args, runs] = arguments;
const times = [];
let reply;
for (let i = 0; i < runs; i++) {
  const start = performance.now();
  try {
    reply = await window.__ORLINDE__.invoke(command, args);
  } catch (e) {
    return { error: String(e && e.message || e) };
  }
  times.push(performance.now() - start);
}
return { times, reply: (SUMMARY)(reply) };
"""
PAGE_PARSE = """
const [path, runs] = arguments;
const json = JSON.stringify(await window.__ORLINDE__.invoke('native_read_text_file', { path }));
const times = [];
for (let i = 0; i < runs; i++) {
  const start = performance.now();
  if (JSON.parse(json).length * 0 !== 0) throw new Error('unreachable');
  times.push(performance.now() - start);
}
return times;
"""
LIST_SUMMARY = "(r) => ({ count: r.length, uids: r.map((h) => Number(h.uid)), newestSubject: r[0] && r[0].subject })"
FETCH_SUMMARY = ("(r) => ({ rawLength: r.raw.length, text: r.text, size: r.header.size, "
                 "attachments: r.attachments.map((a) => [a.filename, a.size]) })")


def page_times(shell, command, args, runs, summary):
    result = shell.session.execute(PAGE_TIMING.replace("SUMMARY", summary), command, args, runs, timeout=900)
    if "error" in result:
        raise RuntimeError(f"{command} failed: {result['error']}")
    return result["times"], result["reply"]


def program_pid(shell):
    """The program: the child of WebKitWebDriver running the binary."""
    binary = str(conftest.BINARY.resolve())
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            ppid = int((entry / "stat").read_text().rsplit(")", 1)[1].split()[1])
            # A rebuild during the run leaves the running file "(deleted)".
            exe = os.readlink(entry / "exe").removesuffix(" (deleted)")
            if ppid == shell.driver.pid and exe == binary:
                return int(entry.name)
        except (OSError, IndexError, ValueError):
            continue
    raise RuntimeError("the program's process was not found")


def web_processes(pid):
    out = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            ppid = int((entry / "stat").read_text().rsplit(")", 1)[1].split()[1])
            if ppid == pid and "WebProcess" in os.readlink(entry / "exe"):
                out.append(int(entry.name))
        except (OSError, IndexError, ValueError):
            continue
    return out


def memory(pid):
    """VmHWM and VmRSS in MiB."""
    fields = {}
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        key, _, value = line.partition(":")
        if key in ("VmHWM", "VmRSS"):
            fields[key] = int(value.split()[0]) / 1024
    return fields


# ---------------------------------------------------------------- report

def stats(times):
    ordered = sorted(times)
    p90 = ordered[min(len(ordered) - 1, int(0.9 * len(ordered)))]
    return {"runs": len(times), "median": statistics.median(times), "p90": p90, "min": ordered[0],
            "max": ordered[-1]}


def ms(v):
    return f"{v:,.1f}"


def stat_cells(s, keys=("median", "p90", "min", "max")):
    """A table row's cells for `stats(...)`: the runs, then the figures named
    by `keys` in ms, up to the row's closing bar."""
    return " | ".join([str(s["runs"]), *(ms(s[k]) for k in keys)]) + " |"


def command_line(script):
    """How `script` was run, from the repository root."""
    return "/usr/bin/python3 " + " ".join([os.path.relpath(script, REPO), *sys.argv[1:]])


def loadavg():
    return " ".join(Path("/proc/loadavg").read_text().split()[:3])


def publish(text, figures, markdown_path):
    """The report on stdout, the figures as JSON on stderr, and the report
    also in `markdown_path` when one is given."""
    print(text)
    print(json.dumps(figures, indent=1), file=sys.stderr)
    if markdown_path:
        Path(markdown_path).write_text(text)


def markdown(fig, command):
    m = fig["mailbox"]
    rows = [
        "| what | runs | median ms | p90 ms | min ms | max ms |",
        "|---|---:|---:|---:|---:|---:|",
    ]

    def row(label, s):
        rows.append(f"| {label} | {stat_cells(s)}")

    rows.append(f"| (a) program, first call (connect + TLS + LOGIN + SELECT + FETCH) | 1 | {ms(fig['list']['programFirst'])} | | | |")
    rows.append(f"| (a) imaplib, new connection (connect + TLS + LOGIN + SELECT + FETCH) | 1 | {ms(fig['list']['imaplibFirst'])} | | | |")
    row("(a) program, `native_imap_list_messages` limit 200, pooled session", fig["list"]["program"])
    row("(a) imaplib, SELECT + FETCH of the same 200, one session", fig["list"]["imaplib"])
    row("(b) program, `native_imap_fetch_message` of the 10 MiB message", fig["fetch"]["program"])
    row("(b) imaplib, the same UID FETCH", fig["fetch"]["imaplib"])
    row("(b) channel alone: `native_read_text_file` of the same message's bytes from a file", fig["fetch"]["channel"])
    row("(b) page alone: `JSON.parse` of that reply's JSON text, in the page", fig["fetch"]["parse"])
    mem = fig["memory"]
    web = ", ".join(f"{ms(v['VmHWM'])} MiB" for v in mem["webProcesses"]) or "not found"
    return f"""# Mail benchmark: IMAP list and big fetch through the real channel

Machine: nproc {fig['machine']['nproc']}, {fig['machine']['cpu']}; load average at start {fig['machine']['loadavg']}.
Program: `{fig['binary']}` ({fig['buildType']}), Dovecot {fig['dovecot']}, {fig['date']}.

Command (from the repository root):

    {command}

Mailbox: INBOX of {m['small']:,} ordinary messages ({m['smallBytes'] / m['small']:,.0f} bytes each on average, of which
{m['headerBytes'] / m['small']:,.0f} bytes of header: Received lines, a DKIM signature, some Cc / In-Reply-To / encoded words) and, as the
newest, one message of {m['big']:,} bytes (a short text/plain part and a base64 attachment of
{m['attachment']:,} bytes), written straight into the maildir before the first login
({m['fillSeconds']:.1f} s); Dovecot indexed it on a warm-up SELECT + FETCH from imaplib, before anything was timed.

Program times are taken inside the page with `performance.now()` around
`window.__ORLINDE__.invoke(...)` (the reply parsed into page objects included);
imaplib times with `time.perf_counter()` around the same IMAP commands over implicit TLS
(`{LIST_ITEMS}` after SELECT; `UID FETCH <uid> {MESSAGE_ITEMS}`), the replies received but not parsed.
Both sides run against the same Dovecot in the same run, the program first. The "channel alone" row
reads the big message's bytes, as IMAP sent them, from a file with `native_read_text_file`: a reply
of the same size through the same channel with no IMAP or MIME work behind it (run after (b)); the
"page alone" row times only `JSON.parse` of that reply's JSON text inside the page.

{chr(10).join(rows)}

Peak RSS of the orlinde-razadozaz process (VmHWM): {ms(mem['afterStart']['VmHWM'])} MiB after start,
{ms(mem['afterList']['VmHWM'])} MiB after (a), **{ms(mem['afterFetch']['VmHWM'])} MiB after (b)**
(VmRSS then {ms(mem['afterFetch']['VmRSS'])} MiB). Its web process (the page): VmHWM {web} after (b).

Replies checked: the listing returned {fig['list']['count']} headers, newest first, the same UIDs imaplib got;
the fetch returned raw text of {fig['fetch']['rawLength']:,} characters (imaplib: {fig['fetch']['imaplibBytes']:,} bytes)
and attachments {fig['fetch']['attachments']}.
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--messages", type=int, default=10_000)
    parser.add_argument("--list-runs", type=int, default=20)
    parser.add_argument("--fetch-runs", type=int, default=10)
    parser.add_argument("--markdown", help="also write the report to this file")
    opts = parser.parse_args()
    command = command_line(__file__)

    load = loadavg()
    server = MailServer(opts.messages)
    desktop = shell = None
    try:
        # Warm-up: Dovecot reads the maildir and builds its index and cache
        # here, so neither side's timing includes that.
        warm = server.connect()
        started = time.monotonic()
        expected_uids = imaplib_list(warm)
        index_seconds = time.monotonic() - started
        big = big_uid(warm)
        big_bytes = imaplib_fetch(warm, big)
        warm.logout()

        desktop = conftest.Desktop()
        shell = conftest.Shell(desktop, env={"SSL_CERT_FILE": str(server.ca / "ca.pem")})
        shell.session.call("POST", "/timeouts", {"script": 900_000})
        pid = program_pid(shell)
        mem = {"afterStart": memory(pid)}

        list_args = {"account": server.account, "mailbox": "INBOX", "limit": LIMIT}
        first, _ = page_times(shell, "native_imap_list_messages", list_args, 1, LIST_SUMMARY)
        prog_list, listed = page_times(shell, "native_imap_list_messages", list_args, opts.list_runs, LIST_SUMMARY)
        if listed["uids"] != expected_uids:
            raise RuntimeError(f"the program listed other UIDs than imaplib: {listed['uids'][:5]}... "
                               f"vs {expected_uids[:5]}...")
        mem["afterList"] = memory(pid)

        fetch_args = {"account": server.account, "mailbox": "INBOX", "uid": str(big)}
        prog_fetch, fetched = page_times(shell, "native_imap_fetch_message", fetch_args, opts.fetch_runs,
                                         FETCH_SUMMARY)
        mem["afterFetch"] = memory(pid)
        mem["webProcesses"] = [memory(p) for p in web_processes(pid)]

        # The channel alone: the same bytes read from a file, a reply of the
        # same size with no IMAP or MIME work behind it.
        copy = shell.home / "big-message.eml"
        copy.write_bytes(big_bytes)
        channel, read_back = page_times(shell, "native_read_text_file", {"path": str(copy)}, opts.fetch_runs,
                                        "(r) => r.length")
        if read_back != len(big_bytes):
            raise RuntimeError(f"native_read_text_file returned {read_back} characters of {len(big_bytes)}")
        # The page's own share: parsing a JSON text of that size.
        parse = shell.session.execute(PAGE_PARSE, str(copy), opts.fetch_runs, timeout=900)

        start = time.perf_counter()
        fresh = server.connect()
        imaplib_list(fresh)
        imap_first = (time.perf_counter() - start) * 1000
        fresh.logout()
        imap = server.connect()
        py_list = timed(lambda: imaplib_list(imap), opts.list_runs)
        py_bytes = []
        py_fetch = timed(lambda: py_bytes.append(len(imaplib_fetch(imap, big))), opts.fetch_runs)
        imap.logout()
    finally:
        if shell:
            shell.close()
        if desktop:
            desktop.close()
        server.close()

    if fetched["rawLength"] != server.mailbox["big"]:
        print(f"warning: raw reply has {fetched['rawLength']} characters, the message {server.mailbox['big']} bytes",
              file=sys.stderr)
    cmake_cache = REPO / "build" / "CMakeCache.txt"
    build_type = next((line.split("=", 1)[1].strip() for line in cmake_cache.read_text().splitlines()
                       if line.startswith("CMAKE_BUILD_TYPE:")), "?") if cmake_cache.exists() else "?"
    figures = {
        "machine": {"nproc": os.cpu_count(), "loadavg": load,
                    "cpu": next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo")
                                 if line.startswith("model name")), "?")},
        "binary": os.path.relpath(conftest.BINARY, REPO), "buildType": build_type,
        "dovecot": subprocess.run(["/usr/sbin/dovecot", "--version"], capture_output=True, text=True).stdout.strip(),
        "date": time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()),
        "mailbox": dict(server.mailbox, indexSeconds=index_seconds),
        "list": {"programFirst": first[0], "program": stats(prog_list), "imaplibFirst": imap_first,
                 "imaplib": stats(py_list), "count": listed["count"], "programRaw": prog_list, "imaplibRaw": py_list},
        "fetch": {"program": stats(prog_fetch), "imaplib": stats(py_fetch), "channel": stats(channel),
                  "channelRaw": channel, "parse": stats(parse), "parseRaw": parse, "rawLength": fetched["rawLength"],
                  "imaplibBytes": py_bytes[0], "attachments": fetched["attachments"], "text": fetched["text"],
                  "programRaw": prog_fetch, "imaplibRaw": py_fetch},
        "memory": mem,
    }
    publish(markdown(figures, command), figures, opts.markdown)


if __name__ == "__main__":
    main()
