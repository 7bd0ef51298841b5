#!/usr/bin/python3
"""Unlocking the Passwords vault in the real program (WebKitGTK, local mode):
the time from pressing "Unlock" to the unlocked list and the page's longest
frame meanwhile, beside hash-wasm's Argon2id (m 19456 KiB, t 2, p 1) called on
the page's own thread in the same page and run (the app runs the same library
in a worker). Then the list in use: selecting every row in turn and typing a
search, one step every 50 ms, with the longest frame meanwhile. The pure
JavaScript Argon2id of @noble/hashes, which the app used before, is timed
beside them. The Chromium figures come from passwords_unlock.mjs.

usage: /usr/bin/python3 bench/passwords_unlock_webkit.py [--runs N] [--entries N]
"""
import argparse
import json
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from benchlib import OUT, REPO, Desktop, launch, machine  # noqa: E402
from conftest import wait_for  # noqa: E402
from test_passwords import Page  # noqa: E402

MASTER = "bench master password"
FRAMES_JS = (REPO / "bench" / "frames.js").read_text()
HASH_WASM = (REPO / "web" / "node_modules" / "hash-wasm" / "dist" / "argon2.umd.min.js").read_text()

UNLOCK = """
const root = document.querySelector('[data-testid="passwords-app"]');
const button = [...root.querySelectorAll('button')].find((b) => b.textContent === 'Unlock');
return window.__recordFrames(() => button.click(), () => root.dataset.phase === 'ready');
"""

LIST_USE = """
const root = document.querySelector('[data-testid="passwords-app"]');
const rows = () => [...root.querySelectorAll('[data-testid=vault-row]')];
const search = root.querySelector('.pw-toolbar__search');
const setSearch = (value) => {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(search, value);
  search.dispatchEvent(new Event('input', { bubbles: true }));
};
const steps = rows().map((_, i) => () => rows()[i].click());
for (const q of ['l', 'lo', 'log', 'logi', 'login', 'login ', 'login 1', 'login 1', 'login ', '']) steps.push(() => setSearch(q));
let done = 0;
const next = () => {
  steps[done]();
  done += 1;
  if (done < steps.length) setTimeout(next, 50);
};
return window.__recordFrames(next, () => done === steps.length);
"""

# The floor: the page's frames while nothing happens, for as long as the list use takes.
IDLE = """
const t0 = performance.now();
return window.__recordFrames(() => {}, () => performance.now() - t0 >= arguments[0]);
"""

# The floor of painting here: a plain box of the detail pane's size and place,
# its colour changed at the list use's cadence, so every step repaints it whole
# as selecting a row repaints the pane.
PAINT_FLOOR = """
const pane = document.querySelector('[data-testid="passwords-app"] .pw-pane').getBoundingClientRect();
const box = document.createElement('div');
box.style.cssText = `position:fixed;left:${pane.left}px;top:${pane.top}px;width:${pane.width}px;height:${pane.height}px;z-index:99999`;
document.body.append(box);
let done = 0;
const next = () => {
  box.style.background = done % 2 ? '#fff' : '#fefefe';
  done += 1;
  if (done < arguments[0]) setTimeout(next, 50);
};
return window.__recordFrames(next, () => done === arguments[0]).then((r) => { box.remove(); return r; });
"""

# The pure-JavaScript Argon2id the app used before, yielding as it does by itself in WebKit
# (setTimeout) or through the MessageChannel yield the app lends it.
NOBLE_ALONE = """
const mode = arguments[1];
if (mode === 'channel') {
  const channel = new MessageChannel();
  const waiting = [];
  channel.port1.onmessage = () => waiting.shift()();
  globalThis.scheduler = { yield: () => new Promise((r) => { waiting.push(r); channel.port2.postMessage(null); }) };
} else {
  delete globalThis.scheduler;
}
let finished = false;
const salt = crypto.getRandomValues(new Uint8Array(16));
return window.__recordFrames(
  () => window.nobleArgon2idAsync(arguments[0], salt, { t: 2, m: 19456, p: 1, dkLen: 32, asyncTick: 10 })
    .then(() => { finished = true; delete globalThis.scheduler; }),
  () => finished);
"""


def bundle_noble():
    """@noble/hashes' argon2idAsync as one script for the page, built by Vite."""
    OUT.mkdir(parents=True, exist_ok=True)
    entry = REPO / "web" / ".bench-noble-entry.js"
    entry.write_text("import { argon2idAsync } from '@noble/hashes/argon2.js';\nwindow.nobleArgon2idAsync = argon2idAsync;\n")
    try:
        subprocess.run(["node", "-e", f"""
          import('vite').then(({{ build }}) => build({{ configFile: false, logLevel: 'warn', publicDir: false,
            build: {{ lib: {{ entry: {json.dumps(str(entry))}, formats: ['iife'], name: 'noble', fileName: () => 'noble-argon2.js' }},
                     outDir: {json.dumps(str(OUT))}, emptyOutDir: false }} }}))"""], cwd=REPO / "web", check=True)
    finally:
        entry.unlink()
    return (OUT / "noble-argon2.js").read_text()


REFERENCE = """
let finished = false;
const salt = crypto.getRandomValues(new Uint8Array(16));
return window.__recordFrames(
  () => hashwasm.argon2id({ password: arguments[0], salt, iterations: 2, memorySize: 19456, parallelism: 1,
                            hashLength: 32, outputType: 'binary' }).then(() => (finished = true)),
  () => finished);
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--entries", type=int, default=20)
    opts = parser.parse_args()
    info = machine()
    noble = bundle_noble()
    desktop = Desktop()
    try:
        shell, _ = launch(desktop)
        s = shell.session
        try:
            page = Page(s)
            page.click("[data-testid=launcher-toggle]")
            page.click("[data-testid=launch-passwords]")
            wait_for(lambda: page.phase() == "create", what="the create screen")
            page.type(page.field("Master password"), MASTER)
            page.type(page.field("Confirm master password"), MASTER)
            page.click("button", "Create vault")
            wait_for(lambda: page.phase() == "ready", timeout=120, what="the vault")
            for i in range(opts.entries):
                page.click("button", "Add login")
                page.type(page.field("Name"), f"Login {i}")
                page.type(page.field("Username"), f"user{i}@example.org")
                page.click("button", "Generate a strong password")
                page.click("button", "Save")
                wait_for(lambda: len(page.text("[data-testid=vault-row]")) == i + 1, what="the saved login")
            s.execute(FRAMES_JS)
            unlocks = []
            for _ in range(opts.runs):
                page.click("button", "Lock the vault")
                wait_for(lambda: page.phase() == "unlock", what="the unlock screen")
                page.type(page.field("Master password"), MASTER)
                unlocks.append(s.execute(UNLOCK, timeout=300))
                assert len(page.text("[data-testid=vault-row]")) == opts.entries
                time.sleep(0.3)
            page.click("[data-testid=vault-row]")
            list_use = [s.execute(LIST_USE, timeout=300) for _ in range(opts.runs)]
            painted = [s.execute(PAINT_FLOOR, opts.entries + 10, timeout=300) for _ in range(opts.runs)]
            idle = [s.execute(IDLE, statistics.median(x["ms"] for x in list_use), timeout=300) for _ in range(opts.runs)]
            s.execute(noble)
            alone = {"timeout": [], "channel": []}
            for _ in range(opts.runs):
                for mode in alone:
                    alone[mode].append(s.execute(NOBLE_ALONE, MASTER, mode, timeout=300))
            s.execute(HASH_WASM + "\nwindow.hashwasm = hashwasm;")
            reference = [s.execute(REFERENCE, MASTER, timeout=300) for _ in range(opts.runs)]
        finally:
            shell.close()
    finally:
        desktop.close()

    def row(name, xs):
        ms = [x["ms"] for x in xs]
        return (f"| {name} | {statistics.median(ms):,.0f} | {min(ms):,.0f} | {max(ms):,.0f} | "
                f"{max(x['longestFrame'] for x in xs):,.0f} | {sum(x['over50'] for x in xs)} |")

    print(f"{info['cpu']}, {info['nproc']} CPUs, load {' '.join(info['loadavg'])}; {info['binary']}; "
          f"{opts.runs} runs, {opts.entries} entries\n")
    print("| road | median ms | min ms | max ms | longest frame, ms (worst run) | frames over 50 ms (all runs) |")
    print("|---|---|---|---|---|---|")
    print(row('app: "Unlock" pressed → list shown', unlocks))
    print(row(f"app: list in use ({opts.entries} rows selected, 10 search keystrokes, 50 ms apart)", list_use))
    print(row(f"floor: a plain box of the detail pane's size repainted {opts.entries + 10} times, 50 ms apart", painted))
    print(row("floor: the same page left alone for as long", idle))
    print(row("before: @noble/hashes argon2idAsync alone, yielding by setTimeout(0) (its own way in WebKit)", alone["timeout"]))
    print(row("before: @noble/hashes argon2idAsync alone, yielding by MessageChannel (as the app lent it)", alone["channel"]))
    print(row("reference: hash-wasm Argon2id alone, one blocking call on the page's thread", reference))
    ratio = statistics.median(u["ms"] for u in unlocks) / statistics.median(r["ms"] for r in reference)
    print(f"\nunlock / reference derivation: {ratio:.2f}×")
    OUT.mkdir(parents=True, exist_ok=True)
    (OUT / "passwords_unlock_webkit.json").write_text(json.dumps(
        {"machine": info, "runs": opts.runs, "entries": opts.entries, "unlock": unlocks, "listUse": list_use, "paintFloor": painted, "idle": idle,
         "nobleTimeoutYields": alone["timeout"], "nobleChannelYields": alone["channel"], "reference": reference},
        indent=2))


if __name__ == "__main__":
    main()
