"""A small W3C WebDriver client for WebKitWebDriver (standard library only)."""
import json
import urllib.error
import urllib.request


class WebDriverError(Exception):
    pass


class Session:
    def __init__(self, base, capabilities, timeout=60):
        self.base = base
        value = self._send("POST", "/session", {"capabilities": {"alwaysMatch": capabilities}}, timeout)
        self.id = value["sessionId"]

    def _send(self, method, path, body=None, timeout=60):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as resp:
                return json.loads(resp.read() or b"null")["value"]
        except urllib.error.HTTPError as e:
            payload = json.loads(e.read() or b"{}")
            raise WebDriverError(payload.get("value", payload)) from None

    def call(self, method, path, body=None, timeout=60):
        return self._send(method, f"/session/{self.id}{path}", body, timeout)

    def execute(self, script, *args, timeout=60):
        """Runs a function body in the page; a returned promise is awaited."""
        return self.call("POST", "/execute/sync", {"script": script, "args": list(args)}, timeout)

    def invoke(self, command, args=None):
        """Calls a command through the page's script interface; returns
        ("ok", value) or ("err", message)."""
        # The reply crosses as JSON text: WebDriver's own transfer does not
        # keep the order of object members, and the order is part of the reply.
        status, text = self.execute(
            "return window.__ORLINDE__.invoke(arguments[0], arguments[1])"
            ".then(v => ['ok', JSON.stringify(v)], e => ['err', JSON.stringify(e)]);",
            command, args if args is not None else {})
        return status, json.loads(text) if text is not None else None

    def find(self, css):
        """The element reference of the first match of a CSS selector."""
        return self.call("POST", "/element", {"using": "css selector", "value": css})

    def send_keys(self, element, text):
        """Types into an element as a user would (focus, then key events);
        "\ue007" is Enter."""
        element_id = next(iter(element.values()))
        self.call("POST", f"/element/{element_id}/value", {"text": text})

    def click(self, element):
        """Clicks an element as a user would: the pointer moves to its middle
        and presses there (in the current frame)."""
        element_id = next(iter(element.values()))
        self.call("POST", f"/element/{element_id}/click", {})

    def navigate(self, url):
        self.call("POST", "/url", {"url": url})

    def title(self):
        return self.call("GET", "/title")

    def switch_frame(self, index):
        self.call("POST", "/frame", {"id": index})

    def switch_parent(self):
        self.call("POST", "/frame/parent", {})

    def close(self):
        try:
            self._send("DELETE", f"/session/{self.id}", timeout=20)
        except Exception:
            pass
