"""The Files app in the real program, over a real home with a folder of
10,000 entries: browse, sort, rename, create, delete, open in another app,
take a file dropped from the desktop; and the workspace file picker choosing a
file for the Text Editor."""

from conftest import wait_for
from helpers import dragging_onto_main_window, screenshots_light_and_dark

ENTRIES = 10_000

# Drives the app as a user does: real events on its elements, React's own
# value setter for inputs.
JS = """
window.__files = {
  win: () => document.querySelector('.ow-window[data-app-id=files]'),
  row: (name) => __files.win()?.querySelector(`.ow-files__item[data-name="${CSS.escape(name)}"]`),
  fire: (el, type, init = {}) => el.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, view: window, button: type === 'contextmenu' ? 2 : 0, ...init })),
  click: (el) => { __files.fire(el, 'mousedown'); __files.fire(el, 'mouseup'); __files.fire(el, 'click', { detail: 1 }); },
  dblclick: (el) => { __files.click(el); __files.fire(el, 'click', { detail: 2 }); __files.fire(el, 'dblclick', { detail: 2 }); },
  type: (input, value) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  },
  menu: (label) => [...document.querySelectorAll('.ow-menu [role^=menuitem]')].find((b) => b.textContent.trim() === label),
  button: (root, label) => [...root.querySelectorAll('button')].find((b) => b.textContent.trim() === label || b.getAttribute('aria-label') === label),
  status: () => __files.win()?.querySelector('[data-testid=files-status]')?.textContent ?? '',
  message: () => __files.win()?.querySelector('[data-testid=files-message]')?.textContent ?? '',
  /** Names of the rows drawn, top to bottom. */
  drawn: () => [...(__files.win()?.querySelectorAll('.ow-files__item') ?? [])]
    .sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top)).map((r) => r.dataset.name),
};
"""


def files(s, expr, *args):
    return s.execute(JS + "return " + expr, *args)


def open_files(s, shows="many"):
    s.execute("document.querySelector('[data-testid=launcher-toggle]').click()")
    wait_for(lambda: s.execute("return !!document.querySelector('[data-testid=launch-files]')"), what="the launcher")
    s.execute("document.querySelector('[data-testid=launch-files]').click()")
    wait_for(lambda: files(s, "!!__files.row(arguments[0])", shows), what="the home folder in Files")


def make_home(home):
    many = home / "many"
    many.mkdir()
    for i in range(ENTRIES):
        (many / f"entry-{i:05}.txt").write_bytes(b"x" * (i % 100 * 110))
    (home / "notes.txt").write_text("hello from the notes")
    (home / "old.log").write_text("to be deleted")
    (home / ".hidden").write_text("")


def test_local_files_over_a_real_home(launch, tmp_path):
    home = tmp_path / "home"
    home.mkdir()
    make_home(home)
    s = launch(home=home)
    open_files(s)
    assert files(s, "__files.status()").startswith("3 items")  # many, notes.txt, old.log; .hidden is hidden
    assert "Local" in files(s, "__files.status()")

    # Browse into the big folder: virtualised, so only a screenful of rows is drawn.
    files(s, "__files.dblclick(__files.row('many'))")
    wait_for(lambda: files(s, "__files.status()").startswith(f"{ENTRIES} items"), timeout=20, what="the big folder")
    drawn = files(s, "__files.drawn()")
    assert drawn[0] == "entry-00000.txt" and len(drawn) < 80

    # Sort by size (bytes): ascending starts with the empty files, descending with the largest.
    files(s, "__files.button(__files.win(), 'Size').click()")
    wait_for(lambda: files(s, "__files.drawn()")[:2] == ["entry-00000.txt", "entry-00100.txt"], what="size ascending")
    files(s, "__files.button(__files.win(), 'Size ▲').click()")
    # 99 × 110 bytes ("10.6 KB") leads, though as text it would sort below "9.7 KB".
    wait_for(lambda: files(s, "__files.drawn()")[0] == "entry-09999.txt", what="size descending")
    assert files(s, "__files.row('entry-09999.txt').querySelector('.ow-files__cell--size').textContent") == "10.6 KB"

    # Back home; rename a file through the context menu.
    files(s, "__files.button(__files.win(), 'Back').click()")
    wait_for(lambda: files(s, "!!__files.row('notes.txt')"), what="home again")
    files(s, "__files.fire(__files.row('notes.txt'), 'contextmenu', { clientX: 400, clientY: 300 })")
    files(s, "__files.menu('Rename').click()")
    wait_for(lambda: files(s, "!!__files.win().querySelector('.ow-files__rename')"), what="the rename field")
    files(s, """(() => { const i = __files.win().querySelector('.ow-files__rename');
                 __files.type(i, 'diary.txt');
                 i.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })); })()""")
    wait_for(lambda: (home / "diary.txt").exists(), what="the renamed file")
    assert not (home / "notes.txt").exists()
    wait_for(lambda: files(s, "__files.message()") == "Renamed notes.txt to diary.txt.", what="the rename message")

    # A new folder from the toolbar.
    files(s, "__files.button(__files.win(), 'New Folder').click()")
    wait_for(lambda: files(s, "!!__files.win().querySelector('input[aria-label=\"Folder name\"]')"), what="the name field")
    files(s, """(() => { const i = __files.win().querySelector('input[aria-label="Folder name"]');
                 __files.type(i, 'Projects'); __files.button(__files.win(), 'Create').click(); })()""")
    wait_for(lambda: (home / "Projects").is_dir(), what="the new folder")
    wait_for(lambda: files(s, "__files.message()") == "Created folder Projects.", what="the folder message")

    # Delete, after the confirmation.
    files(s, "__files.fire(__files.row('old.log'), 'contextmenu', { clientX: 400, clientY: 300 })")
    files(s, "__files.menu('Delete').click()")
    dialog = wait_for(lambda: files(s, "__files.win().querySelector('[role=dialog][aria-label=\"Delete file?\"]')?.textContent"),
                      what="the confirmation")
    assert "Are you sure you want to delete old.log? This action cannot be undone." in dialog
    files(s, "__files.button(__files.win().querySelector('.ow-files__dialog'), 'Delete').click()")
    wait_for(lambda: not (home / "old.log").exists(), what="the deletion")
    wait_for(lambda: files(s, "__files.message()") == "Deleted old.log.", what="the delete message")

    # Open a text file in its app: the Text Editor receives it.
    files(s, "__files.dblclick(__files.row('diary.txt'))")
    title = wait_for(lambda: s.execute(
        "const w = document.querySelector('.ow-window[data-app-id=text-editor]');"
        "const t = w && w.querySelector('.cm-content') && w.querySelector('.ow-window__title').textContent;"
        "return t && t.includes('diary.txt') && t"),
        what="the Text Editor with the file")
    assert title == "diary.txt — Text Editor"


def test_a_desktop_drop_selects_the_file(launch, desktop, tmp_path):
    home = tmp_path / "home"
    (home / "inbox").mkdir(parents=True)
    dropped = home / "inbox" / "report.txt"
    dropped.write_text("dropped")
    s = launch(home=home)
    open_files(s, shows="inbox")
    # The Files window fills the desktop, so the drop lands on it.
    s.execute(JS + "__files.button(__files.win(), 'Maximize').click()")
    with dragging_onto_main_window(desktop, [dropped], top=120) as release:
        wait_for(lambda: files(s, "__files.win().querySelector('[data-testid=files-drop-banner]')?.textContent")
                 == "Drop to open report.txt in Local Files", timeout=10, what="the drop banner")
        release()
        wait_for(lambda: files(s, "__files.message()") == "Selected report.txt from Local Files.", timeout=10,
                 what="the drop message")
    assert files(s, "__files.status()").endswith("report.txt selected")
    assert files(s, "__files.row('report.txt').getAttribute('aria-selected')") == "true"


def test_the_picker_chooses_a_file_for_the_text_editor(launch, tmp_path):
    home = tmp_path / "home"
    (home / "letters").mkdir(parents=True)
    (home / "letters" / "draft.txt").write_text("picked in the picker")
    (home / "letters" / "scan.png").write_bytes(b"\x89PNG\r\n\x1a\n")
    s = launch(home=home)
    s.execute("document.querySelector('[data-testid=launcher-toggle]').click()")
    wait_for(lambda: s.execute("return !!document.querySelector('[data-testid=launch-text-editor]')"), what="the launcher")
    s.execute("document.querySelector('[data-testid=launch-text-editor]').click()")
    editor = "document.querySelector('.ow-window[data-app-id=text-editor]')"
    wait_for(lambda: s.execute(f"return !!{editor}?.querySelector('.cm-content')"), what="the Text Editor")
    s.execute(JS + f"__files.button({editor}, 'Open…').click()")

    picker = "document.querySelector('[data-testid=file-picker]')"
    row = picker + "?.querySelector(`[data-name=\"${CSS.escape(arguments[0])}\"]`)"
    # The picker starts in the real home directory.
    wait_for(lambda: s.execute(f"return !!{row}", "letters"), what="the home folder in the picker")
    assert s.execute(f"return {picker}.textContent").count("Open File") == 1
    s.execute(JS + f"__files.fire({row}, 'dblclick', {{ detail: 2 }})", "letters")
    wait_for(lambda: s.execute(f"return !!{row}", "draft.txt"), what="the folder's files")
    # Only the editor's file types are offered.
    assert not s.execute(f"return !!{row}", "scan.png")
    s.execute(JS + f"__files.fire({row}, 'click', {{ detail: 1 }})", "draft.txt")
    wait_for(lambda: "Selected: draft.txt" in s.execute(f"return {picker}.textContent"), what="the selection")
    s.execute(JS + f"__files.button({picker}, 'Open').click()")

    wait_for(lambda: s.execute(f"return {editor}.querySelector('.cm-content').textContent") == "picked in the picker",
             what="the chosen file in the editor")
    assert s.execute(f"return {editor}.querySelector('.ow-window__title').textContent") == "draft.txt — Text Editor"
    assert not s.execute(f"return !!{picker}")


def test_screenshots_light_and_dark(launch, tmp_path):
    """Pictures of the app for a person to look at (build/screenshots)."""
    home = tmp_path / "home"
    home.mkdir()
    make_home(home)
    s = launch(home=home)
    open_files(s)
    s.execute(JS + "__files.button(__files.win(), 'Maximize').click()")
    screenshots_light_and_dark(s, "files")
