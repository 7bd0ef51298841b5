"""The real program's sign-in receiver against the workspace server stand-in:
the opener plays a browser that follows the stand-in's redirect back to the
receiver, which hands the token to the page."""
import json
import os
import re
import urllib.parse

import pytest

from conftest import FIXTURES, wait_for

FAKEBIN = FIXTURES / "fakebin-oauth"


@pytest.fixture
def joining(launch, tmp_path):
    opened, report = tmp_path / "opened.log", tmp_path / "browser.json"
    s = launch(env={"PATH": f"{FAKEBIN}:{os.environ.get('PATH', '/usr/bin:/bin')}",
                    "FAKE_XDG_OPEN_LOG": str(opened), "FAKE_OAUTH_REPORT": str(report)})
    return s, opened, report


def test_join_receives_a_token_that_works(workspace, joining):
    s, opened, report = joining
    workspace.configure({"providers": {"oidc": {"enabled": True}}})
    start = workspace.origin + "/api/auth/oidc/start?prompt=login&state=n-1"
    status, result = s.invoke("native_oauth_loopback_capture", {"startUrl": start, "timeoutSecs": 30})
    assert status == "ok"
    assert result["error"] is None and result["timedOut"] is False
    status, me = workspace.call("GET", "/api/auth/me", token=result["token"])
    assert status == 200
    assert (me["user"]["username"], me["authProvider"]) == ("ada", "oidc")

    [started] = workspace.requests(path="/api/auth/oidc/start")
    assert started["query"]["prompt"] == "login" and started["query"]["state"] == "n-1"
    assert re.fullmatch(r"http://127\.0\.0\.1:\d+/done", started["query"]["returnTo"])
    [[url]] = [json.loads(line) for line in opened.read_text().splitlines()]
    assert url.startswith(start + "&returnTo=")
    # The browser ended on the receiver's page, the state carried through.
    browser = json.loads(wait_for(lambda: report.exists() and report.read_text(), what="the browser's report"))
    assert browser["status"] == 200
    back = urllib.parse.urlsplit(browser["url"])
    assert urllib.parse.parse_qs(back.query)["state"] == ["n-1"]


def test_join_refused_by_the_provider_gives_its_error(workspace, joining):
    s, _, _ = joining
    workspace.configure({"providers": {"oidc": {"enabled": True}}, "idp": {"oidc": {"error": "access_denied"}}})
    start = workspace.origin + "/api/auth/oidc/start?prompt=login"
    assert s.invoke("native_oauth_loopback_capture", {"startUrl": start, "timeoutSecs": 30}) == \
        ("ok", {"token": None, "error": "access_denied", "timedOut": False, "state": None})
    assert workspace.state()["tokens"] == []


def test_a_stopped_stand_in_refuses_and_comes_back_with_its_state(workspace):
    token = workspace.token("ada")["token"]
    workspace.stop()
    with pytest.raises(OSError):
        workspace.call("GET", "/api/auth/me", token=token)
    workspace.start()
    assert workspace.call("GET", "/api/auth/me", token=token)[0] == 200
