"""The web desktop inside the real program: apps open in windows, and a file
named on the command line reaches its app."""
from conftest import wait_for


def test_an_app_opens_in_a_window(launch):
    s = launch()
    s.execute("document.querySelector('[data-testid=launcher-toggle]').click()")
    wait_for(lambda: s.execute("return !!document.querySelector('[data-testid=launch-calculator]')"),
             what="the launcher")
    s.execute("document.querySelector('[data-testid=launch-calculator]').click()")
    text = wait_for(lambda: s.execute(
        "const w = document.querySelector('.ow-window[data-app-id=calculator]'); return w && w.textContent"),
        what="the Calculator window")
    assert "Calculator" in text


def test_a_launch_file_reaches_the_text_editor(launch, tmp_path):
    (tmp_path / "notes.txt").write_text("hello")
    s = launch(args=["notes.txt"], cwd=tmp_path)
    title = wait_for(lambda: s.execute(
        "const w = document.querySelector('.ow-window[data-app-id=text-editor]');"
        "return w && w.querySelector('.cm-content') && w.querySelector('.ow-window__title').textContent"),
        what="the hand-over")
    assert title == "notes.txt — Text Editor"
    assert s.execute("return document.querySelector('.ow-window[data-app-id=text-editor] .cm-content').textContent") == "hello"
