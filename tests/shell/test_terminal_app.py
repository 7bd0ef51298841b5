"""The Terminal app in the real program, in front of a real shell."""
import itertools

from conftest import wait_for
from helpers import open_app

ENTER = "\ue007"
WINDOW = ".ow-window[data-app-id=terminal]"


def screen(s):
    return s.execute(f"const r = document.querySelector('{WINDOW} .xterm-rows'); return r ? r.innerText : ''")


def run(s, command):
    s.send_keys(s.find(f"{WINDOW} .xterm-helper-textarea"), command + ENTER)


def stty_size(s, marker):
    """Rows and columns as the shell sees them, tagged so each answer is found once."""
    run(s, f"echo {marker} $(stty size) {marker}")
    line = wait_for(lambda: next((l for l in screen(s).splitlines() if l.startswith(marker)), None),
                    what=f"the answer to {marker}")
    rows, cols = line.split()[1:3]
    return int(rows), int(cols)


def test_terminal_app_runs_a_real_shell(launch, tmp_path):
    s = launch(env={"SHELL": "/bin/sh", "PS1": "$ "})
    open_app(s, "terminal")
    session = wait_for(lambda: s.execute(f"return document.querySelector('{WINDOW} [data-session-id]')?.dataset.sessionId"),
                       what="the shell session")
    wait_for(lambda: "$" in screen(s), what="the prompt")

    run(s, "echo $((6*7))-ok; printf 'gr\\303\\274\\303\\237e\\n'")
    wait_for(lambda: "42-ok" in screen(s) and "grüße" in screen(s), what="the command's output")

    rows, cols = stty_size(s, "A1")
    assert 10 < rows < 60 and 40 < cols < 120
    s.execute(f"document.querySelector('{WINDOW} [data-window-button=maximize]').click()")
    markers = (f"B{i}" for i in itertools.count())

    def wider():
        size = stty_size(s, next(markers))
        return size if size[1] > cols else None

    bigger = wait_for(wider, timeout=15, what="a wider terminal after maximising")
    assert bigger[0] > rows

    s.execute(f"document.querySelector('{WINDOW} [data-window-button=close]').click()")
    assert wait_for(lambda: s.invoke("native_terminal_drain", {"sessionId": session})[0] == "err",
                    what="the session to stop")
    assert s.invoke("native_terminal_stop", {"sessionId": session}) == ("err", f"Terminal session not found: {session}")
