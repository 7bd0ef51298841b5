"""Sheets in the real program, local mode over a real home (the workspace
root): type formulas, save, open again, export and import CSV."""
import json
import os
import subprocess

from conftest import wait_for

# Drives the app as a user does: key events on the grid and the editor,
# React's own value setter for inputs, mouse events on picker rows.
JS = """
window.__sheets = {
  win: () => document.querySelector('.ow-window[data-app-id=sheets]'),
  grid: () => __sheets.win()?.querySelector('[data-testid=sheets-grid]'),
  cell: (key) => __sheets.win()?.querySelector(`[data-cell="${key}"]`)?.textContent ?? null,
  key: (el, key, init = {}) => el.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init })),
  setValue: (input, value) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  },
  /** Types a whole entry into the active cell and commits it with Enter. */
  enter: (text) => {
    __sheets.grid().focus();
    __sheets.key(__sheets.grid(), text[0]);
    const editor = __sheets.win().querySelector('[data-testid=sheets-cell-editor]');
    __sheets.setValue(editor, text);
    __sheets.key(editor, 'Enter');
  },
  button: (root, label) => [...root.querySelectorAll('button')].find((b) => b.textContent.trim() === label),
  fire: (el, type, init = {}) => el.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, view: window, ...init })),
  picker: () => document.querySelector('[data-testid=file-picker]'),
  pick: (name) => {
    const row = __sheets.picker()?.querySelector(`[data-name="${CSS.escape(name)}"]`);
    if (!row) return false;
    __sheets.fire(row, 'click', { detail: 1 });
    __sheets.fire(row, 'dblclick', { detail: 2 });
    return true;
  },
  /** Once the picker has listed its folder: the name typed and Save pressed. */
  saveAs: (name) => {
    const input = __sheets.picker()?.querySelector('.ow-picker__save input');
    if (!input || !__sheets.picker().querySelector('[data-name]')) return false;
    __sheets.setValue(input, name);
    __sheets.button(__sheets.picker(), 'Save').click();
    return true;
  },
  info: () => __sheets.win()?.querySelector('[data-testid=sheets-info]')?.textContent
    ?? __sheets.win()?.querySelector('[data-testid=sheets-error]')?.textContent ?? '',
  title: () => __sheets.win()?.querySelector('[data-testid=sheets-document]')?.textContent ?? '',
};
"""


def sheets(s, expr, *args):
    return s.execute(JS + "return " + expr, *args)


def open_sheets(s):
    s.execute("document.querySelector('[data-testid=launcher-toggle]').click()")
    wait_for(lambda: s.execute("return !!document.querySelector('[data-testid=launch-sheets]')"), what="the launcher")
    s.execute("document.querySelector('[data-testid=launch-sheets]').click()")
    wait_for(lambda: sheets(s, "!!__sheets.grid()"), what="the Sheets window")


def test_formulas_are_saved_in_the_workspace_and_opened_again(launch, desktop, tmp_path):
    home = tmp_path / "home"
    home.mkdir()
    (home / "prices.csv").write_text('item,price\r\n"Pears, green",2.5\r\n')
    s = launch(home=home)
    open_sheets(s)

    for text in ["2", "=A1*21", "=SUM(A1:A2)&\" total\"", "=A5", "=1/0"]:
        sheets(s, "__sheets.enter(arguments[0])", text)
    wait_for(lambda: sheets(s, "__sheets.cell('A2')") == "42", what="the formula result")
    assert sheets(s, "[__sheets.cell('A3'), __sheets.cell('A4'), __sheets.cell('A5')]") == ["44 total", "#DIV/0", "#DIV/0"]
    assert sheets(s, "__sheets.title()") == "● Untitled.owsheet"

    # Ctrl+S without a source asks where to save; the picker starts in the home.
    sheets(s, "__sheets.key(__sheets.grid(), 's', { ctrlKey: true })")
    wait_for(lambda: sheets(s, "__sheets.saveAs('Budget')"), what="the save picker")
    wait_for(lambda: sheets(s, "__sheets.info()") == "Saved Budget.owsheet.", what="the save")
    saved = json.loads((home / "Budget.owsheet").read_text())
    assert list(saved) == ["sheets", "activeId"]
    assert saved["sheets"][0]["cells"]["A2"] == {"raw": "=A1*21"}
    assert sheets(s, "__sheets.title()") == "Budget.owsheet"

    # A new spreadsheet, then the saved one again.
    sheets(s, "__sheets.button(__sheets.win(), 'New').click()")
    wait_for(lambda: sheets(s, "__sheets.cell('A2')") is None, what="a new spreadsheet")
    sheets(s, "__sheets.button(__sheets.win(), 'Open…').click()")
    wait_for(lambda: sheets(s, "__sheets.pick('Budget.owsheet')"), what="the open picker")
    wait_for(lambda: sheets(s, "__sheets.info()") == "Opened Budget.owsheet.", what="the file to open")
    assert sheets(s, "__sheets.cell('A2')") == "42"

    # CSV out: computed values, and the document keeps its name.
    sheets(s, "__sheets.button(__sheets.win(), 'Export CSV…').click()")
    wait_for(lambda: sheets(s, "__sheets.saveAs('Budget.csv')"), what="the export picker")
    wait_for(lambda: sheets(s, "__sheets.info()") == "Saved Budget.csv.", what="the export")
    assert (home / "Budget.csv").read_bytes().decode().split("\r\n") == ["2", "42", "44 total", "#DIV/0", "#DIV/0"]
    assert sheets(s, "__sheets.title()") == "Budget.owsheet"

    # CSV in: fields as typed, quoted commas kept.
    sheets(s, "__sheets.button(__sheets.win(), 'Import CSV…').click()")
    wait_for(lambda: sheets(s, "__sheets.pick('prices.csv')"), what="the import picker")
    wait_for(lambda: sheets(s, "__sheets.info()") == "Imported prices.csv.", what="the import")
    assert sheets(s, "[__sheets.cell('A2'), __sheets.cell('B2')]") == ["Pears, green", "2.5"]

    if os.environ.get("ORLINDE_SCREENSHOT_DIR"):
        out = os.path.join(os.environ["ORLINDE_SCREENSHOT_DIR"], "sheets.png")
        subprocess.run(["import", "-window", "root", out], env=desktop.env, check=False, timeout=30)
