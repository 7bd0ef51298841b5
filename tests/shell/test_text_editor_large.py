"""A large log in the Text Editor of the real program: it is read in pieces
with its progress shown while the desktop keeps answering scripts, and a file
over the editor's limit is refused with its size."""
import time

from conftest import wait_for
from helpers import open_app

EDITOR = "document.querySelector('.ow-window[data-app-id=text-editor]')"
LINE = "2026-12-18T08:00:00.000Z INFO  [worker-07] request handled status=200\n"

OPEN = "window.dispatchEvent(new CustomEvent('orlinde:text-editor-open-file', { detail: arguments[0] }))"

STATE = f"""const w = {EDITOR};
return {{
  status: w.querySelector('[data-testid=editor-status] [role=status]').textContent,
  progress: w.querySelector('[data-testid=open-progress] progress')?.getAttribute('aria-valuetext') ?? null,
  counts: w.querySelector('[data-testid=editor-status]').textContent,
}};"""


def test_a_large_log_opens_in_pieces_while_the_desktop_answers(launch, tmp_path):
    home = tmp_path / "home"
    home.mkdir()
    lines = 40 * 1024 * 1024 // len(LINE)
    (home / "big.log").write_text(LINE * lines)
    (home / "huge.log").write_bytes(b"")
    with open(home / "huge.log", "r+b") as f:
        f.truncate(100 * 1024 * 1024)  # sparse: large without taking room
    s = launch(home=home)
    open_app(s, "text-editor")
    wait_for(lambda: s.execute(f"return !!{EDITOR}?.querySelector('.cm-content')"), what="the Text Editor")

    s.execute(OPEN, {"path": str(home / "big.log"), "filename": "big.log", "source": "local"})
    # Each probe is a script the desktop must answer while the file comes in.
    seen = []
    deadline = time.monotonic() + 300
    while True:
        state = s.execute(STATE, timeout=60)
        seen.append(state)
        if state["status"] != "Opening big.log…":
            break
        assert time.monotonic() < deadline, seen[-3:]
    assert state["status"] == "Opened big.log in Text Editor.", state
    assert f"{lines + 1} lines · {lines * len(LINE)} chars" in state["counts"]
    assert state["progress"] is None
    # Answered while it opened, with how far it got, growing: before the end, not only after.
    shown = [st["progress"] for st in seen if st["progress"]]
    assert len(shown) >= 2, seen
    assert shown[-1].endswith(" of 40.0 MB"), shown
    assert shown[0] != shown[-1], shown

    # Past the limit: refused with its size, and the open document stays.
    s.execute(OPEN, {"path": str(home / "huge.log"), "filename": "huge.log", "source": "local"})
    refused = wait_for(lambda: (st := s.execute(STATE))["status"].startswith("huge.log") and st, what="the refusal")
    assert refused["status"] == ("huge.log is 100.0 MB: the Text Editor opens files up to 64.0 MB. "
                                 "Split it into smaller files, or view it in the Terminal (less, tail).")
    assert f"{lines + 1} lines" in refused["counts"]
    assert s.execute(f"return {EDITOR}.querySelector('.ow-window__title').textContent") == "big.log — Text Editor"
