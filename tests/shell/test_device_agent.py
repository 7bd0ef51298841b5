"""The device agent in the real program joined to the workspace stand-in: it
enrols, sends heartbeats at the interval the policy sets, follows the app
assignments (a required web app installed, a blocked one removed, a blocked
built-in hidden), carries out remote actions and acknowledges them, and a
quarantine outlasts a restart of the program until it is cleared."""
import json
import os
import signal
from datetime import datetime

from conftest import Shell, wait_for
from helpers import server_home, switch_to_server_mode
from test_exit import gone

# Far below the default of 15 s, so that the policy's interval shows plainly
# in the gaps between heartbeats even on a busy machine.
HEARTBEAT_MS = 700
DEFAULT_HEARTBEAT_MS = 15000


def web_app(app_id, title):
    return {"id": app_id, "title": title, "startUrl": f"https://{app_id}.example/", "embedPolicy": "external"}


def device(workspace, device_id):
    return next(d for d in workspace.state()["devices"] if d["deviceId"] == device_id)


def action_status(workspace, device_id, action_id):
    return next(a for a in device(workspace, device_id)["actions"] if a["id"] == action_id)


def queue(workspace, device_id, kind, payload=None):
    return workspace.control("POST", "/devices/actions", {"username": "ada", "deviceId": device_id, "type": kind,
                                                          "payload": payload or {}})["action"]["id"]


def acknowledged(workspace, device_id, action_id):
    a = action_status(workspace, device_id, action_id)
    return a if a["status"] != "queued" and a["status"] != "claimed" else None


def installed_ids(s):
    return sorted(a["id"] for a in json.loads(s.execute(
        "return localStorage.getItem('orlinde-workspace-installed-pwas') || '[]'")))


def quarantine_text(s):
    return s.execute("return document.querySelector('[data-testid=quarantine-overlay]')?.textContent ?? null")


def launcher_has(s, app_id):
    """Whether the launcher, opened and closed again, lists the app."""
    s.execute("document.querySelector('[data-testid=launcher-toggle]').click()")
    wait_for(lambda: s.execute("return !!document.querySelector('[data-testid=launch-settings]')"), what="the launcher")
    listed = s.execute("return !!document.querySelector(`[data-testid=launch-${arguments[0]}]`)", app_id)
    s.execute("document.querySelector('[data-testid=launcher-toggle]').click()")
    wait_for(lambda: s.execute("return !document.querySelector('[data-testid=launch-settings]')"), what="the launcher to close")
    return listed


def test_the_agent_enrols_reports_follows_assignments_and_runs_remote_actions(desktop, workspace, keyring_bus):
    workspace.configure({"devicePolicy": {"heartbeatIntervalMs": HEARTBEAT_MS}})
    workspace.control("POST", "/registry", {"apps": [web_app("notes", "Notes")]})
    home = server_home(desktop, workspace)
    env = {"DBUS_SESSION_BUS_ADDRESS": keyring_bus}
    first = Shell(desktop, home=home, env=env)
    try:
        s = first.session
        installed = json.dumps(json.dumps([web_app("old", "Old")]))
        switch_to_server_mode(s, workspace.token("ada")["token"], f"localStorage.setItem('orlinde-workspace-installed-pwas', {installed});")
        [enrolled] = wait_for(lambda: workspace.requests(method="POST", path="/api/devices/enroll"), what="the enrolment")
        body = enrolled["body"]
        device_id = body["deviceId"]
        assert (body["runtime"], body["platform"], body["appVersion"]) == ("native-shell", "linux", "0.0.0")
        audit_types = lambda: [e["type"] for e in device(workspace, device_id)["audit"]]
        wait_for(lambda: "native_client_enrolled" in audit_types(), what="the enrolment's audit batch")
        assert device(workspace, device_id)["reportedPolicy"]["heartbeatIntervalMs"] == HEARTBEAT_MS

        assert launcher_has(s, "terminal")
        workspace.control("POST", "/devices/assignments", {"username": "ada", "deviceId": device_id, "assignments": [
            {"appId": "notes", "state": "required"},
            {"appId": "old", "state": "blocked"},
            {"appId": "terminal", "state": "blocked"},
            {"appId": "missing", "state": "required"},
        ]})
        notify = queue(workspace, device_id, "notify_user", {"title": "Patch tonight", "body": "Save your work by six."})
        unknown = queue(workspace, device_id, "reticulate_splines")

        # Remote actions: executed, audited and acknowledged, an unknown one too.
        done = wait_for(lambda: acknowledged(workspace, device_id, notify), what="the notify acknowledgement")
        assert (done["status"], done["message"]) == ("acknowledged", "Action executed successfully.")
        wait_for(lambda: "Patch tonight" in s.execute("return document.body.innerText"), what="the administrator's notification")
        other = wait_for(lambda: acknowledged(workspace, device_id, unknown), what="the unknown action's acknowledgement")
        assert (other["status"], other["message"]) == ("acknowledged", "Action executed successfully.")
        executed = [e["details"] for e in device(workspace, device_id)["audit"] if e["type"] == "device_remote_action_executed"]
        assert {"actionId": unknown, "actionType": "reticulate_splines"} in executed

        # Assignments: the required app from the registry, the blocked one gone, the missing one ignored.
        wait_for(lambda: installed_ids(s) == ["notes"], timeout=40, what="the managed apps")
        reported = wait_for(lambda: device(workspace, device_id)["apps"] if any(
            a["appId"] == "notes" for a in device(workspace, device_id)["apps"]) else None, what="the app report")
        ids = [a["appId"] for a in reported]
        assert ids == sorted(ids) and "terminal" not in ids and "settings" in ids
        assert {"appId": "notes", "title": "Notes", "source": "pwa"} in reported
        wait_for(lambda: not launcher_has(s, "terminal"), what="the launcher without the blocked Terminal")

        # Heartbeats at the policy's interval once the first, default-spaced tick has passed.
        beats = wait_for(lambda: (lambda r: r if len(r) >= 5 else None)(
            workspace.requests(method="POST", path="/api/devices/heartbeat")), timeout=60, what="five heartbeats")
        health = beats[-1]["body"]["health"]
        assert health["runtime"] == "native-shell" and health["connectionState"] and "recovery" in health
        stamps = [datetime.fromisoformat(b["at"].replace("Z", "+00:00")).timestamp() * 1000 for b in beats[-3:]]
        gaps = [b - a for a, b in zip(stamps, stamps[1:])]
        assert all(g < DEFAULT_HEARTBEAT_MS / 2 for g in gaps), gaps

        # A quarantine blocks the desktop and is still there after a restart.
        quarantine = queue(workspace, device_id, "quarantine_device", {"reason": "Lost laptop reported at 09:12."})
        wait_for(lambda: acknowledged(workspace, device_id, quarantine), what="the quarantine acknowledgement")
        overlay = wait_for(lambda: quarantine_text(s), what="the quarantine overlay")
        assert "Device Quarantined" in overlay and "This workstation is blocked by policy" in overlay
        assert "Lost laptop reported at 09:12." in overlay
        # Ended as the tray's Quit ends it: a program still running would claim the device's actions.
        pid = first.pid()
        os.kill(pid, signal.SIGTERM)
        wait_for(lambda: gone(pid), what="the first program to end")
    finally:
        first.close()

    workspace.control("DELETE", "/requests")
    second = Shell(desktop, home=home, env=env)
    try:
        s = second.session
        overlay = wait_for(lambda: quarantine_text(s), what="the quarantine overlay after the restart")
        assert "Lost laptop reported at 09:12." in overlay
        # The server hands an action out once: the overlay comes from what the device kept.
        wait_for(lambda: workspace.requests(method="POST", path="/api/devices/enroll"), what="the enrolment after the restart")
        clear = queue(workspace, device_id, "clear_quarantine")
        cleared = wait_for(lambda: acknowledged(workspace, device_id, clear), what="the clearing acknowledgement")
        assert (cleared["status"], cleared["message"]) == ("acknowledged", "Action executed successfully."), cleared
        wait_for(lambda: quarantine_text(s) is None, what="the overlay to go")
    finally:
        second.close()
