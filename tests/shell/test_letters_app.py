"""Letters in the real program, local mode over a real home (the workspace
root): write a letter, save it, open it again, export a PDF."""
import os
import shutil
import subprocess

from conftest import wait_for
from helpers import screenshots_light_and_dark

JS = """
window.__letters = {
  win: () => document.querySelector('.ow-window[data-app-id=letters]'),
  editor: () => __letters.win()?.querySelector('[data-testid=letters-editor]'),
  button: (root, label) => [...root.querySelectorAll('button')].find((b) => b.textContent.trim() === label || b.getAttribute('aria-label') === label),
  tab: (name) => [...__letters.win().querySelectorAll('[role=tab]')].find((t) => t.textContent === name).click(),
  setValue: (input, value) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  },
  fire: (el, type, init = {}) => el.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, view: window, ...init })),
  picker: () => document.querySelector('[data-testid=file-picker]'),
  pick: (name) => {
    const row = __letters.picker()?.querySelector(`[data-name="${CSS.escape(name)}"]`);
    if (!row) return false;
    __letters.fire(row, 'click', { detail: 1 });
    __letters.fire(row, 'dblclick', { detail: 2 });
    return true;
  },
  saveAs: (name) => {
    const input = __letters.picker()?.querySelector('.ow-picker__save input');
    if (!input || !__letters.picker().querySelector('[data-name]')) return false;
    __letters.setValue(input, name);
    __letters.button(__letters.picker(), 'Save').click();
    return true;
  },
  status: () => __letters.win()?.querySelector('[data-testid=letters-info]')?.textContent
    ?? __letters.win()?.querySelector('[data-testid=letters-error]')?.textContent ?? '',
  name: () => __letters.win()?.querySelector('[data-testid=letters-document]')?.textContent ?? '',
};
"""


def letters(s, expr, *args):
    return s.execute(JS + "return " + expr, *args)


def open_letters(s):
    s.execute("document.querySelector('[data-testid=launcher-toggle]').click()")
    wait_for(lambda: s.execute("return !!document.querySelector('[data-testid=launch-letters]')"), what="the launcher")
    s.execute("document.querySelector('[data-testid=launch-letters]').click()")
    wait_for(lambda: letters(s, "!!__letters.editor()"), what="the Letters window")


def test_a_letter_is_saved_in_the_workspace_opened_again_and_exported(launch, tmp_path):
    home = tmp_path / "home"
    home.mkdir()
    # The picker's save box waits for the folder to be listed: give it a row.
    (home / "Documents").mkdir()
    s = launch(home=home)
    open_letters(s)

    s.send_keys(s.find(".ow-window[data-app-id=letters] [data-testid=letters-editor]"),
                "Dear Ms Smith,\ue007Thank you for the offer.")
    wait_for(lambda: letters(s, "__letters.name()") == "● Untitled.owdoc", what="the change mark")

    # Save in the workspace root (the home) under a plain name.
    letters(s, "__letters.tab('File')")
    letters(s, "__letters.button(__letters.win(), 'Save').click()")
    wait_for(lambda: letters(s, "__letters.saveAs('Offer')"), what="the save picker")
    wait_for(lambda: letters(s, "__letters.status()") == "Saved Offer.owdoc.", what="the save")
    text = (home / "Offer.owdoc").read_text(encoding="utf-8")
    assert text.startswith('<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n')
    assert '<meta name="generator" content="Orlinde Razadozaz — Letters">\n<title>Offer</title>\n' in text
    assert "\n<body>\n<p>Dear Ms Smith,</p><p>Thank you for the offer.</p>\n</body>\n</html>\n" in text
    assert letters(s, "__letters.name()") == "Offer.owdoc"

    # A new letter, then the saved one again, opened without the import question.
    letters(s, "__letters.button(__letters.win(), 'New').click()")
    wait_for(lambda: letters(s, "__letters.status()") == "Started a new document.", what="a new letter")
    letters(s, "__letters.button(__letters.win(), 'Open…').click()")
    wait_for(lambda: letters(s, "__letters.pick('Offer.owdoc')"), what="the open picker")
    wait_for(lambda: letters(s, "__letters.status()") == "Opened Offer.owdoc.", what="the letter to open")
    assert letters(s, "__letters.editor().textContent") == "Dear Ms Smith,Thank you for the offer."
    assert not letters(s, "!!__letters.win().querySelector('[data-testid=letters-import-dialog]')")

    # The PDF goes next to it; the document keeps its own name.
    letters(s, "__letters.button(__letters.win(), 'Export PDF').click()")
    wait_for(lambda: letters(s, "__letters.picker()?.querySelector('.ow-picker__save input')?.value") == "Offer.pdf",
             what="the export picker")
    wait_for(lambda: letters(s, "__letters.saveAs('Offer.pdf')"), what="the export picker's folder")
    wait_for(lambda: letters(s, "__letters.status()") == "Saved Offer.pdf.", timeout=60, what="the export")
    pdf = home / "Offer.pdf"
    assert pdf.read_bytes()[:5] == b"%PDF-"
    assert letters(s, "__letters.name()") == "Offer.owdoc"
    if shutil.which("pdftotext"):
        out = subprocess.run(["pdftotext", str(pdf), "-"], capture_output=True, text=True, check=True).stdout
        assert "Dear Ms Smith," in out and "Thank you for the offer." in out
    if shutil.which("pdffonts"):
        fonts = subprocess.run(["pdffonts", str(pdf)], capture_output=True, text=True, check=True).stdout
        assert "+LiberationSans" in fonts

    if os.environ.get("ORLINDE_SCREENSHOTS"):
        letters(s, "__letters.button(__letters.win(), 'Maximize').click()")
        letters(s, "__letters.tab('Home')")
        screenshots_light_and_dark(s, "letters", settle=0, timeout=300)
