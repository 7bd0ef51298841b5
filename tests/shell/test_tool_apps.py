"""Screenshots in the real program in local mode: where captures go, and what
a capture the engine refuses says."""
from conftest import wait_for
from helpers import open_app

SHOTS = ".ow-window[data-app-id=screenshots]"


def test_screenshots_say_where_they_go_and_that_capture_is_unavailable(launch, tmp_path):
    home = tmp_path / "home"
    home.mkdir()
    s = launch(home=home)
    open_app(s, "screenshots")
    where = wait_for(lambda: s.execute(f"return document.querySelector('{SHOTS} .ow-shots__where')?.textContent"),
                     what="the Screenshots header")
    assert where == "Saved to ~/Screenshots"

    # A real click: the page's own capture is asked with the user's gesture,
    # and the engine refuses it; the user is told, not left with nothing.
    s.click(s.find(f"{SHOTS} .ow-shots__capture"))
    message = wait_for(lambda: s.execute(
        f"return document.querySelector('{SHOTS} [data-testid=screenshots-message]')?.textContent"),
        what="the capture message")
    assert message == "Your browser does not support screen capture."
    assert s.execute(f"return document.querySelector('{SHOTS} .ow-shots__capture').textContent") == "+ Capture"
