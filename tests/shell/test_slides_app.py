"""Slides in the real program, local mode over a real home (the workspace
root): build a three-slide deck, save it, open it again and present it."""
import json
import os
import subprocess

from conftest import wait_for

# Drives the app as a user does: real events on its elements, React's own
# value setters for fields.
JS = """
window.__slides = {
  win: () => document.querySelector('.ow-window[data-app-id=slides]'),
  button: (root, label) => [...root.querySelectorAll('button')].find((b) => b.textContent.trim() === label || b.getAttribute('aria-label') === label),
  press: (label) => __slides.button(__slides.win(), label).click(),
  fire: (el, type, init = {}) => el.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, view: window, ...init })),
  key: (el, key, init = {}) => el.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init })),
  setValue: (field, value) => {
    const proto = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value').set.call(field, value);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  },
  /** Double-clicks the element and types its text; leaving the field commits it. */
  editText: (type, text) => {
    const el = [...__slides.win().querySelectorAll(`[data-testid=slides-canvas] [data-element-type=${type}]`)].pop();
    __slides.fire(el, 'dblclick', { detail: 2 });
    const editor = __slides.win().querySelector('[data-testid=slides-text-editor]');
    if (!editor) return false;
    __slides.setValue(editor, text);
    editor.dispatchEvent(new FocusEvent('focusout', { bubbles: true }));
    return true;
  },
  menu: (label) => [...document.querySelectorAll('.ow-menu [role^=menuitem]')].find((b) => b.textContent.trim() === label),
  picker: () => document.querySelector('[data-testid=file-picker]'),
  pick: (name) => {
    const row = __slides.picker()?.querySelector(`[data-name="${CSS.escape(name)}"]`);
    if (!row) return false;
    __slides.fire(row, 'click', { detail: 1 });
    __slides.fire(row, 'dblclick', { detail: 2 });
    return true;
  },
  saveAs: (name) => {
    const input = __slides.picker()?.querySelector('.ow-picker__save input');
    if (!input || !__slides.picker().querySelector('[data-name]')) return false;
    __slides.setValue(input, name);
    __slides.button(__slides.picker(), 'Save').click();
    return true;
  },
  info: () => __slides.win()?.querySelector('[data-testid=slides-info]')?.textContent
    ?? __slides.win()?.querySelector('[data-testid=slides-error]')?.textContent ?? '',
  doc: () => __slides.win()?.querySelector('[data-testid=slides-document]')?.textContent ?? '',
  thumbnails: () => __slides.win()?.querySelectorAll('[data-testid=slides-thumbnail]').length ?? 0,
  canvasTexts: () => [...__slides.win().querySelectorAll('[data-testid=slides-canvas] .ow-slides__text, [data-testid=slides-canvas] .ow-slides__label')].map((e) => e.textContent),
  present: () => document.querySelector('[data-testid=slides-present]'),
  counter: () => document.querySelector('[data-testid=slides-present-counter]')?.textContent ?? null,
};
"""


def slides(s, expr, *args):
    return s.execute(JS + "return " + expr, *args)


def open_slides(s):
    s.execute("document.querySelector('[data-testid=launcher-toggle]').click()")
    wait_for(lambda: s.execute("return !!document.querySelector('[data-testid=launch-slides]')"), what="the launcher")
    s.execute("document.querySelector('[data-testid=launch-slides]').click()")
    wait_for(lambda: slides(s, "!!__slides.win()?.querySelector('[data-testid=slides-stage]')"), what="the Slides window")


def test_a_three_slide_deck_is_saved_opened_again_and_presented(launch, desktop, tmp_path):
    home = tmp_path / "home"
    home.mkdir()
    # The picker is ready once it lists the folder: give it something to list.
    (home / "notes.txt").write_text("agenda\n")
    s = launch(home=home)
    open_slides(s)

    # Slide 1: a title. Slide 2: a rectangle and a table. Slide 3: a labelled ellipse and a connector.
    slides(s, "__slides.press('Add text box')")
    wait_for(lambda: slides(s, "__slides.editText('text', 'Quarterly review')"), what="the text editor")
    wait_for(lambda: slides(s, "__slides.canvasTexts()") == ["Quarterly review"], what="the title")
    slides(s, "__slides.press('Add slide')")
    slides(s, "__slides.press('Add rectangle')")
    slides(s, "__slides.press('Add table')")
    slides(s, "__slides.press('Add slide')")
    slides(s, "__slides.press('Add shape')")
    wait_for(lambda: slides(s, "!!__slides.menu('Ellipse')"), what="the shape menu")
    slides(s, "__slides.menu('Ellipse').click()")
    wait_for(lambda: slides(s, "__slides.editText('shape', 'Plan <b>&</b>')"), what="the label editor")
    slides(s, "__slides.press('Add connector')")
    assert slides(s, "__slides.thumbnails()") == 3
    assert slides(s, "__slides.doc()") == "● Untitled.owslide"

    # Ctrl+S without a source asks where to save; the picker starts in the home.
    slides(s, "__slides.key(__slides.win().querySelector('[data-testid=slides-app]'), 's', { ctrlKey: true })")
    wait_for(lambda: slides(s, "__slides.saveAs('Review')"), what="the save picker")
    wait_for(lambda: slides(s, "__slides.info()") == "Saved Review.owslide.", what="the save")
    saved = json.loads((home / "Review.owslide").read_text())
    assert list(saved) == ["slides"]
    assert [[e["type"] for e in slide["elements"]] for slide in saved["slides"]] == [["text"], ["rect", "table"], ["shape", "connector"]]
    assert saved["slides"][0]["elements"][0]["text"] == "Quarterly review"
    assert saved["slides"][2]["elements"][0]["shape"] == "ellipse"
    assert slides(s, "__slides.doc()") == "Review.owslide"

    # A new deck, then the saved one again.
    slides(s, "__slides.press('New')")
    wait_for(lambda: slides(s, "__slides.thumbnails()") == 1, what="a new deck")
    slides(s, "__slides.press('Open…')")
    wait_for(lambda: slides(s, "__slides.pick('Review.owslide')"), what="the open picker")
    wait_for(lambda: slides(s, "__slides.info()") == "Opened Review.owslide.", what="the file to open")
    assert slides(s, "__slides.thumbnails()") == 3
    assert slides(s, "__slides.canvasTexts()") == ["Quarterly review"]

    # Present from the first slide: keys step through, the label is shown as text, Escape leaves.
    slides(s, "__slides.press('Present')")
    wait_for(lambda: slides(s, "__slides.counter()") == "1 / 3", what="presenting")
    for key, shown in [("ArrowRight", "2 / 3"), (" ", "3 / 3"), ("ArrowRight", "3 / 3"), ("ArrowLeft", "2 / 3"), ("PageDown", "3 / 3")]:
        slides(s, "__slides.key(__slides.present(), arguments[0])", key)
        wait_for(lambda: slides(s, "__slides.counter()") == shown, what=f"the slide after {key!r}")
    assert slides(s, "__slides.present().querySelector('.ow-slides__label')?.textContent") == "Plan <b>&</b>"
    size = slides(s, "(() => { const r = __slides.present().getBoundingClientRect(); return [r.width, r.height, innerWidth, innerHeight]; })()")
    assert size[:2] == size[2:]

    if os.environ.get("ORLINDE_SCREENSHOT_DIR"):
        out = os.path.join(os.environ["ORLINDE_SCREENSHOT_DIR"], "slides-present.png")
        subprocess.run(["import", "-window", "root", out], env=desktop.env, check=False, timeout=30)

    slides(s, "__slides.key(__slides.present(), 'Escape')")
    wait_for(lambda: slides(s, "__slides.present()") is None, what="leaving the presentation")

    if os.environ.get("ORLINDE_SCREENSHOT_DIR"):
        out = os.path.join(os.environ["ORLINDE_SCREENSHOT_DIR"], "slides.png")
        subprocess.run(["import", "-window", "root", out], env=desktop.env, check=False, timeout=30)
