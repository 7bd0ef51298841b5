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


def test_the_reduced_effects_probe_on_a_1x1_canvas_answers_as_a_full_one(launch):
    # The desktop asks WebGL on a 1×1 canvas, to spare the drawing buffers;
    # this WebKit must give it a context and the same renderer name as on a
    # canvas of the default size, and the desktop must have read it as such.
    s = launch()
    ask = ("const c = document.createElement('canvas'); if (arguments[0]) { c.width = 1; c.height = 1; }"
           "const gl = c.getContext('webgl'); if (!gl) return null;"
           "const e = gl.getExtension('WEBGL_debug_renderer_info');"
           "return e ? String(gl.getParameter(e.UNMASKED_RENDERER_WEBGL)) : '';")
    small, full = s.execute(ask, True), s.execute(ask, False)
    assert small is not None and small == full
    software = s.execute("return /llvmpipe|swrast|softpipe|software|microsoft basic render|apple software/i"
                         ".test(arguments[0])", small)
    reduced = s.execute("return document.documentElement.getAttribute('data-reduced-effects')")
    assert reduced == ("true" if software else None)
