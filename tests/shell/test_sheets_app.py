"""Sheets in the real program: type a small table with formulas, chart it,
save, and open it again; a picture dropped from the drive beside a pivot
table, pictured in both themes."""
import json
import os
import struct
import subprocess
import zlib

from conftest import wait_for
from helpers import screenshots_light_and_dark
from test_sheets import open_sheets, sheets

# Selecting cells the way a pointer does: a press on the grid at the cell's
# place (with Shift to extend), then the release.
SELECT = """
const grid = __sheets.grid();
const box = grid.getBoundingClientRect();
const at = (key) => {
  const m = /^([A-Z])(\\d+)$/.exec(key);
  return { x: box.left + 44 + (m[1].charCodeAt(0) - 65) * 96 + 30 - grid.scrollLeft, y: box.top + 24 + (Number(m[2]) - 1) * 24 + 12 - grid.scrollTop };
};
const press = (key, shiftKey) => {
  const p = at(key);
  grid.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, clientX: p.x, clientY: p.y, shiftKey, button: 0 }));
  window.dispatchEvent(new PointerEvent('pointerup', { bubbles: true }));
};
press(arguments[0], false);
if (arguments[1]) press(arguments[1], true);
"""


def select(s, first, last=None):
    sheets(s, "(() => {" + SELECT + "})()", first, last)


def test_a_typed_table_is_charted_saved_and_opened_again(launch, desktop, tmp_path):
    home = tmp_path / "home"
    home.mkdir()
    # The save picker is ready once it has listed the folder.
    (home / "notes.txt").write_text("x")
    s = launch(home=home)
    open_sheets(s)

    select(s, "A1")
    for text in ["Item", "Pens", "Ink", "Total"]:
        sheets(s, "__sheets.enter(arguments[0])", text)
    select(s, "B1")
    for text in ["Qty", "4", "6", "=SUM(B2:B3)"]:
        sheets(s, "__sheets.enter(arguments[0])", text)
    select(s, "C2")
    sheets(s, "__sheets.enter(arguments[0])", "=B2/B4")
    wait_for(lambda: sheets(s, "__sheets.cell('B4')") == "10", what="the sum")
    assert sheets(s, "__sheets.cell('C2')") == "0.4"

    # Chart the items and their quantities.
    select(s, "A1", "B3")
    sheets(s, "[...__sheets.win().querySelectorAll('[role=tab]')].find((t) => t.textContent === 'Insert').click()")
    wait_for(lambda: sheets(s, "!!__sheets.button(__sheets.win(), 'Insert chart')"), what="the Insert tab")
    sheets(s, "__sheets.button(__sheets.win(), 'Insert chart').click()")
    wait_for(lambda: sheets(s, "!!__sheets.win().querySelector('[data-testid=sheets-chart-dialog]')"), what="the chart dialog")
    assert sheets(s, "__sheets.win().querySelector('[data-testid=sheets-chart-dialog] input').value") == "A1:B3"
    sheets(s, "__sheets.button(__sheets.win().querySelector('[data-testid=sheets-chart-dialog]'), 'Insert').click()")
    chart_texts = "[...(__sheets.win().querySelector('[data-testid=sheets-object-chart] svg')?.querySelectorAll('text') ?? [])].map((t) => t.textContent)"
    wait_for(lambda: "Pens" in sheets(s, chart_texts), what="the chart")
    assert {"Pens", "Ink", "0", "6"} <= set(sheets(s, chart_texts))

    if os.environ.get("ORLINDE_SCREENSHOT_DIR"):
        out = os.path.join(os.environ["ORLINDE_SCREENSHOT_DIR"], "sheets-chart.png")
        subprocess.run(["import", "-window", "root", out], env=desktop.env, check=False, timeout=30)

    # Save, start anew, and open the file again: cells, formulas and chart come back.
    sheets(s, "__sheets.key(__sheets.grid(), 's', { ctrlKey: true })")
    wait_for(lambda: sheets(s, "__sheets.saveAs('Stock')"), what="the save picker")
    wait_for(lambda: sheets(s, "__sheets.info()") == "Saved Stock.owsheet.", what="the save")
    saved = json.loads((home / "Stock.owsheet").read_text())
    sheet = saved["sheets"][0]
    assert sheet["cells"]["B4"] == {"raw": "=SUM(B2:B3)"}
    assert [(o["type"], o["chartType"], o["range"], o["hasHeader"]) for o in sheet["objects"]] == [("chart", "bar", "A1:B3", True)]

    sheets(s, "[...__sheets.win().querySelectorAll('[role=tab]')].find((t) => t.textContent === 'File').click()")
    wait_for(lambda: sheets(s, "!!__sheets.button(__sheets.win(), 'New')"), what="the File tab")
    sheets(s, "__sheets.button(__sheets.win(), 'New').click()")
    wait_for(lambda: sheets(s, "__sheets.cell('B4')") is None, what="a new spreadsheet")
    sheets(s, "__sheets.button(__sheets.win(), 'Open…').click()")
    wait_for(lambda: sheets(s, "__sheets.pick('Stock.owsheet')"), what="the open picker")
    wait_for(lambda: sheets(s, "__sheets.info()") == "Opened Stock.owsheet.", what="the file to open")
    assert sheets(s, "[__sheets.cell('B4'), __sheets.cell('C2')]") == ["10", "0.4"]
    wait_for(lambda: "Ink" in sheets(s, chart_texts), what="the chart after opening")


def grey_png(width, height):
    """A PNG of one grey colour."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\x00" + b"\x80" * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


# A drive file dragged from the Files app and dropped at a point of the grid.
DROP = """
const grid = __sheets.grid();
const box = grid.getBoundingClientRect();
const data = new DataTransfer();
data.setData('application/x-ow-drive-file', JSON.stringify({ source: 'local', path: arguments[0], name: arguments[0].split('/').pop() }));
grid.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true, clientX: box.left + 44 + arguments[1], clientY: box.top + 24 + arguments[2] }));
"""


def test_a_picture_from_the_drive_lands_beside_a_pivot_table(launch, tmp_path):
    home = tmp_path / "home"
    home.mkdir()
    (home / "photo.png").write_bytes(grey_png(640, 480))
    s = launch(home=home)
    open_sheets(s)

    for row, line in enumerate([["Region", "Sales"], ["North", "10"], ["South", "5"], ["North", "7"]]):
        for col, text in enumerate(line):
            select(s, f"{'AB'[col]}{row + 1}")
            sheets(s, "__sheets.enter(arguments[0])", text)
    select(s, "A1", "B4")
    sheets(s, "[...__sheets.win().querySelectorAll('[role=tab]')].find((t) => t.textContent === 'Insert').click()")
    wait_for(lambda: sheets(s, "!!__sheets.button(__sheets.win(), 'Insert pivot table')"), what="the Insert tab")
    sheets(s, "__sheets.button(__sheets.win(), 'Insert pivot table').click()")
    wait_for(lambda: sheets(s, "!!__sheets.win().querySelector('[data-testid=sheets-pivot-dialog]')"), what="the pivot dialog")
    sheets(s, "__sheets.button(__sheets.win().querySelector('[data-testid=sheets-pivot-dialog]'), 'Insert').click()")
    wait_for(lambda: sheets(s, "__sheets.cell('D2')") == "North", what="the pivot table")
    assert sheets(s, "!!__sheets.win().querySelector('[data-testid=sheets-pivot-btn-D1]')")

    # The picture is read through the shell, decoded by the page and fitted into 360 × 360 at the drop point.
    sheets(s, "(() => {" + DROP + "})()", str(home / "photo.png"), 300, 130)
    wait_for(lambda: sheets(s, "!!__sheets.win().querySelector('[data-testid=sheets-object-image] img')"), what="the picture")
    size = sheets(s, "(() => { const o = __sheets.win().querySelector('[data-testid=sheets-object-image]'); return [o.offsetWidth, o.offsetHeight]; })()")
    assert size == [360, 270]
    assert sheets(s, "__sheets.win().querySelector('[data-testid=sheets-object-image] img').naturalWidth") == 640

    screenshots_light_and_dark(s, "sheets")
