"""The Calendar and Contacts windows in the real program against Radicale
(local mode, an account set up through the page's account store): an event
created in the window is there after a reload, a webcal:// feed served on
loopback shows as a subscription, the new event's reminder reaches the
notification centre, a contact created in the window is listed;
and the Tasks window says it needs the workspace server; pictures of the
Calendar and Contacts windows for a person to look at."""
from datetime import datetime, timezone

import re

from conftest import wait_for
from dav_fixtures import page_call
from helpers import WebServer, page_ready, screenshot, screenshots_light_and_dark
from test_dav_services import add_account, page  # noqa: F401  (the program with the DAV modules and a user)


# Finds a control inside `scope` by its label text (a <label> around it, or aria-label).
JS = """
window.__cal = {
  win: (app) => document.querySelector(`.ow-window[data-app-id="${app}"]`),
  control(scope, label) {
    const root = typeof scope === 'string' ? document.querySelector(scope) : scope;
    if (!root) return null;
    const byAria = root.querySelector(`[aria-label="${label}"]`);
    if (byAria) return byAria;
    const l = [...root.querySelectorAll('label')].find(l => l.firstChild && l.firstChild.textContent.trim() === label);
    return l ? l.querySelector('input, select, textarea') : null;
  },
  button(scope, text) {
    const root = typeof scope === 'string' ? document.querySelector(scope) : scope;
    return root && [...root.querySelectorAll('button')].find(b => b.textContent.trim() === text || b.getAttribute('aria-label') === text);
  },
  texts: (sel) => [...document.querySelectorAll(sel)].map(e => e.textContent.trim()),
};
return true;"""


def js(s, expr, *args):
    """Evaluates `expr` in the page with the helpers above (installed again after a reload)."""
    return s.execute("if (!window.__cal) { " + JS.replace("return true;", "") + " }\nreturn (" + expr + ");", *args)


def click(s, scope, text):
    wait_for(lambda: js(s, "(() => { const b = __cal.button(arguments[0], arguments[1]); if (!b) return false; b.click(); return true; })()",
                        scope, text), what=f"the button {text}")


def fill(s, scope, label, value):
    """Types into the control labelled `label` as a user would."""
    wait_for(lambda: js(s, "(() => { const c = __cal.control(arguments[0], arguments[1]); if (!c) return false;"
                           " document.querySelectorAll('[data-fill]').forEach(e => e.removeAttribute('data-fill'));"
                           " c.setAttribute('data-fill', '1'); c.select?.(); return true; })()", scope, label),
             what=f"the field {label}")
    s.send_keys(s.find("[data-fill]"), value)


def open_app(s, app):
    wait_for(lambda: js(s, "(() => { const t = document.querySelector('[data-testid=launcher-toggle]');"
                           " if (!t) return false; t.click();"
                           " const b = document.querySelector(`[data-testid=launch-${arguments[0]}]`);"
                           " if (!b) return false; b.click(); return true; })()", app), what=f"the launcher's {app}")
    wait_for(lambda: js(s, "!!__cal.win(arguments[0])", app), what=f"the {app} window")
    js(s, "__cal.button(__cal.win(arguments[0]), 'Maximize')?.click()", app)


def feed(today):
    stamp = today.strftime("%Y%m%d")
    return "\r\n".join([
        "BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Feed//EN",
        "BEGIN:VEVENT", "UID:feed-1@example.test", "DTSTAMP:20240101T000000Z",
        f"DTSTART:{stamp}T110000Z", f"DTEND:{stamp}T120000Z", "SUMMARY:Feed lecture",
        "DESCRIPTION:<b>not markup</b>", "END:VEVENT", "END:VCALENDAR", ""])


def test_calendar_window_creates_an_event_and_reads_a_subscription(page, radicale):  # noqa: F811
    s, user = page
    radicale.make_calendar(user, "work", "Work")
    add_account(s, radicale, user, "caldav")
    today = datetime.now(timezone.utc)
    server = WebServer({"/holidays.ics": feed(today)})
    try:
        open_app(s, "calendar")
        cal = '.ow-window[data-app-id="calendar"]'
        wait_for(lambda: js(s, "__cal.texts(arguments[0] + ' .ow-cal-side__row span')", cal) == ["Work"], timeout=30,
                 what="the Radicale calendar in the sidebar")

        # A new event from the sidebar button: today, the next whole hour.
        click(s, cal, "New event")
        editor = cal + " [data-testid=event-editor]"
        fill(s, editor, "Title", "Planning in the window")
        click(s, editor, "Create")
        wait_for(lambda: not js(s, "!!document.querySelector(arguments[0])", editor), what="the editor to close")
        grid = cal + " [data-testid=grid-event]"
        wait_for(lambda: any("Planning in the window" in t for t in js(s, "__cal.texts(arguments[0])", grid)),
                 what="the new event in the week")
        # Its default reminder (a quarter of an hour before) is due at once: the desktop's
        # scheduler, on the page's own clock, puts it in the notification centre.
        js(s, "document.querySelector('[data-testid=notification-bell]').click()")
        wait_for(lambda: any("Planning in the window" in t for t in js(s, "__cal.texts('[data-testid=notification-entry]')")),
                 what="the reminder in the notification centre")
        js(s, "document.querySelector('[data-testid=notification-bell]').click()")
        status, stored = page_call(s, """
          const list = await m.calendar.listCalendars();
          const now = Date.now();
          return (await m.calendar.listEvents(list[0].id, {start: new Date(now - 8 * 864e5).toISOString(),
            end: new Date(now + 8 * 864e5).toISOString()})).map(e => [e.summary, e.href]);""")
        assert status == "ok", stored
        assert [e[0] for e in stored] == ["Planning in the window"]
        assert stored[0][1].startswith(f"{radicale.origin}/{user[0]}/work/")

        # A webcal:// feed on loopback, read as http; its description is text.
        click(s, cal, "Add a subscription")
        dialog = cal + ' form[aria-label="Add a subscription"]'
        fill(s, dialog, "Name", "Holidays")
        fill(s, dialog, "Feed URL", server.origin.replace("http://", "webcal://") + "/holidays.ics")
        click(s, dialog, "Add subscription")
        wait_for(lambda: any("Feed lecture" in t for t in js(s, "__cal.texts(arguments[0])", grid)), timeout=30,
                 what="the feed's event in the week")
        assert "Holidays" in js(s, "document.querySelector(arguments[0] + ' .ow-cal-side').textContent", cal)

        # After a reload the window reads both from where they live.
        # The old page answers until it is gone: wait for the new one.
        s.execute("window.__beforeReload = true; location.reload()")
        wait_for(lambda: page_ready(s), what="the page")
        open_app(s, "calendar")
        wait_for(lambda: {"Planning in the window", "Feed lecture"} <= {
            t for e in js(s, "__cal.texts(arguments[0])", grid) for t in ("Planning in the window", "Feed lecture") if t in e},
            timeout=30, what="both events after the reload")

        # The feed's event opens read-only, its description as text.
        js(s, "[...document.querySelectorAll(arguments[0])].find(e => e.textContent.includes('Feed lecture'))"
              ".dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true}))", grid)
        wait_for(lambda: js(s, "!!document.querySelector(arguments[0])", editor), what="the feed event")
        assert "Read-only" in js(s, "document.querySelector(arguments[0]).textContent", editor)
        assert js(s, "document.querySelector(arguments[0] + ' b') === null", editor)
        js(s, "document.querySelector(arguments[0]).dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}))", editor)
        wait_for(lambda: not js(s, "!!document.querySelector(arguments[0])", editor), what="the editor to close")

        screenshots_light_and_dark(s, "calendar-week", settle=0.4)

        # The month, then the week again: each view shown stays drawn behind the other, unseen and inert.
        click(s, cal, "Month")
        month, week = cal + " [data-testid=month-view]", cal + " [data-testid=time-grid]"
        wait_for(lambda: any("Planning in the window" in t for t in js(s, "__cal.texts(arguments[0] + ' .ow-cal-chip')", month)),
                 what="the event in the month")
        unseen = "(() => { const e = document.querySelector(arguments[0]); return [!!e.closest('[hidden][inert]'), e.checkVisibility()]; })()"
        assert js(s, unseen, week) == [True, False]
        assert js(s, unseen, month) == [False, True]
        screenshots_light_and_dark(s, "calendar-month", settle=0.4)
        click(s, cal, "Week")
        wait_for(lambda: js(s, unseen, week) == [False, True], what="the week shown again")
        assert js(s, unseen, month) == [True, False]
        assert any("Planning in the window" in t for t in js(s, "__cal.texts(arguments[0])", grid))
    finally:
        server.close()


def test_calendar_editor_asks_no_workspace_server_in_local_mode(page, radicale):  # noqa: F811
    """With no workspace server joined, the attendee field neither searches the
    people directory nor asks for availability: it says what needs the server,
    and a typed address is still taken."""
    s, user = page
    radicale.make_calendar(user, "work", "Work")
    add_account(s, radicale, user, "caldav")
    open_app(s, "calendar")
    cal = '.ow-window[data-app-id="calendar"]'
    wait_for(lambda: js(s, "__cal.texts(arguments[0] + ' .ow-cal-side__row span')", cal) == ["Work"], timeout=30,
             what="the Radicale calendar in the sidebar")
    js(s, "(() => { window.__asked = []; const f = window.fetch;"
          " window.fetch = (u, o) => (window.__asked.push(String(u instanceof Request ? u.url : u)), f(u, o)); return true; })()")
    click(s, cal, "New event")
    editor = cal + " [data-testid=event-editor]"
    fill(s, editor, "Add attendee", "ali")
    wait_for(lambda: js(s, "document.querySelector(arguments[0] + ' [data-testid=attendee-server-note]')?.textContent", editor)
             == "Finding people by name and checking their availability need the workspace server.", what="the note")
    fill(s, editor, "Add attendee", "bob@example.org\ue007")
    wait_for(lambda: "bob@example.org" in " ".join(js(s, "__cal.texts(arguments[0] + ' .ow-cal-editor__who')", editor)),
             what="the typed address among the attendees")
    # No availability marker ("…" while asking) and no failed lookup beside the attendee.
    assert js(s, "__cal.texts(arguments[0] + ' .ow-cal-editor__error, ' + arguments[0] + ' .ow-cal-editor__busy')", editor) == []
    screenshots_light_and_dark(s, "calendar-editor-local-attendees", settle=0.4)
    fill(s, editor, "Title", "Local meeting")
    click(s, editor, "Create")
    wait_for(lambda: not js(s, "!!document.querySelector(arguments[0])", editor), what="the editor to close")
    asked = js(s, "window.__asked")
    assert not [u for u in asked if "/api/contacts" in u or "free-busy" in u], asked


def test_contacts_window_creates_a_contact(page, radicale):  # noqa: F811
    s, user = page
    radicale.make_addressbook(user, "contacts", "Kontakte")
    add_account(s, radicale, user, "carddav")
    open_app(s, "contacts")
    app = '.ow-window[data-app-id="contacts"]'
    wait_for(lambda: "Kontakte" in js(s, "document.querySelector(arguments[0])?.textContent ?? ''", app), timeout=30,
             what="the address book")

    for given, family, email in (("Ada", "Lovelace", "ada@example.test"), ("Grace", "Hopper", "grace@example.test")):
        click(s, app, "+ New")
        editor = app + " [data-testid=contact-editor]"
        fill(s, editor, "Given name", given)
        fill(s, editor, "Family name", family)
        js(s, "[...document.querySelectorAll(arguments[0] + ' fieldset')].find(f => f.querySelector('legend')?.textContent === 'Email')"
              ".querySelector('button:last-child').click()", editor)
        fill(s, editor, "Email 1", email)
        click(s, editor, "Create")
        wait_for(lambda: not js(s, "!!document.querySelector(arguments[0])", editor), what="the editor to close")
    wait_for(lambda: js(s, "__cal.texts(arguments[0] + ' .ow-contacts__item-text > span:first-child')", app)
             == ["Ada Lovelace", "Grace Hopper"], timeout=30, what="both contacts in the list")
    assert "grace@example.test" in js(s, "document.querySelector(arguments[0] + ' [data-testid=contact-detail]').textContent", app)

    status, cards = radicale.request(user, "PROPFIND", f"/{user[0]}/contacts/", None, {"Depth": "1"})[0:3:2]
    assert status == 207 and cards.count(".vcf") == 2

    screenshots_light_and_dark(s, "contacts", settle=0.4)

    # Tasks live on the workspace server: in local mode the window says so.
    open_app(s, "tasks")
    wait_for(lambda: "Tasks need the workspace server." in js(
        s, "document.querySelector('.ow-window[data-app-id=\"tasks\"]')?.textContent ?? ''"), what="the Tasks notice")


def test_calendar_toolbar_keeps_the_whole_title_at_scale_two(launch_at_scale_two):
    # 1920 x 1080 at scale 2 leaves the page 960 x 540: the toolbar wraps
    # its search and view buttons instead of cutting the week's title.
    s = launch_at_scale_two(env={"OW_LOCAL_MODE": "1"})
    wait_for(lambda: page_ready(s), what="the desktop")
    open_app(s, "calendar")
    sel = '.ow-window[data-app-id="calendar"] [data-testid=calendar-title]'
    wait_for(lambda: js(s, "!!document.querySelector(arguments[0])", sel), what="the title")
    title = js(s, "(() => { const h = document.querySelector(arguments[0]);"
                  " return { text: h.textContent, clipped: h.scrollWidth > h.clientWidth + 1,"
                  " width: h.getBoundingClientRect().width, page: innerWidth }; })()", sel)
    assert title["page"] == 960, title
    assert re.fullmatch(r"\w+ \d+ – (\w+ )?\d+, \d{4}", title["text"]), title
    assert not title["clipped"], title
    screenshot(s, "calendar-scale-2")
