"""Links, pages and local processes that must not break the desktop, in the
real program: links leave through the system's opener and the desktop stays
as it was, a link in untrusted HTML never loads its page in the reader, a
page in the Web Browser can neither print in a loop nor speak for a web app,
and idle connections do not keep the media listener from serving."""
import json
import re
import socket
import urllib.parse
import urllib.request

from conftest import wait_for
from helpers import main_window_id, open_app, x
from test_browser_app import go
from test_media_apps import make_wav
from test_webviews import LISTEN, Site, checked_env

BROWSER = ".ow-window[data-app-id=browser]"
CALCULATOR = ".ow-window[data-app-id=calculator]"
FRAME = "[data-testid=untrusted-frame]"

# The page of an attacker: a picture and a frame of its own, which must never load.
ATTACK = "<html><body><img src='/pixel.png'><iframe src='/inner.html'></iframe></body></html>"

PRINT_LOOP = """<html><body style='margin:0;background:#ff8000'><script>
let n = 0;
setInterval(() => { window.print(); n++; if (n % 10 === 0) fetch('/printed?n=' + n); }, 100);
</script></body></html>"""

FORGED_BRIDGE = """<html><body><script>
window.__OrlindeWorkspaceNativeBridge.post({forged: 'object'});
fetch('ow-bridge://send', {method: 'POST', body: JSON.stringify({forged: 'raw'})})
  .then(r => r.status, () => 'failed')
  .then(status => fetch('/posted?status=' + status));
</script></body></html>"""


def answers(s):
    """The desktop answers a trivial script while the page goes on. A frozen
    GUI thread never answers; a slow first print dialog (GTK loading its print
    backends on a busy machine) answers late, which is no fault of ours."""
    assert s.execute("return 6 * 7", timeout=30) == 42


def opened(log):
    return [json.loads(line)[0] for line in log.read_text().splitlines()] if log.exists() else []


def launch_logged(launch, tmp_path, **kwargs):
    log = tmp_path / "opened.log"
    s = launch(env=checked_env(FAKE_XDG_OPEN_LOG=str(log)), **kwargs)
    return s, log


def test_links_in_the_desktop_leave_through_the_opener_and_nothing_is_lost(launch, tmp_path):
    site = Site({"/page.html": "<p>outside</p>", "/blank.html": "<p>outside</p>"})
    try:
        s, log = launch_logged(launch, tmp_path)
        open_app(s, "calculator")
        wait_for(lambda: s.execute(f"return !!document.querySelector('{CALCULATOR}')"), what="the calculator")
        start = s.execute("return location.href")
        links = [
            ("mail", "mailto:someone@example.com?subject=Hi", ""),
            ("file", "file:///etc/passwd", ""),
            ("phone", "tel:+4930123456", ""),
            ("web", site.origin + "/page.html", ""),
            ("website", site.origin + "/blank.html", "_blank"),
        ]
        # Links as a contact card shows them, in the desktop page itself.
        s.execute("""
            const box = document.createElement('div');
            box.style = 'position:fixed;top:60px;left:60px;z-index:2147483647;background:#fff;padding:8px';
            for (const [id, href, target] of arguments[0]) {
              const a = document.createElement('a');
              Object.assign(a, {id, href, textContent: id});
              if (target) a.target = target;
              a.style = 'display:block;padding:6px;font-size:16px';
              box.appendChild(a);
            }
            document.body.appendChild(box);""", [list(link) for link in links])
        expected = []
        for name, href, _ in links:
            s.click(s.find(f"#{name}"))
            if name != "file":
                expected.append(href)
                wait_for(lambda: opened(log) == expected, what=f"the {name} link handed to the opener")
            answers(s)
        # Nothing else went out, the file link included, and the desktop is
        # the same page with its window still open.
        assert opened(log) == expected
        assert s.execute("return location.href") == start
        assert s.execute(f"return !!document.querySelector('{CALCULATOR}')")
        assert s.execute("return document.title") == "Orlinde Razadozaz"
        # A link opened in a window of its own never reached the page's site.
        assert site.hits("/blank.html") == 0
    finally:
        site.close()


def test_a_link_in_the_markdown_preview_opens_outside_and_nothing_loads_in_the_reader(launch, tmp_path):
    site = Site({"/attack.html": ATTACK, "/inner.html": "<p>inner</p>"})
    try:
        link = site.origin + "/attack.html"
        (tmp_path / "notes.md").write_text(f"# Notes\n\nRead [the offer]({link}) today.\n")
        s, log = launch_logged(launch, tmp_path, args=["notes.md"], cwd=tmp_path)
        toggle = ".ow-window[data-app-id=text-editor] [data-testid=markdown-toggle]"
        wait_for(lambda: s.execute(f"return !!document.querySelector('{toggle}')"), what="the text editor")
        s.execute(f"document.querySelector('{toggle}').click()")
        # The frame takes clicks once its document is in place.
        wait_for(lambda: s.execute(f"const f = document.querySelector('{FRAME}');"
                                   "return !!f && f.style.pointerEvents === '' && !!f.contentDocument?.querySelector('a')"),
                 what="the preview")
        s.call("POST", "/frame", {"id": s.find(FRAME)})
        try:
            s.click(s.find("a"))
        finally:
            s.switch_parent()
        wait_for(lambda: opened(log) == [link], what="the link handed to the opener")
        answers(s)
        # The reader still shows the document; the attacker's page, its
        # picture and its frame never loaded.
        state = s.execute(f"const f = document.querySelector('{FRAME}');"
                          "return [f.contentWindow.location.href, f.contentDocument.querySelector('a')?.textContent]")
        assert state == ["about:srcdoc", "the offer"]
        assert site.requests == []
        assert opened(log) == [link]
    finally:
        site.close()


def print_dialogs(env):
    return x(env, "xdotool", "search", "--onlyvisible", "--name", "^Print$").split()


def click_in_view(desktop, s, wid):
    """A real click in the middle of the Web Browser's page."""
    r = s.execute(f"const r = document.querySelector('{BROWSER} [data-native-view=browser]').getBoundingClientRect();"
                  "return [r.left + r.width / 2, r.top + r.height / 2]")
    info = x(desktop.env, "xwininfo", "-id", wid)
    left = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info)[1])
    top = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info)[1])
    x(desktop.env, "xdotool", "mousemove", "--sync", str(left + int(r[0])), str(top + int(r[1])), "click", "1")


def test_a_page_printing_in_a_loop_gets_one_dialog_per_click_and_the_desktop_answers(launch, desktop):
    site = Site({"/print.html": PRINT_LOOP})
    try:
        s = launch(env=checked_env())
        wid = wait_for(lambda: main_window_id(desktop.env), what="the main window")
        open_app(s, "browser")
        wait_for(lambda: s.execute(f"return !!document.querySelector('{BROWSER} [data-testid=browser-start]')"),
                 what="the start page")
        go(s, site.origin + "/print.html")

        def printed():
            return [int(urllib.parse.parse_qs(urllib.parse.urlsplit(p).query)["n"][0])
                    for p in site.requests if p.startswith("/printed")]

        # The page asks again and again; without the user nothing shows.
        wait_for(lambda: len(printed()) >= 3, what="the page's prints to return")
        assert print_dialogs(desktop.env) == []
        answers(s)

        # A click in the page lets one print through, in one dialog.
        click_in_view(desktop, s, wid)
        dialog = wait_for(lambda: print_dialogs(desktop.env), what="the print dialog")
        assert len(dialog) == 1
        # The page waits for its print to end; the desktop does not.
        answers(s)
        assert print_dialogs(desktop.env) == dialog
        x(desktop.env, "wmctrl", "-i", "-c", dialog[0])
        wait_for(lambda: print_dialogs(desktop.env) == [], what="the dialog to close")
        # Closed, it does not come back while the page goes on.
        count = len(printed())
        wait_for(lambda: len(printed()) > count + 3, what="the page's prints after the dialog")
        assert print_dialogs(desktop.env) == []
        answers(s)
    finally:
        site.close()


def test_a_web_browser_page_cannot_post_as_a_web_app(launch):
    site = Site({"/forged.html": FORGED_BRIDGE})
    try:
        s = launch(env=checked_env())
        assert s.execute(LISTEN, "pwa-bridge-inbound")
        open_app(s, "browser")
        wait_for(lambda: s.execute(f"return !!document.querySelector('{BROWSER} [data-testid=browser-start]')"),
                 what="the start page")
        go(s, site.origin + "/forged.html")
        posted = wait_for(lambda: [p for p in site.requests if p.startswith("/posted")], what="the page's posts")
        assert posted == ["/posted?status=403"]
        answers(s)
        assert s.execute("return (window.__events || []).filter(([n]) => n === 'pwa-bridge-inbound')") == []
    finally:
        site.close()


def test_idle_connections_do_not_keep_media_from_being_served(launch, tmp_path):
    home = tmp_path / "home"
    (home / "Music").mkdir(parents=True)
    make_wav(home / "Music" / "tone.wav")
    s = launch(home=home)
    src = s.execute("return window.__ORLINDE__.convertMediaSrc(arguments[0])", str(home / "Music" / "tone.wav"))
    port = urllib.parse.urlsplit(src).port
    # Another local process holds more connections than the listener keeps,
    # each with one byte of a request that never ends.
    idle = []
    try:
        for _ in range(40):
            c = socket.create_connection(("127.0.0.1", port), timeout=30)
            c.sendall(b"G")
            idle.append(c)
        for _ in range(3):
            with urllib.request.urlopen(urllib.request.Request(src, headers={"Range": "bytes=0-3"}), timeout=10) as r:
                assert (r.status, r.read()) == (206, b"RIFF")
        answers(s)
        # The listener closes every one of them (to make room, or once their
        # request is overdue) long before the client's own 30 s.
        for c in idle:
            assert c.recv(1) == b""
    finally:
        for c in idle:
            c.close()
