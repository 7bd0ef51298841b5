"""File, configuration and state commands through the real channel."""
import ctypes
import json
import os
import stat
import threading
import time
from pathlib import Path

import pytest

from conftest import REPO, Shell

FAKEBIN = REPO / "tests" / "fixtures" / "files-zenity"


def home_of(s):
    return Path(s.invoke("native_get_workspace_root")[1])


def test_file_commands_round_trip(launch):
    s = launch()
    root = home_of(s)
    assert s.invoke("native_make_dir", {"path": "docs/deep"}) == ("ok", None)
    assert s.invoke("native_write_file", {"path": "docs/a.txt", "content": "grüße"}) == ("ok", None)
    assert s.invoke("native_write_binary_file", {"path": "docs/b.bin", "bytes": [0, 255, 10]}) == ("ok", None)
    assert (root / "docs" / "a.txt").read_text() == "grüße"
    assert s.invoke("native_read_text_file", {"path": str(root / "docs/a.txt")}) == ("ok", "grüße")
    assert s.invoke("native_read_binary_file", {"path": str(root / "docs/b.bin")}) == ("ok", [0, 255, 10])
    status, entries = s.invoke("native_list_directory", {"path": str(root / "docs")})
    assert status == "ok"
    assert [list(e) for e in entries] == [["name", "type", "modifiedEpochMs", "size"]] * 3
    assert [(e["name"], e["type"]) for e in entries] == [("deep", "folder"), ("a.txt", "file"), ("b.bin", "file")]
    assert s.invoke("native_rename_path", {"path": "docs/a.txt", "newName": "c.txt"}) == ("ok", None)
    assert s.invoke("native_delete_path", {"path": "docs/c.txt"}) == ("ok", None)
    assert not (root / "docs" / "c.txt").exists()


def test_channel_failure_texts(launch):
    s = launch()
    assert s.invoke("native_read_text_file", {}) == (
        "err", "invalid args `path` for command `native_read_text_file`: "
               "command native_read_text_file missing required key path")
    assert s.invoke("native_rename_path", {"path": 5}) == (
        "err", "invalid args `path` for command `native_rename_path`: invalid type: integer `5`, expected a string")
    assert s.invoke("native_make_dir", {"path": "x", "unknown": True}) == ("ok", None)
    err = s.invoke("native_read_text_file", {"path": "/no/such/file"})
    assert err[0] == "err" and err[1].endswith("(os error 2)")
    # Raw bytes instead of an argument object.
    assert s.execute("return window.__ORLINDE__.invoke('native_read_text_file', new Uint8Array([1,2]))"
                     ".then(v => ['ok', v], e => ['err', e])") == [
        "err", "invalid args `path` for command `native_read_text_file`: command native_read_text_file expected a "
               "value for key path but the IPC call used a bytes payload"]


def test_writes_outside_the_root_are_refused(launch):
    s = launch()
    status, message = s.invoke("native_write_file", {"path": "/tmp/outside.txt", "content": "x"})
    assert status == "err" and not Path("/tmp/outside.txt").exists()


def test_swapping_a_folder_for_a_link_never_carries_a_write_outside(launch, tmp_path):
    s = launch()
    root = home_of(s)
    outside = tmp_path / "outside"
    outside.mkdir()
    (root / "a").mkdir()
    (root / "b").symlink_to(outside)
    libc = ctypes.CDLL(None, use_errno=True)
    at_fdcwd, rename_exchange = -100, 2
    a, b = bytes(root / "a"), bytes(root / "b")
    stop = threading.Event()

    def swap():
        while not stop.is_set():
            libc.renameat2(at_fdcwd, a, at_fdcwd, b, rename_exchange)

    swapper = threading.Thread(target=swap)
    swapper.start()
    try:
        results = s.execute("""
          const results = [];
          for (let i = 0; i < 400; i++)
            results.push(await window.__ORLINDE__.invoke('native_write_file', {path: 'a/f' + i + '.txt', content: 'x'})
              .then(() => 'ok', e => e));
          return results;""")
    finally:
        stop.set()
        swapper.join()
    assert list(outside.iterdir()) == []
    assert "ok" in results
    assert set(results) <= {"ok", f"Local-mode writes are confined to the workspace root: {root}"}


def test_endless_files_are_refused_at_once(launch):
    s = launch()
    for command, prefix in (("native_read_binary_file", "Failed to read binary file"),
                            ("native_read_text_file", "Failed to read file")):
        started = time.monotonic()
        assert s.invoke(command, {"path": "/dev/zero"}) == ("err", f"{prefix} /dev/zero: it is not a regular file")
        assert time.monotonic() - started < 5


def test_large_binary_write_stays_within_its_memory_bound(desktop):
    shell = Shell(desktop)
    try:
        s = shell.session
        s.call("POST", "/timeouts", {"script": 600000})
        size = 50 * 1000 * 1000
        s.execute("const n = arguments[0]; window.__bytes = new Array(n);"
                  "for (let i = 0; i < n; i++) window.__bytes[i] = (i * 7919) & 255;", size, timeout=600)
        growth, written = shell.peak_growth_mib(lambda: s.execute(
            "return window.__ORLINDE__.invoke('native_write_binary_file', {path: 'big.bin', bytes: window.__bytes})"
            ".then(() => 'ok', e => e)", timeout=600))
        assert written == "ok"
        # The request's JSON text is about 3.6 bytes a byte and the engine
        # keeps it in the program while it hands it over; the program's own
        # share is the bytes themselves, about twice. Built as one document,
        # the same write grew the program by over 2 GiB.
        assert growth << 20 < 14 * size, f"grew by {growth} MiB"
        home = Path(s.execute("return window.__ORLINDE__.invoke('native_get_workspace_root')"))
        data = (home / "big.bin").read_bytes()
        assert len(data) == size and data[:4] == bytes([0, 239, 222, 205])
    finally:
        shell.close()


def test_config_files_runtime_context_and_identity(launch):
    s = launch(env={"OW_LOCAL_MODE": ""})
    root = home_of(s)
    assert s.invoke("native_read_config_file", {"name": "accounts.json"}) == ("ok", None)
    assert s.invoke("native_write_config_file", {"name": "mode.json", "content": '{"mode":"server"}'}) == ("ok", None)
    path = root / ".orlinde-workspace" / "mode.json"
    assert stat.S_IMODE(path.stat().st_mode) == 0o600
    status, ctx = s.invoke("native_get_runtime_context")
    assert status == "ok" and list(ctx) == ["homeDirectory", "platform", "hostname", "userName", "shellMode"]
    assert ctx["homeDirectory"] == str(root)
    status, first = s.invoke("native_get_or_create_device_identity")
    assert status == "ok" and list(first) == ["deviceId", "platform", "hostname"]
    assert s.invoke("native_get_or_create_device_identity") == ("ok", first)
    assert s.invoke("native_read_config_file", {"name": "../escape"})[0] == "err"


def test_save_dialog_falls_back_to_zenity_and_holds_the_interface(launch, tmp_path):
    # No portal on the test bus: the dialog is zenity's (a fake that answers
    # after a pause with a chosen path).
    target = tmp_path / "saved.txt"
    log = tmp_path / "zenity.log"
    slow = tmp_path / "bin"
    slow.mkdir()
    (slow / "zenity").write_text(f"#!/bin/sh\nsleep 1\nexec {FAKEBIN / 'zenity'} \"$@\"\n")
    (slow / "zenity").chmod(0o755)
    s = launch(env={"PATH": f"{slow}:{os.environ['PATH']}", "FAKE_ZENITY_LOG": str(log),
                    "FAKE_ZENITY_PRINT": str(target)})
    started = time.monotonic()
    result = s.execute("""
      const order = [];
      const save = window.__ORLINDE__.invoke('native_save_file_dialog',
          {defaultName: 'saved.txt', content: 'hello', filters: [['Text', ['txt']]]}).then(v => order.push('save:' + v));
      const other = window.__ORLINDE__.invoke('native_take_pending_open_path').then(() => order.push('other'));
      return Promise.all([save, other]).then(() => order);
    """)
    assert result == [f"save:{target}", "other"]
    assert time.monotonic() - started >= 1
    assert target.read_text() == "hello"
