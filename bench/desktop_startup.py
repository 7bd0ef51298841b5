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
from benchlib import Desktop, launch, machine, median, page  # noqa: E402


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
                    ready = page(shell, "return await desktopInteractive();")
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
