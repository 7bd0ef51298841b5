#!/usr/bin/python3
"""Text Editor: a large log file (60 MB by default) handed to the open editor
in the real program, and where the time goes: the bare read through the
channel, splitting the text into lines, CodeMirror taking the document, and
the longest stretch the page could not answer (a 10 ms timer's worst lateness)
while it opened; then scrolling and typing in the opened file.

usage: /usr/bin/python3 bench/text_large_bench.py [--mb 60] [--runs 3]
"""
import argparse

from benchlib import Desktop, launch, median, page, report, table
from text_editor_bench import OPEN_EDITOR

LINE = "2026-12-18T08:41:46.123Z INFO  [worker-07] request handled path=/api/v1/items status=200 took=12ms\n"

# The page's worst stall: a 10 ms timer notes how late it fires; frames over 100 ms are counted too.
WATCH = """
const watch = () => {
  const w = { worst: 0, longFrames: 0, stop: false };
  let last = performance.now();
  const tick = () => {
    const now = performance.now();
    w.worst = Math.max(w.worst, now - last - 10);
    last = now;
    if (!w.stop) setTimeout(tick, 10);
  };
  setTimeout(tick, 10);
  let frame = performance.now();
  const raf = (t) => { if (t - frame > 100) w.longFrames++; frame = t; if (!w.stop) requestAnimationFrame(raf); };
  requestAnimationFrame(raf);
  return w;
};
const view = () => document.querySelector('.ow-window[data-app-id=text-editor] .cm-content').cmTile.root.view;
const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
"""

PARTS = WATCH + """
const path = arguments[0];
const out = {};
let w = watch();
let t = performance.now();
const text = await window.__ORLINDE__.invoke('native_read_text_file', { path });
out.read = performance.now() - t; out.readStall = w.worst; w.stop = true;
t = performance.now();
const lines = text.split(/\\r\\n|\\r|\\n/);
out.split = performance.now() - t;
const v = view();
t = performance.now();
const doc = v.state.doc.constructor.of(lines);
out.textOf = performance.now() - t;
t = performance.now();
const state = v.state.constructor.create({ doc, extensions: [] });
v.setState(state);
await frame();
out.bareEditor = performance.now() - t;
out.lines = doc.lines;
return out;"""

OPEN = WATCH + """
const [path, name] = arguments;
const win = document.querySelector('.ow-window[data-app-id=text-editor]');
const status = () => win.querySelector('[data-testid=editor-status] [role=status]').textContent;
const w = watch();
const start = performance.now();
let progressSeen = false;
window.dispatchEvent(new CustomEvent('orlinde:text-editor-open-file', { detail: { path, filename: name, source: 'local' } }));
for (;;) {
  progressSeen ||= !!win.querySelector('[data-testid=open-progress]');
  if (status() === `Opened ${name} in Text Editor.`) break;
  if (performance.now() - start > 120000) throw new Error('not opened: ' + status());
  await new Promise((r) => setTimeout(r, 5));
}
await frame();
const opened = performance.now() - start;
w.stop = true;
const v = view();
let t = performance.now();
v.scrollDOM.scrollTop = v.scrollDOM.scrollHeight / 2;
await frame();
const scroll = performance.now() - t;
const middle = v.state.doc.line(Math.floor(v.state.doc.lines / 2)).from;
t = performance.now();
v.dispatch({ changes: { from: middle, insert: 'x' }, selection: { anchor: middle + 1 }, userEvent: 'input.type' });
await frame();
const type = performance.now() - t;
// Back as saved, so that the next run's open asks nothing.
v.dispatch({ changes: { from: middle, to: middle + 1 } });
return { opened, worst: w.worst, longFrames: w.longFrames, progressSeen, scroll, type, lines: v.state.doc.lines };"""


def measure(desktop, binary, size, runs):
    shell, _ = launch(desktop, env={"OW_LOCAL_MODE": "1"}, binary=binary)
    try:
        f = shell.home / "big.log"
        f.write_text((LINE * (size // len(LINE) + 1))[:size])
        page(shell, OPEN_EDITOR)
        parts, opens = [], []
        for i in range(runs):
            parts.append(page(shell, PARTS, str(f)))
            # A name of its own each run: the status then tells this run's open from the last.
            opens.append(page(shell, OPEN, str(f), f"run-{i}-{f.name}"))
        return parts, opens
    finally:
        shell.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--mb", type=int, default=60, help="file size in MB (default 60)")
    parser.add_argument("--runs", type=int, default=3, help="runs of each (default 3)")
    parser.add_argument("--baseline", help="another build of the program, measured first in the same run")
    args = parser.parse_args()
    size = args.mb * 1000 * 1000
    builds = ([("baseline", args.baseline)] if args.baseline else []) + [("this build", None)]
    desktop = Desktop()
    try:
        results = {name: measure(desktop, binary, size, args.runs) for name, binary in builds}
    finally:
        desktop.close()

    def med(values):
        return f"{median(values):,.0f} ({min(values):,.0f}–{max(values):,.0f})"

    names = [name for name, _ in builds]
    first_parts = results[names[-1]][0]
    steps = [
        ("bare native_read_text_file (one reply)", "parts", "read"),
        ("  the page's longest stall during it", "parts", "readStall"),
        ("splitting the text into lines", "parts", "split"),
        ("CodeMirror Text.of(lines)", "parts", "textOf"),
        ("a bare CodeMirror state taking it, to the frame", "parts", "bareEditor"),
        ("Text Editor: hand-over to the frame showing it", "opens", "opened"),
        ("  the page's longest stall meanwhile", "opens", "worst"),
        ("  frames over 100 ms meanwhile", "opens", "longFrames"),
        ("then: scroll to the middle, to the frame", "opens", "scroll"),
        ("then: type a character in the middle, to the frame", "opens", "type"),
    ]
    rows = []
    for label, kind, key in steps:
        row = [label]
        for name in names:
            parts, opens = results[name]
            row.append(med([r[key] for r in (parts if kind == "parts" else opens)]))
        rows.append(row)
    command = f"/usr/bin/python3 bench/text_large_bench.py --mb {args.mb} --runs {args.runs}" + (
        f" --baseline {args.baseline}" if args.baseline else "")
    report("text_large_bench", command, [
        (f"A {args.mb} MB log ({first_parts[0]['lines']:,} lines), ms: median (min–max) of {args.runs} runs",
         table(["step"] + names, rows)),
    ], {name: {"parts": parts, "opens": opens} for name, (parts, opens) in results.items()})


if __name__ == "__main__":
    main()
