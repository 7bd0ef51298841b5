"""A command left running in the page while the test checks that the desktop
still answers."""

# A trivial script that needs the GUI thread must come back within this.
ANSWER_SECONDS = 2


def start(s, command, args=None):
    """Starts a command without waiting for it; its outcome lands in
    window.__outcome."""
    s.execute("window.__outcome = null;"
              "window.__pending = window.__ORLINDE__.invoke(arguments[0], arguments[1]).then("
              "  v => (window.__outcome = ['ok', JSON.stringify(v)]),"
              "  e => (window.__outcome = ['err', String(e)]));", command, args if args is not None else {})


def answers_while_waiting(s):
    """The page runs a script through the GUI thread at once while the
    command is still out."""
    assert s.execute("return [1 + 1, window.__outcome]", timeout=ANSWER_SECONDS) == [2, None]


def outcome(s, timeout=120):
    """The command's ("ok", JSON text) or ("err", message), once it ends."""
    return tuple(s.execute("return window.__pending", timeout=timeout))
