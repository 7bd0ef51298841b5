#!/usr/bin/python3
"""Text Editor: a 5 MiB text file handed to the open editor, from the
hand-over to the first frame that shows it, in the real program; beside it,
in the same run, the bare `native_read_text_file` of the same file.

usage: /usr/bin/python3 bench/text_editor_bench.py [--runs N]
"""
import argparse

from benchlib import Desktop, launch, median, page, report, table

SIZE = 5 * 1024 * 1024
LINE = "The quick brown fox jumps over the lazy dog, and again, and again. 0123456789\n"

OPEN_EDITOR = """
document.querySelector('[data-testid=launcher-toggle]').click();
while (!document.querySelector('[data-testid=launch-text-editor]')) await new Promise((r) => setTimeout(r, 50));
document.querySelector('[data-testid=launch-text-editor]').click();
const deadline = performance.now() + 30000;
while (!document.querySelector('.ow-window[data-app-id=text-editor] .cm-content')) {
  if (performance.now() > deadline) throw new Error('no editor');
  await new Promise((r) => setTimeout(r, 50));
}
return true;"""

# The editor shows the file once the status says so and the first line is drawn;
# the frame after that is the first paint of it.
OPEN_FILE = """
const [path, name, first] = arguments;
const win = document.querySelector('.ow-window[data-app-id=text-editor]');
const status = () => win.querySelector('[data-testid=editor-status] [role=status]').textContent;
const before = status();
const start = performance.now();
window.dispatchEvent(new CustomEvent('orlinde:text-editor-open-file', { detail: { path, filename: name, source: 'local' } }));
const deadline = start + 120000;
for (;;) {
  const shown = status() === `Opened ${name} in Text Editor.` && win.querySelector('.cm-content').textContent.startsWith(first);
  if (shown) break;
  if (performance.now() > deadline) throw new Error('not opened: ' + status() + ' (was ' + before + ')');
  await new Promise((r) => requestAnimationFrame(r));
}
await new Promise((r) => requestAnimationFrame(r));
return performance.now() - start;"""

READ = """
const start = performance.now();
const text = await window.__ORLINDE__.invoke('native_read_text_file', { path: arguments[0] });
if (text.length < 1000) throw new Error('short read');
return performance.now() - start;"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5, help="runs of each (default 5)")
    runs = parser.parse_args().runs
    desktop = Desktop()
    try:
        shell, _ = launch(desktop, env={"OW_LOCAL_MODE": "1"})
        try:
            files = []
            for i in range(runs):
                f = shell.home / f"big-{i}.log"
                text = (f"run {i} " + LINE) + LINE * (SIZE // len(LINE))
                f.write_text(text[:SIZE])
                files.append(f)
            page(shell, OPEN_EDITOR)
            opened, reads = [], []
            for f in files:
                reads.append(page(shell, READ, str(f)))
                opened.append(page(shell, OPEN_FILE, str(f), f.name, f.read_text()[:12]))
        finally:
            shell.close()
    finally:
        desktop.close()
    report("text_editor_bench", f"/usr/bin/python3 bench/text_editor_bench.py --runs {runs}", [
        (f"A 5 MiB text file, ms, {runs} runs", table(["road", "median", "min", "max"], [
            ["Text Editor: hand-over to the first frame showing the file", median(opened), min(opened), max(opened)],
            ["bare native_read_text_file of the same file", median(reads), min(reads), max(reads)],
        ])),
    ], {"opened": opened, "reads": reads})


if __name__ == "__main__":
    main()
