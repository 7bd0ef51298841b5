#!/usr/bin/python3
"""The Music Player scanning a folder of 2,000 audio files (100 folders of 20)
in the real program: from "Choose" in the folder picker to "Added 2000
track(s) from Music" on screen, beside the bare `native_list_directory` calls
of the same folders made by the same page in the same run, and beside `find`
over the folder from a shell.

usage: /usr/bin/python3 bench/music/scan_bench.py [--runs N]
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

# Each run: the bare breadth-first listing, then the app's scan through its
# picker. Alternating keeps both under the same conditions.
RUNS_JS = """
const [root, runs] = arguments;
const win = () => document.querySelector('.ow-window[data-app-id=music-player]');
const until = async (test) => { while (!test()) await new Promise((r) => setTimeout(r, 2)); };
const painted = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
const status = () => win().querySelector('[data-testid=music-status]').textContent;
const bare = [], app = [];
for (let i = 0; i < runs; i++) {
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
  bare.push(performance.now() - t);
  await painted();

  [...win().querySelectorAll('button')].find((b) => b.textContent === 'Add Music').click();
  await until(() => document.querySelector('[data-testid=file-picker-list] [data-name=Music]'));
  const music = document.querySelector('[data-testid=file-picker-list] [data-name=Music]');
  music.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
  await until(() => document.querySelector('[data-testid=file-picker-list] [data-name="artist-000"]'));
  await painted();
  const before = status();
  t = performance.now();
  document.querySelector('.ow-picker__confirm').click();
  // Woken by the status line itself: a polling loop would compete with the scan.
  await new Promise((resolve) => {
    const el = win().querySelector('[data-testid=music-status]');
    const done = () => status() !== before && status().startsWith('Added ');
    const watch = new MutationObserver(() => done() && (watch.disconnect(), resolve()));
    watch.observe(el, { childList: true, characterData: true, subtree: true });
  });
  await painted();
  app.push(performance.now() - t);
  if (status() !== 'Added 2000 track(s) from Music') throw new Error(status());
}
return { bare, app };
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


def measure(runs):
    desktop = Desktop()
    try:
        home = desktop.home()
        music = make_library(home)
        shell, _ = launch(desktop, home=home)
        try:
            s = shell.session
            s.execute("document.querySelector('[data-testid=launcher-toggle]').click()")
            page(shell, "while (!document.querySelector('[data-testid=launch-music-player]')) await new Promise(r => setTimeout(r, 20));"
                        "document.querySelector('[data-testid=launch-music-player]').click();"
                        "while (!document.querySelector('[data-testid=music-status]')) await new Promise(r => setTimeout(r, 20));")
            page(shell, RUNS_JS, str(music), 1)  # warm-up: the first parse of each code path
            f = page(shell, RUNS_JS, str(music), runs)
        finally:
            shell.close()
        f["find"] = find_ms(music, runs)
        return f
    finally:
        desktop.close()


def pct(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(p * len(s)))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=9)
    runs = parser.parse_args().runs
    f = measure(runs)
    ratio = statistics.median(f["app"]) / statistics.median(f["bare"])
    rows = [[f"`find -type f` of the folder (a shell, outside the program)", runs, statistics.median(f["find"]), pct(f["find"], 0.9), min(f["find"])],
            [f"bare `native_list_directory` of its {FOLDERS + 1} folders, in the page", runs, statistics.median(f["bare"]), pct(f["bare"], 0.9), min(f["bare"])],
            ["Music Player scan: Choose → \"Added 2000 track(s)\" painted", runs, statistics.median(f["app"]), pct(f["app"], 0.9), min(f["app"])]]
    report("music_scan_bench", f"/usr/bin/python3 bench/music/scan_bench.py --runs {runs}", [
        (f"Scanning a folder of {FILES:,} audio files, ms (median ratio scan / bare listing: {ratio:.2f})",
         table(["what", "runs", "median", "p90", "min"], rows)),
    ], f)


if __name__ == "__main__":
    main()
