import { describe, expect, it } from 'vitest';
import { decodeEntities, hasResourceType, parseMultistatus } from './multistatus';

const wrap = (inner: string) =>
  `<?xml version="1.0" encoding="utf-8"?>\n<D:multistatus xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">${inner}</D:multistatus>`;

describe('parseMultistatus', () => {
  it('reads each response with its href, status and the known properties', () => {
    const entries = parseMultistatus(
      wrap(`
      <D:response>
        <D:href> /cal/work/ </D:href>
        <D:propstat><D:prop>
          <D:resourcetype><D:collection/><C:calendar/></D:resourcetype>
          <C:supported-calendar-component-set><C:comp name="vevent"/><C:comp name="VTODO"/></C:supported-calendar-component-set>
          <x:calendar-color xmlns:x="http://apple.com/ns/ical/">#FF0000FF</x:calendar-color>
          <D:getetag>&quot;abc&quot;</D:getetag>
        </D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>
        <D:propstat><D:prop><D:displayname/></D:prop><D:status>HTTP/1.1 404 Not Found</D:status></D:propstat>
      </D:response>
      <response xmlns="DAV:"><href>/cal/</href><propstat><prop><current-user-principal><href>/p/me/</href></current-user-principal></prop></propstat></response>`),
    );
    expect(entries).toEqual([
      {
        href: '/cal/work/',
        status: 'HTTP/1.1 200 OK',
        props: {
          resourcetype: 'collection,calendar',
          'supported-calendar-component-set': 'VEVENT,VTODO',
          'calendar-color': '#FF0000FF',
          getetag: '"abc"',
          status: 'HTTP/1.1 200 OK',
        },
      },
      { href: '/cal/', props: { 'current-user-principal': '/p/me/' } },
    ]);
  });

  it.each([
    ['empty self-closing display name is absent', '<D:displayname/>', undefined],
    ['empty open/close display name is empty text', '<D:displayname></D:displayname>', ''],
    ['upper-case prefix, mixed-case name, entity', '<D:DisplayName>Tom &amp; Jerry</D:DisplayName>', 'Tom & Jerry'],
    ['numeric references, decimal and hex', '<D:displayname>&#67;af&#xe9;</D:displayname>', 'Café'],
    ['an escaped entity stays one level escaped', '<D:displayname>&amp;lt;b&amp;gt;</D:displayname>', '&lt;b&gt;'],
    ['CDATA taken as it is', '<D:displayname><![CDATA[a <b> & c]]></D:displayname>', 'a <b> & c'],
    ['a later valued occurrence after a self-closing one', '<D:displayname/><D:displayname>Later</D:displayname>', 'Later'],
  ])('%s', (_, prop, expected) => {
    const [entry] = parseMultistatus(wrap(`<D:response><D:href>/a</D:href><D:propstat><D:prop>${prop}</D:prop></D:propstat></D:response>`));
    expect(entry!.props.displayname).toBe(expected);
  });

  it('keeps the line structure of calendar data and decodes it', () => {
    const [entry] = parseMultistatus(
      wrap('<D:response><D:href>/a.ics</D:href><D:propstat><D:prop><C:calendar-data>BEGIN:VCALENDAR\r\nSUMMARY:a &lt; b\r\nEND:VCALENDAR\r\n</C:calendar-data></D:prop></D:propstat></D:response>'),
    );
    expect(entry!.props['calendar-data']).toBe('BEGIN:VCALENDAR\r\nSUMMARY:a < b\r\nEND:VCALENDAR');
  });

  it('matches resource types as exact tokens', () => {
    const [proxy, calendar] = parseMultistatus(
      wrap(
        '<D:response><D:href>/p/</D:href><D:propstat><D:prop><D:resourcetype><D:collection/><X:calendar-proxy-read xmlns:X="http://calendarserver.org/ns/"/></D:resourcetype></D:prop></D:propstat></D:response>' +
          '<D:response><D:href>/c/</D:href><D:propstat><D:prop><D:resourcetype><D:collection/><C:calendar/></D:resourcetype></D:prop></D:propstat></D:response>',
      ),
    );
    expect(hasResourceType(proxy!, 'calendar')).toBe(false);
    expect(hasResourceType(calendar!, 'calendar')).toBe(true);
  });

  it('reads what it can of a reply that is not well-formed', () => {
    expect(parseMultistatus('')).toEqual([]);
    expect(parseMultistatus('<html><body>Login</body></html>')).toEqual([]);
    const [entry] = parseMultistatus('<d:multistatus xmlns:d="DAV:"><d:response><d:href>/x</d:href><d:propstat><d:prop><d:getetag>"1"</d:prop>');
    expect(entry).toEqual({ href: '/x', props: { getetag: '"1"' } });
  });

  it('decodes entities in one pass', () => {
    expect(decodeEntities('&lt;&amp;amp;&gt;&unknown;&#0060;')).toBe('<&amp;>&unknown;<');
  });
});
