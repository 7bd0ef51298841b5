"""Ending the program from outside: a termination signal ends it the way the
tray's Quit does, so what the page stored just before is there on the next
start, and no terminal shell outlives it."""
import json
import os
import re
import signal
import time

import pytest

from conftest import FIXTURES, Shell, wait_for
from test_foundation import start_directly


def program_pid(shell):
    """The program that WebKitWebDriver started for this session."""
    children = (f"/proc/{pid}" for pid in os.listdir("/proc") if pid.isdigit())
    pids = []
    for proc in children:
        try:
            with open(f"{proc}/stat") as f:
                if int(f.read().rsplit(")", 1)[1].split()[1]) == shell.driver.pid:
                    pids.append(int(proc[6:]))
        except (FileNotFoundError, ProcessLookupError):
            pass
    assert len(pids) == 1, f"expected one program under the driver, found {pids}"
    return pids[0]


def gone(pid):
    """Ended; a zombie has ended too, only its parent has not collected it."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True


@pytest.mark.parametrize("sig", [signal.SIGTERM, signal.SIGINT, signal.SIGHUP])
def test_a_signal_ends_the_program_as_quit_does(desktop, sig):
    proc, _, _ = start_directly(desktop)
    try:
        proc.send_signal(sig)
        assert proc.wait(timeout=20) == 0
    finally:
        proc.kill()


def test_a_window_opened_just_before_sigterm_is_restored(desktop):
    home = desktop.home()
    first = Shell(desktop, home=home)
    try:
        s = first.session
        pid = program_pid(first)
        s.execute("document.querySelector('[data-testid=launcher-toggle]').click()")
        wait_for(lambda: s.execute("return !!document.querySelector('[data-testid=launch-calculator]')"),
                 what="the launcher")
        s.execute("document.querySelector('[data-testid=launch-calculator]').click()")
        wait_for(lambda: s.execute("return !!document.querySelector('.ow-window[data-app-id=calculator]')"),
                 what="the Calculator window")
        time.sleep(0.2)
        os.kill(pid, signal.SIGTERM)
        wait_for(lambda: gone(pid), timeout=20, what="the program to end")
    finally:
        first.close()
    second = Shell(desktop, home=home)
    try:
        wait_for(lambda: second.session.execute(
            "return !!document.querySelector('.ow-window[data-app-id=calculator]')"), what="the restored window")
    finally:
        second.close()


def test_terminal_shells_are_stopped_at_the_end(desktop):
    # This shell ignores the hang-up that the end of its terminal brings; only
    # the program's own stop, which kills it after a moment, ends it.
    shell = Shell(desktop, env={"SHELL": str(FIXTURES / "pty" / "ignore-hup.py")})
    shell_pid = None
    try:
        pid = program_pid(shell)
        status, info = shell.session.invoke("native_terminal_start", {})
        assert status == "ok", info
        shell_pid = wait_for(first_line_pid(shell.session, info["sessionId"]), what="the shell's first line")
        os.kill(pid, signal.SIGTERM)
        wait_for(lambda: gone(pid), timeout=20, what="the program to end")
        wait_for(lambda: gone(shell_pid), timeout=5, what="the terminal shell to end")
    finally:
        if shell_pid and not gone(shell_pid):
            os.kill(shell_pid, signal.SIGKILL)
        shell.close()


def test_a_signal_ends_the_program_while_a_command_holds_it(desktop, tmp_path):
    # A display query whose wlr-randr takes its time holds the GUI thread;
    # the signal still ends the program after a grace of a few seconds.
    rules = tmp_path / "rules.json"
    rules.write_text(json.dumps([{"prog": "wlr-randr", "argv": ["**"], "sleep": 12}]))
    shell = Shell(desktop, env={"PATH": f"{FIXTURES / 'fakebin'}:{os.environ.get('PATH', '/usr/bin:/bin')}",
                                "ORLINDE_FAKE_RULES": str(rules)})
    try:
        pid = program_pid(shell)
        shell.session.execute("setTimeout(() => window.__ORLINDE__.invoke('native_list_display_modes'), 200)")
        time.sleep(1)
        with pytest.raises(Exception):
            shell.session.execute("return 1", timeout=3)  # the program is busy
        started = time.monotonic()
        os.kill(pid, signal.SIGTERM)
        wait_for(lambda: gone(pid), timeout=30, what="the program to end")
        assert time.monotonic() - started < 9
    finally:
        shell.close()


def first_line_pid(session, sid):
    """A poll that answers the pid the shell prints first, once it is there."""
    output = []

    def poll():
        status, chunk = session.invoke("native_terminal_drain", {"sessionId": sid})
        assert status == "ok", chunk
        output.append(chunk["output"])
        found = re.search(r"PID=(\d+)\.", "".join(output))
        return int(found[1]) if found else None
    return poll
