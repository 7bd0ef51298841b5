"""The page's calendar and contacts modules against a real Radicale, through
the real program's request proxy and credential store."""
import json
import subprocess
import tempfile

import pytest

from conftest import FIXTURES
from dav_fixtures import page_call


@pytest.fixture
def page(launch, radicale, dav_modules):
    """The program in local mode with a working credential store, the DAV
    modules loaded into its page, and a Radicale user of its own."""
    root = tempfile.mkdtemp(prefix="orlinde-keyring-")
    keyring = subprocess.Popen(["/usr/bin/python3", str(FIXTURES / "keyring" / "session.py"), "keyring", root],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        address = json.loads(keyring.stdout.readline())["address"]
        s = launch(env={"DBUS_SESSION_BUS_ADDRESS": address, "OW_LOCAL_MODE": "1"})
        s.execute(dav_modules + "\nreturn true;")
        assert page_call(s, "return m.resolveShellMode();") == ("ok", "local")
        user = radicale.add_user()
        yield s, user
    finally:
        keyring.stdin.close()
        keyring.wait(timeout=20)


def add_account(s, radicale, user, protocol):
    status, account_id = page_call(s, """
      const [protocol, url, username, password] = arguments;
      const id = m.accounts.newAccountId();
      await m.accounts.saveAccount({id, protocol, label: protocol, username, serverUrl: url});
      await m.accounts.setAccountSecret(id, password);
      return id;""", protocol, radicale.origin + "/", user[0], user[1])
    assert status == "ok", account_id
    return account_id


FOREIGN_EVENT = "\r\n".join([
    "BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Another client//EN",
    "BEGIN:VEVENT", "UID:foreign-uid-1", "DTSTAMP:20240101T000000Z", "DTSTART:20240306T150000Z", "DURATION:PT45M",
    "X-ANOTHER-CLIENT:keep", "END:VEVENT", "END:VCALENDAR", ""])


def test_calendar_against_radicale(page, radicale):
    s, user = page
    radicale.make_calendar(user, "work", "Work & Play")
    add_account(s, radicale, user, "caldav")

    status, calendars = page_call(s, "return m.calendar.listCalendars();")
    assert status == "ok", calendars
    assert [c["name"] for c in calendars] == ["Work & Play"]
    cal = calendars[0]["id"]

    # Create a five-day series at 09:00 Berlin time that crosses the change to summer time.
    status, created = page_call(s, """
      return m.calendar.createEvent(arguments[0], {uid: '', calendarId: '', summary: 'Stand-up', allDay: false,
        start: {dateTime: '2024-03-29T09:00:00', timeZone: 'Europe/Berlin'},
        end: {dateTime: '2024-03-29T09:15:00', timeZone: 'Europe/Berlin'}, rrule: 'FREQ=DAILY;COUNT=5'});""", cal)
    assert status == "ok", created
    assert created["href"].startswith(f"{radicale.origin}/{user[0]}/work/") and created["etag"]
    stored = radicale.request(user, "GET", created["href"][len(radicale.origin):])[2]
    assert "BEGIN:VTIMEZONE" in stored and "DTSTART;TZID=Europe/Berlin:20240329T090000" in stored

    list_range = "{start: '2024-03-25T00:00:00Z', end: '2024-04-08T00:00:00Z'}"
    occurrences = f"""
      const r = {list_range};
      return m.calendar.expandOccurrences(await m.calendar.listEvents(arguments[0], r), r.start, r.end)
        .map(o => [o.summary, new Date(m.calendar.timeToMs(o.start)).toISOString()]);"""
    status, before = page_call(s, occurrences, cal)
    assert status == "ok", before
    assert [o[1] for o in before] == ["2024-03-29T08:00:00.000Z", "2024-03-30T08:00:00.000Z", "2024-03-31T07:00:00.000Z",
                                      "2024-04-01T07:00:00.000Z", "2024-04-02T07:00:00.000Z"]

    # Move one occurrence and delete another; then a change with the entity tag from before fails.
    status, moved = page_call(s, """
      const r = {start: '2024-03-25T00:00:00Z', end: '2024-04-08T00:00:00Z'};
      const all = m.calendar.expandOccurrences(await m.calendar.listEvents(arguments[0], r), r.start, r.end);
      const second = all[1];
      const updated = await m.calendar.updateEvent(arguments[0], second.uid, {...second, summary: 'Moved',
        start: {dateTime: '2024-03-30T13:00:00.000Z'}, end: {dateTime: '2024-03-30T13:30:00.000Z'}}, 'instance');
      await m.calendar.deleteEvent(arguments[0], all[3].uid, all[3].recurrenceId, 'instance', {href: updated.href, etag: updated.etag});
      const stale = await m.calendar.updateEvent(arguments[0], second.uid, {...all[0], summary: 'Stale'}, 'series')
        .then(() => 'saved', e => e.message);
      return stale;""", cal)
    assert (status, moved) == ("ok", "CalDAV update failed (412)")

    status, after = page_call(s, occurrences, cal)
    assert status == "ok", after
    assert [(o[0], o[1]) for o in after] == [
        ("Stand-up", "2024-03-29T08:00:00.000Z"), ("Moved", "2024-03-30T13:00:00.000Z"),
        ("Stand-up", "2024-03-31T07:00:00.000Z"), ("Stand-up", "2024-04-02T07:00:00.000Z")]

    # Another client's event under a name of its own: opened, changed and deleted where it lives.
    path = f"/{user[0]}/work/named-by-another-client.ics"
    assert radicale.request(user, "PUT", path, FOREIGN_EVENT, {"Content-Type": "text/calendar"})[0] == 201
    status, foreign = page_call(s, """
      const e = await m.calendar.getEvent(arguments[0], 'foreign-uid-1');
      await m.calendar.updateEvent(arguments[0], e.uid, {...e, summary: 'Named now'});
      return e;""", cal)
    assert status == "ok", foreign
    assert foreign["href"] == radicale.origin + path and foreign["summary"] == ""
    assert foreign["end"] == {"dateTime": "2024-03-06T15:45:00.000Z"}
    text = radicale.request(user, "GET", path)[2]
    assert "SUMMARY:Named now" in text and "X-ANOTHER-CLIENT:keep" in text
    assert page_call(s, "return m.calendar.deleteEvent(arguments[0], 'foreign-uid-1');", cal)[0] == "ok"
    assert radicale.request(user, "GET", path)[0] == 404

    # The whole series goes with its resource.
    assert page_call(s, "return m.calendar.deleteEvent(arguments[0], arguments[1]);", cal, created["uid"])[0] == "ok"
    assert page_call(s, occurrences, cal) == ("ok", [])


def test_contacts_against_radicale(page, radicale):
    s, user = page
    radicale.make_addressbook(user, "contacts", "Kontakte")
    add_account(s, radicale, user, "carddav")

    status, books = page_call(s, "return m.carddav.listCardDavAddressBooks();")
    assert status == "ok", books
    assert [b["name"] for b in books] == ["Kontakte"]
    book = books[0]["id"]

    contact = {
        "uid": "", "addressBookId": "", "formattedName": "Zoë Ångström", "givenName": "Zoë", "familyName": "Ångström",
        "organization": "Acme; Söhne", "categories": ["Team, core", "Friends"],
        "photoUrl": "data:image/png;base64,iVBORw0KGgo=", "emails": [{"value": "zoe@example.test", "type": "work"}],
        "relations": [{"type": "co-worker", "uid": "boss-1"}],
    }
    status, created = page_call(s, "return m.carddav.createCardDavContact(arguments[0], arguments[1]);", book, contact)
    assert status == "ok", created
    status, listed = page_call(s, "return m.carddav.listCardDavContacts(arguments[0]);", book)
    assert status == "ok", listed
    assert len(listed) == 1
    got = listed[0]
    for key in ("formattedName", "givenName", "familyName", "organization", "categories", "photoUrl", "emails", "relations"):
        assert got[key] == contact[key], key
    assert got["href"] == created["href"]

    status, outcome = page_call(s, """
      const [book, c] = arguments;
      await m.carddav.updateCardDavContact(book, {...c, title: 'Lead'});
      return m.carddav.updateCardDavContact(book, {...c, title: 'Stale'}).then(() => 'saved', e => e.message);""",
                                book, got)
    assert (status, outcome) == ("ok", "CardDAV update failed (412)")

    card = "\r\n".join(["BEGIN:VCARD", "VERSION:3.0", "UID:made-elsewhere", "FN:Elsewhere", "N:;;;;", "END:VCARD", ""])
    path = f"/{user[0]}/contacts/some-other-name.vcf"
    assert radicale.request(user, "PUT", path, card, {"Content-Type": "text/vcard"})[0] == 201
    assert page_call(s, "return m.carddav.deleteCardDavContact(arguments[0], 'made-elsewhere');", book)[0] == "ok"
    assert radicale.request(user, "GET", path)[0] == 404
    status, left = page_call(s, "return (await m.carddav.listCardDavContacts(arguments[0])).map(c => c.title);", book)
    assert (status, left) == ("ok", ["Lead"])


def unfolded(text):
    return text.replace("\r\n ", "").replace("\r\n\t", "")


LOS_ANGELES_SERIES = "\r\n".join([
    "BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Another client//EN",
    "BEGIN:VTIMEZONE", "TZID:America/Los_Angeles",
    "BEGIN:DAYLIGHT", "DTSTART:20070311T020000", "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU", "TZOFFSETFROM:-0800", "TZOFFSETTO:-0700", "END:DAYLIGHT",
    "BEGIN:STANDARD", "DTSTART:20071104T020000", "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU", "TZOFFSETFROM:-0700", "TZOFFSETTO:-0800", "END:STANDARD",
    "END:VTIMEZONE",
    "BEGIN:VEVENT", "UID:standup-la", "DTSTAMP:20251201T000000Z", "SUMMARY:Standup",
    "DTSTART;TZID=America/Los_Angeles:20260105T103000", "DTEND;TZID=America/Los_Angeles:20260105T110000",
    "RRULE:FREQ=DAILY;COUNT=5", "ORGANIZER;CN=Lead;SENT-BY=\"mailto:assistant@example.test\":mailto:lead@example.test",
    "ATTENDEE;CUTYPE=ROOM;PARTSTAT=ACCEPTED:mailto:room@example.test",
    "BEGIN:VALARM", "ACTION:DISPLAY", "DESCRIPTION:Standup", "TRIGGER;VALUE=DATE-TIME:20260105T180000Z", "END:VALARM",
    "BEGIN:VALARM", "ACTION:DISPLAY", "DESCRIPTION:Standup", "TRIGGER;RELATED=END:-PT5M", "END:VALARM",
    "X-ANOTHER-CLIENT:keep", "END:VEVENT", "END:VCALENDAR", ""])

OUTLOOK_INVITATION = "\r\n".join([
    "BEGIN:VCALENDAR", "METHOD:REQUEST", "PRODID:Microsoft Exchange Server 2010", "VERSION:2.0",
    "BEGIN:VTIMEZONE", "TZID:W. Europe Standard Time",
    "BEGIN:STANDARD", "DTSTART:16010101T030000", "TZOFFSETFROM:+0200", "TZOFFSETTO:+0100", "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=10", "END:STANDARD",
    "BEGIN:DAYLIGHT", "DTSTART:16010101T020000", "TZOFFSETFROM:+0100", "TZOFFSETTO:+0200", "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=3", "END:DAYLIGHT",
    "END:VTIMEZONE",
    "BEGIN:VEVENT", "UID:outlook-1", "DTSTAMP:20251201T000000Z", "SUMMARY:Quarterly review",
    "DTSTART;TZID=W. Europe Standard Time:20260112T080000", "DTEND;TZID=W. Europe Standard Time:20260112T090000",
    "CLASS:PRIVATE", "TRANSP:TRANSPARENT", "PRIORITY:5", "RRULE:FREQ=WEEKLY;COUNT=2",
    "RDATE;TZID=W. Europe Standard Time:20260114T080000",
    "ATTENDEE;CUTYPE=INDIVIDUAL;ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:me@example.test",
    "END:VEVENT",
    "BEGIN:VEVENT", "UID:outlook-2", "DTSTAMP:20251201T000000Z", "SUMMARY:Lunch", "DTSTART:20260113T120000Z", "DTEND:20260113T130000Z", "CLASS:CONFIDENTIAL", "END:VEVENT",
    "BEGIN:VEVENT", "UID:outlook-3", "DTSTAMP:20251201T000000Z", "SUMMARY:Offsite", "DTSTART;VALUE=DATE:20260116", "DTEND;VALUE=DATE:20260117", "TRANSP:TRANSPARENT", "END:VEVENT",
    "END:VCALENDAR", ""])


def test_other_clients_calendar_data_survives_the_save_paths(page, radicale):
    """A Los Angeles series saved from one occurrence in a London session, and an
    Outlook invitation of three events imported: Radicale holds what they said."""
    s, user = page
    radicale.make_calendar(user, "work", "Work")
    add_account(s, radicale, user, "caldav")
    path = f"/{user[0]}/work/named-elsewhere.ics"
    assert radicale.request(user, "PUT", path, LOS_ANGELES_SERIES, {"Content-Type": "text/calendar"})[0] == 201
    status, cal = page_call(s, "return (await m.calendar.listCalendars())[0].id;")
    assert status == "ok", cal

    # "All events" from the third occurrence, with the title changed only.
    status, saved = page_call(s, """
      const r = {start: '2026-01-01T00:00:00Z', end: '2026-02-01T00:00:00Z'};
      const all = m.calendar.expandOccurrences(await m.calendar.listEvents(arguments[0], r), r.start, r.end);
      const third = all.find(o => new Date(m.calendar.timeToMs(o.start)).toISOString() === '2026-01-07T18:30:00.000Z');
      const form = m.editor.formFromEvent({...third, calendarId: arguments[0]});
      const event = m.editor.formToEvent({...form, title: 'Daily standup'});
      await m.calendar.updateEvent(arguments[0], third.uid, m.editor.scopedEvent(event, third, 'series'), 'series');
      const after = m.calendar.expandOccurrences(await m.calendar.listEvents(arguments[0], r), r.start, r.end);
      return after.map(o => [o.summary, new Date(m.calendar.timeToMs(o.start)).toISOString()]);""", cal)
    assert status == "ok", saved
    assert saved == [["Daily standup", f"2026-01-0{d}T18:30:00.000Z"] for d in range(5, 10)]
    text = unfolded(radicale.request(user, "GET", path)[2])
    for line in ("DTSTART;TZID=America/Los_Angeles:20260105T103000", "SUMMARY:Daily standup", "X-ANOTHER-CLIENT:keep",
                 "TRIGGER;VALUE=DATE-TIME:20260105T180000Z", "TRIGGER;RELATED=END:-PT5M", "CUTYPE=ROOM",
                 'SENT-BY="mailto:assistant@example.test"'):
        assert line in text, line

    # Mail's "add to calendar" with an answer: three resources, each as Outlook wrote it.
    status, result = page_call(s, """
      return m.calendar.importIcs(arguments[0], arguments[1], {partstat: 'accepted', userEmail: 'me@example.test'});""",
                               cal, OUTLOOK_INVITATION)
    assert status == "ok", result
    assert result["status"] == "created" and result["event"]["uid"] == "outlook-1"
    first = unfolded(radicale.request(user, "GET", f"/{user[0]}/work/outlook-1.ics")[2])
    for line in ("TZID:W. Europe Standard Time", "CLASS:PRIVATE", "TRANSP:TRANSPARENT", "PRIORITY:5", "RDATE;TZID=W. Europe Standard Time:20260114T080000",
                 "PARTSTAT=ACCEPTED", "CUTYPE=INDIVIDUAL"):
        assert line in first, line
    assert "METHOD" not in first
    assert "CLASS:CONFIDENTIAL" in radicale.request(user, "GET", f"/{user[0]}/work/outlook-2.ics")[2]
    assert "TRANSP:TRANSPARENT" in radicale.request(user, "GET", f"/{user[0]}/work/outlook-3.ics")[2]
    status, shown = page_call(s, """
      const r = {start: '2026-01-12T00:00:00Z', end: '2026-01-17T00:00:00Z'};
      return m.calendar.expandOccurrences(await m.calendar.listEvents(arguments[0], r), r.start, r.end)
        .filter(o => o.uid.startsWith('outlook'))
        .map(o => [o.summary, o.start.date ?? new Date(m.calendar.timeToMs(o.start)).toISOString()]).sort();""", cal)
    assert status == "ok", shown
    assert shown == [["Lunch", "2026-01-13T12:00:00.000Z"], ["Offsite", "2026-01-16"],
                     ["Quarterly review", "2026-01-12T07:00:00.000Z"], ["Quarterly review", "2026-01-14T07:00:00.000Z"]]


def test_a_new_account_makes_its_first_calendar(page, radicale):
    s, user = page
    add_account(s, radicale, user, "caldav")
    assert page_call(s, "return m.calendar.listCalendars();") == ("ok", [])
    status, made = page_call(s, "return m.calendar.createCalendar('Personal');")
    assert status == "ok", made
    status, names = page_call(s, "return (await m.calendar.listCalendars()).map(c => [c.id, c.name, c.readOnly]);")
    assert (status, names) == ("ok", [[made["id"], "Personal", False]])


FOREIGN_CARD = "\r\n".join([
    "BEGIN:VCARD", "VERSION:3.0", "PRODID:-//Another client//EN", "UID:card-ann", "FN:Ann Lee", "N:Lee;Ann;;;",
    "ORG:Viagenie;Foo", "TITLE:Engineer", "TITLE:Fire warden", "BDAY:--0415",
    "URL:https://a.example.test", "URL:https://b.example.test", "URL:https://c.example.test", "URL:https://d.example.test", "URL:https://e.example.test",
    "PHOTO;VALUE=URI:https://a.example.test/ann.jpg", "PHOTO;VALUE=URI:https://a.example.test/old.jpg",
    "TEL;TYPE=WORK,VOICE:+41 44 000 00 00", "EMAIL;TYPE=INTERNET,WORK:ann@example.test", "GEO:47.37;8.54",
    "END:VCARD", ""])


def test_other_clients_card_survives_a_title_change(page, radicale):
    s, user = page
    radicale.make_addressbook(user, "contacts", "Contacts")
    add_account(s, radicale, user, "carddav")
    path = f"/{user[0]}/contacts/named-elsewhere.vcf"
    assert radicale.request(user, "PUT", path, FOREIGN_CARD, {"Content-Type": "text/vcard"})[0] == 201
    # Radicale itself stores GEO with its ";" escaped, whoever writes it: the save keeps that line as it was read.
    geo = next(line for line in unfolded(radicale.request(user, "GET", path)[2]).split("\r\n") if line.startswith("GEO"))
    status, outcome = page_call(s, """
      const book = (await m.carddav.listCardDavAddressBooks())[0].id;
      const [ann] = await m.carddav.listCardDavContacts(book);
      const form = m.contactsModel.formOf(ann, book, []);
      return m.carddav.updateCardDavContact(book, m.contactsModel.contactFromForm({...form, title: 'Lead engineer'}, ann, []));""")
    assert status == "ok", outcome
    text = unfolded(radicale.request(user, "GET", path)[2])
    for line in ("ORG:Viagenie;Foo", "TITLE:Lead engineer", "TITLE:Fire warden", "BDAY:--0415", "URL:https://e.example.test",
                 "PHOTO;VALUE=URI:https://a.example.test/old.jpg", "TEL;TYPE=WORK,VOICE:+41 44 000 00 00",
                 "EMAIL;TYPE=INTERNET,WORK:ann@example.test", geo):
        assert line in text.split("\r\n"), line
    assert text.count("URL:") == 5
