"""The Web Browser in the real program: loopback pages in a native view over
its placeholder, back and forward, and the view stepping aside for a
maximised window and for the launchpad."""
import re

import pytest

from conftest import Desktop, Shell, free_port, wait_for
from helpers import main_window_id, open_app, x
from test_webviews import Site, checked_env, colour_box, screenshot, solid

# Colours of this file alone, so that what other tests leave on the screen does not count.
MAGENTA = (255, 0, 128)
CYAN = (0, 128, 255)
ENTER = "\ue007"
WINDOW = ".ow-window[data-app-id=browser]"
# The shell's overlay keeps the bottom 16 pixels of a view's rectangle for the page.
OVERLAY_SHORTFALL = 16
BOOKMARK_BAR = 44


@pytest.fixture(scope="module")
def desktop_scale2():
    d = Desktop(scale=2)
    yield d
    d.close()


@pytest.fixture
def site():
    s = Site({"/magenta.html": solid("#ff0080"), "/cyan.html": solid("#0080ff")})
    yield s
    s.close()


def go(s, address):
    field = s.find(f"{WINDOW} input[aria-label=Address]")
    s.execute("arguments[0].select()", field)
    s.send_keys(field, address + ENTER)


def click(s, css):
    s.execute(f"document.querySelector(\"{css}\").click()")


def expected_box(s, scale):
    """Where the view must lie, in physical pixels of the window's inside: the
    placeholder below the bookmark bar, as the page lays it out."""
    r = s.execute(f"const r = document.querySelector('{WINDOW} [data-native-view=browser]').getBoundingClientRect();"
                  "return [r.left, r.top, r.width, r.height]")
    left, top, width, height = (round(v * scale) for v in (r[0], r[1] + BOOKMARK_BAR, r[2], r[3] - BOOKMARK_BAR))
    return left, top, width, height - OVERLAY_SHORTFALL


def wait_colour(d, wid, rgb, expected, what):
    try:
        return wait_for(lambda: colour_box(d.env, wid, rgb) == expected, timeout=20, what=what)
    except TimeoutError:
        raise AssertionError(f"{what}: saw {colour_box(d.env, wid, rgb)}, expected {expected}") from None


def address(s):
    return s.execute(f"return document.querySelector('{WINDOW} input[aria-label=Address]').value")


def start(d):
    # A program of an earlier test may still be on its way out.
    root = re.search(r"Window id: (0x[0-9a-f]+)", x(d.env, "xwininfo", "-root"))[1]
    for colour in (MAGENTA, CYAN):
        wait_for(lambda: colour_box(d.env, root, colour) is None, what="a clean screen")
    shell = Shell(d, env=checked_env())
    s = shell.session
    wid = wait_for(lambda: main_window_id(d.env), what="the main window")
    open_app(s, "browser")
    wait_for(lambda: s.execute(f"return !!document.querySelector('{WINDOW} [data-testid=browser-start]')"),
             what="the start page")
    return shell, s, wid


@pytest.mark.parametrize("scale", [1, 2])
def test_the_page_lies_over_its_placeholder(scale, desktop, desktop_scale2, site):
    d = desktop if scale == 1 else desktop_scale2
    shell, s, wid = start(d)
    try:
        go(s, site.origin + "/magenta.html")
        wait_colour(d, wid, MAGENTA, expected_box(s, scale), "the page over its placeholder")
        # Maximised, the window's placeholder grows and the view follows it.
        click(s, f"{WINDOW} [data-window-button=maximize]")
        wait_for(lambda: s.execute(f"return document.querySelector('{WINDOW}').getBoundingClientRect().left") <= 0,
                 what="the maximised window")
        wait_colour(d, wid, MAGENTA, expected_box(s, scale), "the page over the maximised placeholder")
    finally:
        shell.close()


def test_history_and_what_hides_the_page(desktop, site):
    d = desktop
    shell, s, wid = start(d)
    try:
        magenta, cyan = site.origin + "/magenta.html", site.origin + "/cyan.html"
        go(s, magenta)
        wait_colour(d, wid, MAGENTA, expected_box(s, 1), "the first page")
        go(s, cyan)
        box = expected_box(s, 1)
        wait_colour(d, wid, CYAN, box, "the second page")

        click(s, f"{WINDOW} button[aria-label=Back]")
        wait_colour(d, wid, MAGENTA, box, "the first page again")
        wait_for(lambda: address(s) == magenta, what="the address after going back")
        click(s, f"{WINDOW} button[aria-label=Forward]")
        wait_colour(d, wid, CYAN, box, "the second page again")
        wait_for(lambda: address(s) == cyan, what="the address after going forward")

        # Another window, maximised in front, hides the view; minimised, it gives it back.
        open_app(s, "calculator")
        calc = ".ow-window[data-app-id=calculator]"
        wait_for(lambda: s.execute(f"return !!document.querySelector('{calc}')"), what="the calculator")
        click(s, f"{calc} [data-window-button=maximize]")
        wait_colour(d, wid, CYAN, None, "the page hidden by a maximised window")
        click(s, f"{calc} [data-window-button=minimize]")
        wait_colour(d, wid, CYAN, box, "the page back after minimising the cover")

        # The launchpad over it hides it too, until it closes.
        click(s, "[data-testid=launcher-toggle]")
        wait_for(lambda: s.execute("return !!document.querySelector('[data-testid=launchpad-overlay]')"),
                 what="the launchpad")
        wait_colour(d, wid, CYAN, None, "the page hidden by the launchpad")
        click(s, "[data-testid=launcher-toggle]")
        wait_for(lambda: s.execute("return !document.querySelector('[data-testid=launchpad-overlay]')"),
                 what="the launchpad closed")
        wait_colour(d, wid, CYAN, box, "the page back after the launchpad")

        # Other schemes are refused, and the page stays (below the message).
        go(s, "file:///etc/passwd")
        assert wait_for(lambda: s.execute(f"return document.querySelector('{WINDOW} [role=alert]')?.textContent"),
                        what="the refusal") == "Only http and https addresses can be opened in the Web Browser."
        wait_colour(d, wid, CYAN, expected_box(s, 1), "the page below the refusal")

        # Closing the window closes the view.
        click(s, f"{WINDOW} [data-window-button=close]")
        wait_colour(d, wid, CYAN, None, "the view closed with its window")
        assert s.invoke("native_embedded_webview_nav", {"viewId": "browser", "action": "back"}) == \
            ("err", "embedded webview not active")
    finally:
        shell.close()


def colours_in(env, wid, box):
    """The distinct colours of the screen inside a box of the window."""
    rows, step, origin_x, origin_y = screenshot(env, wid)
    left, top, width, height = box
    seen = set()
    for y in range(origin_y + top, origin_y + top + height, 4):
        row = rows[y]
        for x in range(origin_x + left, origin_x + left + width, 2):
            seen.add(row[x * step: x * step + 3])
    return seen


def type_keys(s, text):
    """Key presses to whatever has the focus, leaving its caret and selection
    as they are (an element's own typing command moves the caret first)."""
    keys = [a for c in text for a in ({"type": "keyDown", "value": c}, {"type": "keyUp", "value": c})]
    s.call("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": keys}]})
    s.call("DELETE", "/actions")


def test_the_first_click_selects_the_address_and_an_unreachable_server_says_so(desktop, site):
    d = desktop
    shell, s, wid = start(d)
    try:
        go(s, site.origin + "/magenta.html")
        box = expected_box(s, 1)
        wait_colour(d, wid, MAGENTA, box, "the page")

        # A real click into the address bar, from elsewhere, selects it all:
        # what is typed replaces it.
        closed = f"http://127.0.0.1:{free_port()}/"
        field = s.find(f"{WINDOW} input[aria-label=Address]")
        s.execute("document.activeElement.blur()")
        s.click(field)
        type_keys(s, closed + ENTER)
        try:
            wait_for(lambda: address(s) == closed, timeout=10, what="the typed address in place of the old one")
        except TimeoutError:
            raise AssertionError(f"the address reads {address(s)!r}, expected {closed!r}") from None

        # Nothing listens there: the view says so in words instead of staying blank.
        wait_colour(d, wid, MAGENTA, None, "the old page gone")
        wait_for(lambda: len(colours_in(d.env, wid, box)) > 2, timeout=20, what="a message in the view")
        assert address(s) == closed
    finally:
        shell.close()
