#!/usr/bin/python3
"""Time from spawning the real program to an interactive web desktop (the
page's performance mark "ow-desktop-interactive"), at scale 1 and 2.

usage: /usr/bin/python3 bench/desktop_startup.py [--runs N]
"""
import argparse
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from benchlib import Desktop, launch, machine, median  # noqa: E402

MARK = """
for (let waited = 0; waited < 20000; waited += 20) {
  const mark = performance.getEntriesByName('ow-desktop-interactive')[0];
  if (mark) return performance.timeOrigin + mark.startTime;
  await new Promise((resolve) => setTimeout(resolve, 20));
}
throw new Error('the desktop never became interactive');
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    runs = parser.parse_args().runs
    print(machine())
    for scale in (1, 2):
        desktop = Desktop(scale=scale)
        times = []
        try:
            for _ in range(runs):
                shell, spawned = launch(desktop)
                try:
                    ready = shell.session.execute("return (async () => {" + MARK + "})();", timeout=60)
                    times.append(ready - spawned)
                finally:
                    shell.close()
                time.sleep(0.5)
        finally:
            desktop.close()
        print(f"scale {scale}: spawn to interactive desktop, median {median(times):.0f} ms "
              f"(runs: {', '.join(f'{t:.0f}' for t in times)})")


if __name__ == "__main__":
    main()
