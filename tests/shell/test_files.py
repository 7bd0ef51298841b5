"""File, configuration and state commands through the real channel."""
import json
import os
import stat
import time
from pathlib import Path

import pytest

from conftest import REPO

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
