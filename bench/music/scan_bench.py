#!/usr/bin/python3
"""The Music Player scanning a folder of 2,000 audio files (100 folders of 20)
in the real program: from "Choose" in the folder picker to "Added 2000
track(s) from Music" on screen, beside the bare `native_list_directory` calls
of the same folders made by the same page in the same run, and beside `find`
over the folder from a shell.

usage: /usr/bin/python3 bench/music/scan_bench.py [--runs N] [--budget SECONDS]
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from benchlib import Desktop, launch, page, report, table  # noqa: E402

FOLDERS, PER_FOLDER = 100, 20
FILES = FOLDERS * PER_FOLDER

# One run: the bare breadth-first listing, then the app's scan through its
# picker into an empty library (the window is reopened with its library
# cleared first, so every run adds the same 2,000 tracks). Alternating keeps
# both under the same conditions. Every wait has its own limit, so a stuck
# step fails with its name instead of holding the run until the driver gives up.
RUN_JS = """
const [root, stepMs] = arguments;
const win = () => document.querySelector('.ow-window[data-app-id=music-player]');
const until = async (what, test) => {
  const end = performance.now() + stepMs;
  while (!test()) {
    if (performance.now() > end) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 10));
  }
};
const painted = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
const status = () => win().querySelector('[data-testid=music-status]').textContent;

// A fresh window over an empty library.
if (win()) {
  win().querySelector('[aria-label=Close]').click();
  await until('the window to close', () => !win());
}
localStorage.removeItem('ow-music-library:local');
document.querySelector('[data-testid=launcher-toggle]').click();
await until('the launcher', () => document.querySelector('[data-testid=launch-music-player]'));
document.querySelector('[data-testid=launch-music-player]').click();
await until('the Music Player', () => win()?.querySelector('[data-testid=music-status]'));
await painted();

let t = performance.now();
const queue = [root];
let files = 0;
while (queue.length) {
  const folder = queue.shift();
  const entries = await window.__ORLINDE__.invoke('native_list_directory', { path: folder });
  for (const e of entries) {
    if (e.name.startsWith('.')) continue;
    if (e.type === 'folder') queue.push(folder + '/' + e.name); else files++;
  }
}
if (files !== 2000) throw new Error('bare listing found ' + files);
const bare = performance.now() - t;
await painted();

[...win().querySelectorAll('button')].find((b) => b.textContent === 'Add Music').click();
// The picker opens where it was last left: home the first time, Music after.
const inMusic = () => document.querySelector('[data-testid=file-picker-list] [data-name="artist-000"]');
await until('the folder picker', () => inMusic() || document.querySelector('[data-testid=file-picker-list] [data-name=Music]'));
if (!inMusic()) {
  document.querySelector('[data-testid=file-picker-list] [data-name=Music]').dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
  await until('the Music folder in the picker', inMusic);
}
await painted();
const el = win().querySelector('[data-testid=music-status]');
t = performance.now();
// Woken by the status line itself (a polling loop would compete with the scan),
// once it has shown the scan under way and then its end.
let started = false;
const finished = new Promise((resolve, reject) => {
  const check = () => {
    const text = el.textContent;
    if (text.startsWith('Scanning')) started = true;
    else if (started && text.startsWith('Added ')) return watch.disconnect(), clearTimeout(limit), resolve();
  };
  const watch = new MutationObserver(check);
  watch.observe(el, { childList: true, characterData: true, subtree: true });
  const limit = setTimeout(() => (watch.disconnect(), reject(new Error('the scan did not end: ' + el.textContent))), stepMs);
});
document.querySelector('.ow-picker__confirm').click();
await finished;
await painted();
const app = performance.now() - t;
if (status() !== 'Added 2000 track(s) from Music') throw new Error(status());
return { bare, app, rows: win().querySelectorAll('.ow-music__row').length };
"""


def make_library(home):
    music = home / "Music"
    for a in range(FOLDERS):
        folder = music / f"artist-{a:03}"
        folder.mkdir(parents=True)
        for t in range(PER_FOLDER):
            # WAV names: the tag reader skips them, so only the scan is timed.
            (folder / f"Artist {a} - Song {t:02}.wav").write_bytes(b"")
    return music


def find_ms(music, runs):
    times = []
    for _ in range(runs):
        t = time.perf_counter()
        out = subprocess.run(["find", str(music), "-type", "f"], capture_output=True, check=True).stdout
        times.append((time.perf_counter() - t) * 1000)
        assert out.count(b"\n") == FILES
    return times


def measure(runs, budget):
    """Up to `runs` measured runs after a warm-up, as many as fit in `budget` seconds."""
    deadline = time.monotonic() + budget
    step_ms = 120_000
    desktop = Desktop()
    try:
        home = desktop.home()
        music = make_library(home)
        shell, _ = launch(desktop, home=home)
        f = {"bare": [], "app": [], "rows": []}
        try:
            run = lambda: page(shell, RUN_JS, str(music), step_ms)  # noqa: E731
            t = time.monotonic()
            run()  # warm-up: the first parse of each code path
            print(f"warm-up run: {time.monotonic() - t:.1f} s", file=sys.stderr)
            for i in range(runs):
                if time.monotonic() + 2 * (time.monotonic() - t) / (i + 1) > deadline:
                    print(f"time budget of {budget} s reached after {i} run(s)", file=sys.stderr)
                    break
                r = run()
                for k in f:
                    f[k].append(r[k])
        finally:
            shell.close()
        if not f["app"]:
            raise RuntimeError(f"no measured run fitted in the time budget of {budget} s")
        f["find"] = find_ms(music, len(f["app"]))
        return f
    finally:
        desktop.close()


def pct(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(p * len(s)))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--budget", type=int, default=300, help="seconds for the measured runs (default 300)")
    args = parser.parse_args()
    f = measure(args.runs, args.budget)
    runs = len(f["app"])
    ratio = statistics.median(f["app"]) / statistics.median(f["bare"])
    rows = [[f"`find -type f` of the folder (a shell, outside the program)", runs, statistics.median(f["find"]), pct(f["find"], 0.9), min(f["find"])],
            [f"bare `native_list_directory` of its {FOLDERS + 1} folders, in the page", runs, statistics.median(f["bare"]), pct(f["bare"], 0.9), min(f["bare"])],
            ["Music Player scan: Choose → \"Added 2000 track(s)\" painted", runs, statistics.median(f["app"]), pct(f["app"], 0.9), min(f["app"])]]
    report("music_scan_bench", f"/usr/bin/python3 bench/music/scan_bench.py --runs {args.runs} --budget {args.budget}", [
        (f"Scanning a folder of {FILES:,} audio files, ms (median ratio scan / bare listing: {ratio:.2f};"
         f" track rows in the page after the scan: {max(f['rows'])})",
         table(["what", "runs", "median", "p90", "min"], rows)),
    ], f)


if __name__ == "__main__":
    main()
