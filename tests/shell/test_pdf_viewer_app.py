"""The PDF Editor in the real program: a PDF from the workspace root is drawn
by pdf.js (its worker served from the embedded assets), a free-text stamp is
placed and typed, the file is saved over, and the written file is checked by
qpdf and poppler."""
import re
import subprocess
from pathlib import Path

import pytest

from conftest import wait_for
from helpers import screenshots_light_and_dark

REPO = Path(__file__).resolve().parents[2]
WEB = REPO / "web"
PENDING = "orlinde-workspace-pdf-viewer-pending-open"

# A two-page PDF with a form field and an Info dictionary, made by pdf-lib.
MAKE_PDF = """
import { PDFDocument, StandardFonts, degrees } from 'pdf-lib';
import { writeFileSync } from 'node:fs';
const doc = await PDFDocument.create();
doc.setTitle('Program fixture');
const font = await doc.embedFont(StandardFonts.Helvetica);
const p1 = doc.addPage([612, 792]);
p1.drawText('Original words', { x: 72, y: 720, size: 14, font });
doc.getForm().createTextField('name').addToPage(p1, { x: 72, y: 600, width: 200, height: 24 });
const p2 = doc.addPage([792, 612]);
p2.setRotation(degrees(90));
p2.drawText('Second page', { x: 72, y: 500, size: 14, font });
writeFileSync(process.argv[1], await doc.save());
"""

JS = """
window.__pdf = {
  win: () => document.querySelector('.ow-window[data-app-id="pdf-viewer"]'),
  button: (label) => [...__pdf.win().querySelectorAll('button')].find((b) => b.getAttribute('aria-label') === label || b.textContent.trim() === label),
  page: (n) => __pdf.win().querySelector(`[data-page-number="${n}"]`),
  status: () => __pdf.win()?.querySelector('[data-testid=pdf-status]')?.textContent ?? '',
  clickAt: (el, fx, fy) => {
    const r = el.getBoundingClientRect();
    const init = { bubbles: true, cancelable: true, view: window, button: 0, clientX: r.left + r.width * fx, clientY: r.top + r.height * fy };
    el.dispatchEvent(new MouseEvent('mousedown', init));
    el.dispatchEvent(new MouseEvent('mouseup', init));
    el.dispatchEvent(new MouseEvent('click', init));
  },
  type: (area, value) => {
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(area, value);
    area.dispatchEvent(new Event('input', { bubbles: true }));
  },
};
"""


def pdf(s, expr, *args):
    return s.execute(JS + "return " + expr, *args)


def need(tool):
    if subprocess.run(["which", tool], capture_output=True).returncode != 0:
        pytest.skip(f"{tool} is missing: install the Debian package named in scripts/apt-packages.txt")


def test_stamp_a_pdf_from_the_workspace_root_and_save_it(launch, tmp_path):
    need("qpdf")
    need("pdftotext")
    home = tmp_path / "home"
    home.mkdir()
    source = home / "contract.pdf"
    subprocess.run(["node", "--input-type=module", "-e", MAKE_PDF, str(source)], cwd=WEB, check=True)

    s = launch(home=home)
    # Handed over as the Files app hands a PDF over: a pending value, then the app opens.
    s.execute("localStorage.setItem(arguments[0], JSON.stringify({ path: arguments[1], filename: 'contract.pdf' }))",
              PENDING, str(source))
    s.execute("document.querySelector('[data-testid=launcher-toggle]').click()")
    wait_for(lambda: s.execute("return !!document.querySelector('[data-testid=launch-pdf-viewer]')"), what="the launcher")
    s.execute("document.querySelector('[data-testid=launch-pdf-viewer]').click()")
    # pdf.js and its worker come from the program's own assets and paint the page.
    wait_for(lambda: pdf(s, "__pdf.page(1)?.dataset.painted === 'true'"), timeout=40, what="the first page painted")
    assert pdf(s, "__pdf.win().querySelector('.ow-pdf__count').textContent") == "2 pages"
    assert pdf(s, "!!__pdf.page(1).querySelector('canvas')")

    # The free-text tool, a click at (0.25, 0.5) of page 1, then text typed.
    pdf(s, "__pdf.button('Add free text — fills flat/scanned forms').click()")
    wait_for(lambda: pdf(s, "!!__pdf.win().querySelector('.ow-pdf__page--placing')"), what="the text tool")
    pdf(s, "__pdf.clickAt(__pdf.page(1), 0.25, 0.5)")
    wait_for(lambda: pdf(s, "!!__pdf.win().querySelector('textarea[aria-label=\"Free text\"]')"), what="the new stamp")
    pdf(s, "__pdf.type(__pdf.win().querySelector('textarea[aria-label=\"Free text\"]'), 'Signed in Łódź')")
    wait_for(lambda: pdf(s, "!!__pdf.win().querySelector('.ow-pdf__dirty')"), what="the unsaved mark")

    pdf(s, "__pdf.button('Save').click()")
    wait_for(lambda: pdf(s, "__pdf.status()") == "Saved contract.pdf", timeout=40, what="the save")

    check = subprocess.run(["qpdf", "--check", str(source)], capture_output=True, text=True)
    assert check.returncode == 0, check.stdout + check.stderr
    text = subprocess.run(["pdftotext", "-f", "1", "-l", "1", str(source), "-"], capture_output=True, text=True, check=True).stdout
    assert "Original words" in text and "Signed in Łódź" in text
    info = subprocess.run(["pdfinfo", str(source)], capture_output=True, text=True, check=True).stdout
    assert re.search(r"^Pages:\s+2$", info, re.M) and re.search(r"^Title:\s+Program fixture$", info, re.M)

    # The stamp sits where it was clicked: its left edge at a quarter of the
    # page's width, its first baseline one font size (14 pt) below the click.
    boxes = subprocess.run(["pdftotext", "-bbox", "-f", "1", "-l", "1", str(source), "-"],
                           capture_output=True, text=True, check=True).stdout
    word = re.search(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">Signed</word>', boxes)
    assert word, boxes
    assert abs(float(word.group(1)) - 0.25 * 612) < 2
    assert abs(float(word.group(2)) - 0.5 * 792) < 4

    # Pictures for a person to look at, light and dark, with the form panel open.
    # The saved file is read again, so its form field is counted again.
    wait_for(lambda: pdf(s, "!!__pdf.button('Fill form fields (1)')"), what="the form button")
    pdf(s, "__pdf.button('Fill form fields (1)').click()")
    wait_for(lambda: pdf(s, "!!__pdf.win().querySelector('.ow-pdf__form')"), what="the form panel")
    screenshots_light_and_dark(s, "pdf-editor", settle=0)
