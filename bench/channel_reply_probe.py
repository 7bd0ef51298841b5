#!/usr/bin/python3
"""Where a 1 MiB text reply's time goes in the page: the same size of text
with and without characters that JSON escapes, and the page's own JSON.parse
of the escaped reply alone. One program launch; per-call ms, 30 calls each.

usage: /usr/bin/python3 bench/channel_reply_probe.py
"""
from benchlib import Desktop, launch, page, report, table

MIB = 1024 * 1024
TEXTS = {"lines.txt": ("x" * 63 + "\n") * (MIB // 64), "plain.txt": "x" * MIB}
PROBE = """
const read = (name) => () => window.__ORLINDE__.invoke('native_read_text_file', {path: arguments[0] + '/' + name});
const json = JSON.stringify(await read('lines.txt')());
const time = async (f, n = 30) => {
  await f();
  const s = performance.now();
  for (let i = 0; i < n; i++) await f();
  return (performance.now() - s) / n;
};
return { lines: await time(read('lines.txt')), plain: await time(read('plain.txt')),
         parse: await time(() => JSON.parse(json)) };
"""


def main():
    desktop = Desktop()
    try:
        home = desktop.home()
        for name, text in TEXTS.items():
            (home / name).write_text(text)
        shell, _ = launch(desktop, home=home)
        try:
            figures = page(shell, PROBE, str(home))
        finally:
            shell.close()
    finally:
        desktop.close()
    report("channel_reply_probe", "/usr/bin/python3 bench/channel_reply_probe.py", [
        ("1 MiB text replies, ms per call", table(["what", "ms"], [
            ["invoke of 1 MiB in lines of 63 letters (16,384 escaped line breaks)", figures["lines"]],
            ["invoke of 1 MiB of letters (nothing to escape)", figures["plain"]],
            ["the page's JSON.parse of the first reply's JSON text alone", figures["parse"]],
        ])),
    ], figures)


if __name__ == "__main__":
    main()
