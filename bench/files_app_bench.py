#!/usr/bin/python3
"""The Files app opening a folder of 10,000 entries in the real program: from
the double click to the rows painted, beside the bare `native_list_directory`
round trip of the same folder in the same run; then scrolling the list.

usage: /usr/bin/python3 bench/files_app_bench.py [--runs N]
"""
import argparse
import statistics

from benchlib import Desktop, folder_of_entries, launch, page, report, table

ENTRIES = 10_000

# Each run: the bare listing, then the app opening the folder from its parent
# (double click → rows of the folder in the DOM → the next frame painted), then
# back to the parent. Alternating keeps both under the same conditions.
RUNS_JS = """
const [folder, runs] = arguments;
const win = () => document.querySelector('.ow-window[data-app-id=files]');
const row = (name) => win().querySelector(`.ow-files__item[data-name="${name}"]`);
const painted = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
const until = async (test) => { while (!test()) await new Promise((r) => requestAnimationFrame(r)); };
const dbl = (el) => {
  el.dispatchEvent(new MouseEvent('click', { bubbles: true, detail: 1 }));
  el.dispatchEvent(new MouseEvent('dblclick', { bubbles: true, detail: 2 }));
};
const bare = [], app = [];
for (let i = 0; i < runs; i++) {
  let t = performance.now();
  const list = await window.__ORLINDE__.invoke('native_list_directory', { path: folder });
  if (list.length !== 10000) throw new Error('short listing');
  bare.push(performance.now() - t);
  await painted();
  t = performance.now();
  dbl(row('many'));
  await until(() => row('entry-00000.txt'));
  await painted();
  app.push(performance.now() - t);
  win().querySelector('button[aria-label=Back]').click();
  await until(() => row('many'));
  await painted();
}
// Scrolling: one step of three rows per frame for 240 frames; frame intervals.
dbl(row('many'));
await until(() => row('entry-00000.txt'));
const scroller = win().querySelector('[data-testid=files-list]');
const frames = [];
let last = performance.now();
for (let f = 0; f < 240; f++) {
  scroller.scrollTop += 84;
  await new Promise((r) => requestAnimationFrame(r));
  const now = performance.now();
  frames.push(now - last);
  last = now;
}
const drawn = win().querySelectorAll('.ow-files__item').length;
win().querySelector('button[aria-label=Back]').click();
await until(() => row('many'));
return { bare, app, frames, drawn };
"""


def pct(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(p * len(s)))]


def measure(runs):
    desktop = Desktop()
    try:
        home = desktop.home()
        many = folder_of_entries(home, ENTRIES)
        shell, _ = launch(desktop, home=home)
        try:
            s = shell.session
            s.execute("document.querySelector('[data-testid=launcher-toggle]').click()")
            page(shell, "while (!document.querySelector('[data-testid=launch-files]')) await new Promise(r => setTimeout(r, 20));"
                        "document.querySelector('[data-testid=launch-files]').click();"
                        "while (!document.querySelector('.ow-window[data-app-id=files] .ow-files__item[data-name=many]'))"
                        "  await new Promise(r => setTimeout(r, 20));")
            # One run unmeasured: the first parse of each code path.
            page(shell, RUNS_JS, str(many), 1)
            return page(shell, RUNS_JS, str(many), runs)
        finally:
            shell.close()
    finally:
        desktop.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=15)
    runs = parser.parse_args().runs
    f = measure(runs)
    bare, app, frames = f["bare"], f["app"], f["frames"]
    ratio = statistics.median(app) / statistics.median(bare)
    rows = [[f"bare native_list_directory, {ENTRIES:,} entries", runs, statistics.median(bare), pct(bare, 0.9), min(bare)],
            ["Files app: double click to rows painted", runs, statistics.median(app), pct(app, 0.9), min(app)]]
    report("files_app_bench", f"/usr/bin/python3 bench/files_app_bench.py --runs {runs}", [
        (f"Opening a folder of {ENTRIES:,} entries, ms (median ratio app / bare: {ratio:.2f})",
         table(["what", "runs", "median", "p90", "min"], rows)),
        (f"Scrolling it, three rows per frame for 240 frames ({f['drawn']} rows drawn at a time)",
         table(["frame interval ms", "p50", "p99", "max"],
               [["", pct(frames, 0.5), pct(frames, 0.99), max(frames)]])),
    ], f)


if __name__ == "__main__":
    main()
