#!/usr/bin/python3
"""File commands through the real channel: a listing of 10,000 entries and a
16 MiB binary read, beside the bare round trip (the program's small command
and the floor's) in the same run, with the peak memory during the read.

usage: /usr/bin/python3 bench/files_bench.py
"""
import json
import os
from pathlib import Path

from benchlib import (FLOOR_POST, Desktop, build_floors, floor, floor_fetch_js, folder_of_entries, invoke_js, launch,
                      page, program_pid, report, table)

ENTRIES, MIB16, READS = 10_000, 16 * 1024 * 1024, 3


def status_kib(pid, field):
    line = next(x for x in Path(f"/proc/{pid}/status").read_text().splitlines() if x.startswith(field + ":"))
    return int(line.split()[1])


def web_process(pid):
    """The page's web process: the program's child WebKitWebProcess."""
    for entry in Path("/proc").iterdir():
        try:
            stat = (entry / "stat").read_text()
            if "(WebKitWebProces)" in stat and int(stat.rsplit(")", 1)[1].split()[1]) == pid:
                return int(entry.name)
        except (OSError, ValueError):
            continue
    return None


def floor_body(reply_size):
    """The floor's bare round trips, and a JSON reply as large as the
    program's reply to the 16 MiB read, both over its own scheme."""
    return FLOOR_POST + f"""
    const small = {floor_fetch_js('/small')}, message = () => post('small'), big = {floor_fetch_js(f'/json/{reply_size - 2}')};
    await timeCalls(small, 200);
    const figures = {{ scheme: await timeCalls(small, 2000), message: await timeCalls(message, 2000),
                       big: await timeCalls(big, {READS}, 1, 1) }};
    post('done:' + JSON.stringify(figures));"""


def measure():
    build_floors()
    desktop = Desktop()
    try:
        home = desktop.home()
        many = folder_of_entries(home, ENTRIES)
        blob = os.urandom(MIB16)
        (home / "blob.bin").write_bytes(blob)
        # The program answers with the bytes as a JSON array of numbers.
        reply_size = len(json.dumps(list(blob), separators=(",", ":")))
        shell, _ = launch(desktop, home=home)
        try:
            pid = program_pid(shell)
            web = web_process(pid)
            bare = page(shell, f"const small = {invoke_js('native_take_pending_open_path')};"
                               "await timeCalls(small, 200); return await timeCalls(small, 2000);")
            listing = page(shell, """
                const list = () => window.__ORLINDE__.invoke('native_list_directory', {path: arguments[0]});
                const entries = await list();
                if (entries.length !== arguments[1]) throw new Error('short listing');
                return { ...await timeCalls(list, 20, 1, 1), replyBytes: JSON.stringify(entries).length };""",
                           str(many), ENTRIES)
            # Peak resident memory is counted from here: writing 5 to clear_refs resets VmHWM.
            rss_before = {name: status_kib(p, "VmRSS") for name, p in (("program", pid), ("web", web))}
            for p in (pid, web):
                Path(f"/proc/{p}/clear_refs").write_text("5")
            read = page(shell, f"""
                const read = () => window.__ORLINDE__.invoke('native_read_binary_file', {{path: arguments[0]}});
                if ((await read()).length !== {MIB16}) throw new Error('short read');
                return await timeCalls(read, {READS}, 1, 1);""", str(home / "blob.bin"))
            memory = {name: {"rssBeforeKiB": rss_before[name], "peakKiB": status_kib(p, "VmHWM")}
                      for name, p in (("program", pid), ("web", web))}
        finally:
            shell.close()
        floors = floor(desktop, floor_body(reply_size))[0]
    finally:
        desktop.close()
    return {"bare": bare, "floor": floors, "listing": listing, "read16MiB": read, "replyBytes": reply_size,
            "memory": memory}


def main():
    f = measure()
    bare, floors, listing, read = f["bare"], f["floor"], f["listing"], f["read16MiB"]
    reply_mib = f["replyBytes"] / 1024 / 1024
    rows = [["program: native_take_pending_open_path", bare, ""],
            ["floor: fetch to a custom scheme", floors["scheme"], ""],
            ["floor: script message with reply", floors["message"], ""],
            [f"program: native_list_directory, {ENTRIES:,} entries", listing,
             f"{ENTRIES / listing['p50'] * 1000:,.0f} entries/s ({listing['replyBytes'] / 1024:,.0f} KiB of JSON)"],
            [f"program: native_read_binary_file, 16 MiB ({reply_mib:.1f} MiB of JSON)", read,
             f"{reply_mib / read['p50'] * 1000:.1f} MiB/s of JSON"],
            [f"floor: fetch of a {reply_mib:.1f} MiB JSON string", floors["big"],
             f"{reply_mib / floors['big']['p50'] * 1000:.1f} MiB/s of JSON"]]
    rows = [[label, r["calls"], r["p50"], r["p99"], rate] for label, r, rate in rows]
    mem_rows = [[name, m["rssBeforeKiB"] / 1024, m["peakKiB"] / 1024, (m["peakKiB"] - m["rssBeforeKiB"]) / 1024]
                for name, m in f["memory"].items()]
    report("files_bench", "/usr/bin/python3 bench/files_bench.py", [
        ("Per-call ms", table(["call", "calls", "p50", "p99", "rate"], rows)),
        (f"Resident memory around {READS} reads of 16 MiB, MiB (VmHWM reset before the first)",
         table(["process", "RSS before", "peak (VmHWM)", "peak - before"], mem_rows)),
    ], f)


if __name__ == "__main__":
    main()
