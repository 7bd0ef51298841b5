#!/usr/bin/python3
"""Differential run of the Sheets formula engine against LibreOffice Calc.

A seeded generator (generate.ts) writes workbooks in the part of the formula
language where both engines agree by design, with our engine's results;
LibreOffice computes the same workbooks headless through UNO, and every
result that differs is printed. A difference is a fault unless it is on the
list in web/apps/sheets/formula/DIFFERENCES.md (the generator keeps to the
subset, so the list should not be needed here).

Run by a developer, not by scripts/test:

    /usr/bin/python3 tests/sheets-differential/run.py [--cases 400] [--formulas 30] [--seed 1]

It installs the Debian packages libreoffice-calc-nogui and python3-uno with
apt when they are missing (as root; some 250 MB, a few minutes once). A run of
the default 400 cases of 30 formulas (12,000 formulas) takes three to five
minutes: a few seconds to bundle and generate, LibreOffice's start, and about
half a second per case. The last result goes to build/sheets-differential/report.json.
"""
import argparse
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
HERE = Path(__file__).resolve().parent
OUT = REPO / "build" / "sheets-differential"
PACKAGES = ["libreoffice-calc-nogui", "python3-uno"]

# LibreOffice error codes and the error values of ours they stand for.
LO_ERRORS = {
    532: {"#DIV/0"},
    503: {"#NUM!"},
    502: {"#NUM!", "#VALUE!"},  # "invalid argument": LibreOffice's word for both
    519: {"#VALUE!"},
    32767: {"#N/A"},
    524: {"#REF!"},
    525: {"#NAME?"},
    522: {"#CIRC"},
    523: {"#CIRC"},
}
for code in range(501, 512):
    LO_ERRORS.setdefault(code, {"#ERR"})


def ensure_packages():
    missing = [p for p in PACKAGES
               if subprocess.run(["dpkg", "-s", p], capture_output=True).returncode != 0]
    if not missing:
        return
    if os.geteuid() != 0:
        sys.exit(f"missing packages {' '.join(missing)}: run as root or install them with apt")
    print(f"installing {' '.join(missing)} ...", flush=True)
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(["apt-get", "install", "-y", "--no-install-recommends", *missing], check=True, env=env)


def generate(cases, formulas, seed):
    OUT.mkdir(parents=True, exist_ok=True)
    bundle = OUT / "generate.mjs"
    web = REPO / "web"
    subprocess.run([str(web / "node_modules" / ".bin" / "rolldown"), str(HERE / "generate.ts"),
                    "-p", "node", "-f", "esm", "-o", str(bundle)],
                   check=True, cwd=web, stdout=subprocess.DEVNULL)
    cases_file = OUT / "cases.json"
    subprocess.run(["node", str(bundle), str(cases_file), str(cases), str(formulas), str(seed)], check=True)
    return json.loads(cases_file.read_text())


class Calc:
    """One hidden spreadsheet in a headless LibreOffice, filled per case."""

    def __init__(self):
        import uno  # noqa: F401  (python3-uno)
        from com.sun.star.connection import NoConnectException  # noqa: F401

        self.profile = Path(tempfile.mkdtemp(prefix="orlinde-lo-"))
        self.pipe = f"orlinde_diff_{os.getpid()}"
        soffice = shutil.which("soffice") or "/usr/lib/libreoffice/program/soffice"
        self.proc = subprocess.Popen(
            [soffice, "--headless", "--invisible", "--nologo", "--norestore", "--nodefault",
             f"-env:UserInstallation=file://{self.profile}",
             f"--accept=pipe,name={self.pipe};urp;StarOffice.ComponentContext"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.monotonic() + 60
        while True:
            try:
                ctx = resolver.resolve(f"uno:pipe,name={self.pipe};urp;StarOffice.ComponentContext")
                break
            except Exception:
                if time.monotonic() > deadline or self.proc.poll() is not None:
                    raise RuntimeError("LibreOffice did not start")
                time.sleep(0.2)
        desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        hidden = uno.createUnoStruct("com.sun.star.beans.PropertyValue")
        hidden.Name, hidden.Value = "Hidden", True
        self.doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (hidden,))
        sheets = self.doc.Sheets
        first = sheets.getByIndex(0)
        first.Name = "Main"
        sheets.insertNewByName("Data", 1)
        self.main = sheets.getByName("Main")
        self.data = sheets.getByName("Data")
        self.doc.enableAutomaticCalculation(False)
        # Our comparisons ignore case and criteria have no wildcards; a new
        # Calc document compares case-sensitively by default.
        self.doc.IgnoreCase = True
        self.doc.RegularExpressions = False
        self.doc.Wildcards = False

    def close(self):
        try:
            self.doc.close(True)
        except Exception:
            pass
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        shutil.rmtree(self.profile, ignore_errors=True)

    @staticmethod
    def position(key):
        letters = "".join(ch for ch in key if ch.isalpha())
        row = int(key[len(letters):]) - 1
        col = 0
        for ch in letters:
            col = col * 26 + ord(ch) - 64
        return col - 1, row

    def run(self, case):
        from com.sun.star.sheet.CellFlags import VALUE, STRING, FORMULA, DATETIME
        flags = VALUE | STRING | FORMULA | DATETIME
        self.main.getCellRangeByName("A1:Z200").clearContents(flags)
        self.data.getCellRangeByName("A1:Z200").clearContents(flags)
        for sheet_name, cells in case["data"].items():
            sheet = self.main if sheet_name == "Main" else self.data
            grid = {}
            for key, value in cells.items():
                col, row = self.position(key)
                grid[(row, col)] = value
            rows = 1 + max(r for r, _ in grid)
            cols = 1 + max(c for _, c in grid)
            # One call per sheet: numbers as numbers, texts as texts, gaps empty.
            block = tuple(tuple(grid.get((r, c), "") for c in range(cols)) for r in range(rows))
            sheet.getCellRangeByPosition(0, 0, cols - 1, rows - 1).setDataArray(block)
        formulas = case["formulas"]
        column = self.position(formulas[0]["key"])[0]
        self.main.getCellRangeByPosition(column, 0, column, len(formulas) - 1).setFormulaArray(
            tuple((f["lo"],) for f in formulas))
        self.doc.calculateAll()
        results = {}
        for f in case["formulas"]:
            cell = self.main.getCellByPosition(*self.position(f["key"]))
            error = cell.getError()
            if error:
                results[f["key"]] = ("error", error)
            elif cell.FormulaResultType2 == 2:  # com.sun.star.sheet.FormulaResult.STRING
                results[f["key"]] = ("text", cell.getString())
            else:
                results[f["key"]] = ("number", cell.getValue())
        return results


def agrees(ours, theirs):
    kind, value = theirs
    t = ours["type"]
    if t == "error":
        return kind == "error" and ours["code"] in LO_ERRORS.get(value, set())
    if kind == "error":
        return False
    if t == "text":
        return kind == "text" and value == ours["value"]
    if t == "blank":
        return (kind == "number" and value == 0) or (kind == "text" and value == "")
    if kind != "number":
        return False
    expected = float(ours["value"]) if t == "number" else (1.0 if ours["value"] else 0.0)
    return math.isclose(value, expected, rel_tol=1e-9, abs_tol=1e-12)


def describe(ours):
    if ours["type"] == "error":
        return ours["code"]
    if ours["type"] == "blank":
        return "(blank)"
    return json.dumps(ours["value"])


def probe(formulas):
    calc = Calc()
    try:
        case = {"data": {"Main": {"Z1": 0}}, "formulas": [{"key": f"H{i + 1}", "lo": f} for i, f in enumerate(formulas)]}
        results = calc.run(case)
        for i, f in enumerate(formulas):
            kind, value = results[f"H{i + 1}"]
            print(f"{f}\t{'Err:' + str(value) if kind == 'error' else repr(value)}")
    finally:
        calc.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cases", type=int, default=400)
    parser.add_argument("--formulas", type=int, default=30)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--show", type=int, default=40, help="mismatches to print")
    parser.add_argument("--probe", nargs="+", metavar="FORMULA",
                        help="only print what Calc gives for these formulas (Calc's syntax, Main!A1:G11 empty)")
    args = parser.parse_args()

    ensure_packages()
    if args.probe:
        probe(args.probe)
        return
    started = time.monotonic()
    cases = generate(args.cases, args.formulas, args.seed)
    calc = Calc()
    mismatches = []
    checked = 0
    try:
        for case in cases:
            results = calc.run(case)
            for f in case["formulas"]:
                checked += 1
                theirs = results[f["key"]]
                if not agrees(f["result"], theirs):
                    mismatches.append({"seed": case["seed"], "key": f["key"], "formula": f["ours"],
                                       "ours": describe(f["result"]),
                                       "libreoffice": theirs[1] if theirs[0] != "error" else f"Err:{theirs[1]}"})
    finally:
        calc.close()
    elapsed = time.monotonic() - started
    for m in mismatches[: args.show]:
        print(f"seed {m['seed']} {m['key']}: {m['formula']}\n    ours {m['ours']}  LibreOffice {m['libreoffice']}")
    summary = {"cases": len(cases), "formulas": checked, "mismatches": len(mismatches),
               "seconds": round(elapsed, 1), "seed": args.seed}
    (OUT / "report.json").write_text(json.dumps({"summary": summary, "mismatches": mismatches}, indent=2))
    print(f"{summary['cases']} cases, {checked} formulas, {len(mismatches)} mismatches, {elapsed:.0f} s")
    sys.exit(1 if mismatches else 0)


if __name__ == "__main__":
    main()
