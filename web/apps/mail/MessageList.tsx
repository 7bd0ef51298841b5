// The message list: only the rows in and near the viewport are drawn, each
// of one height, so a long mailbox scrolls and re-renders as cheaply as a
// short one.
import { memo, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { ICS_DRAG_TYPE, MAIL_PREFILL_DRAG_TYPE } from '../../shell/apps/contracts';
import { encodeMessageDrag, initials, isFlagged, isUnread, listDate, MAIL_MESSAGE_DRAG_TYPE, type MessageSummary } from './mailModel';
import type { MailTag } from './mailServerApi';
import { nextView, ROW_HEIGHTS, rowKind, rowWindow, scrollToShow, type ListView } from './listWindow';
import { TagChips } from './TagManager';
import { markListingStep } from './listingMarks';

/** The invitation text of a message and the file name it goes under, as the Calendar takes it. */
export interface InvitationDrag {
  /** The row it belongs to, as "<mailbox id>\n<uid>". */
  key: string;
  ics: string;
  filename: string;
}

/** One list row; unchanged rows are not drawn again when the list re-renders. */
const MessageRow = memo(function MessageRow({
  row,
  position,
  count,
  selected,
  invitation,
  tags,
  onOpen,
  onMenu,
}: {
  row: MessageSummary;
  position: number;
  count: number;
  selected: boolean;
  invitation: InvitationDrag | null;
  tags: readonly MailTag[];
  onOpen: (row: MessageSummary) => void;
  onMenu: (e: React.MouseEvent, row: MessageSummary) => void;
}) {
  const sender = row.from.name || row.from.email;
  return (
    <li
      role="option"
      aria-selected={selected}
      aria-posinset={position}
      data-uid={row.uid}
      aria-setsize={count}
      className={`ow-mail__row${isUnread(row) ? ' is-unread' : ''}${selected ? ' is-selected' : ''}`}
      tabIndex={selected ? 0 : -1}
      onClick={() => onOpen(row)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') onOpen(row);
      }}
      onContextMenu={(e) => onMenu(e, row)}
      draggable
      onDragStart={(e) => {
        // The Calendar's dock icon takes a prefill before an invitation: a message whose invitation
        // is known goes as that invitation alone, keeping its UID, times and organiser.
        if (invitation) e.dataTransfer.setData(ICS_DRAG_TYPE, JSON.stringify(invitation));
        else
          e.dataTransfer.setData(
            MAIL_PREFILL_DRAG_TYPE,
            JSON.stringify({
              summary: row.subject || '(no subject)',
              attendees: [{ email: row.from.email, name: row.from.name }],
              description: row.snippet ?? '',
            }),
          );
        e.dataTransfer.setData(MAIL_MESSAGE_DRAG_TYPE, encodeMessageDrag(row));
      }}
    >
      <span className="ow-mail__dot" aria-label={isUnread(row) ? 'Unread' : undefined} />
      <span className="ow-mail__avatar" aria-hidden="true">
        {initials(sender)}
      </span>
      <span className="ow-mail__row-main">
        <span className="ow-mail__row-top">
          <span className="ow-mail__sender">{sender}</span>
          <span className="ow-mail__date">{listDate(row.date, new Date())}</span>
        </span>
        <span className="ow-mail__subject">
          {row.subject || '(no subject)'}
          {isFlagged(row) && <span className="ow-mail__mark" aria-label="Flagged"> ⚑</span>}
          {row.hasAttachments && <span className="ow-mail__mark" aria-label="Attachments"> 📎</span>}
          {(row.hasImip || invitation) && <span className="ow-mail__mark" aria-label="Invitation"> 📅</span>}
        </span>
        {row.snippet && <span className="ow-mail__snippet">{row.snippet}</span>}
        <TagChips keywords={row.keywords} tags={tags} />
      </span>
    </li>
  );
});

/** The height the message list had when last measured, for drawing its first rows when it is shown again. */
let lastViewport = 0;

export function MessageList({
  rows,
  selectedUid,
  invitation,
  tags,
  onOpen,
  onMenu,
}: {
  rows: readonly MessageSummary[];
  selectedUid: string | null;
  invitation: InvitationDrag | null;
  tags: readonly MailTag[];
  onOpen: (row: MessageSummary) => void;
  onMenu: (e: React.MouseEvent, row: MessageSummary) => void;
}) {
  const list = useRef<HTMLUListElement>(null);
  const lines = rowKind(
    rows.some((r) => r.keywords.length > 0),
    rows.some((r) => r.snippet),
  );
  const rowHeight = ROW_HEIGHTS[lines];
  // The first rows are drawn in the list's first render, for the height the
  // list last had (it is shown again each time a mailbox with messages is
  // selected), or at first for the window's, which it never exceeds: nothing
  // is laid out or measured before the rows are in. The list's own size, read
  // once it has been laid out, then corrects the view, drawing again only if
  // rows are missing.
  const geometry = useRef({ viewport: lastViewport || window.innerHeight, rowHeight });
  const [view, setView] = useState<ListView>(() => ({ top: 0, ...geometry.current }));

  // The list's height changes only with its size and the rows' height only
  // with the kind of rows it holds; scrolling reads nothing but the position.
  const measure = (what: 'size' | 'rows' | 'scroll') => {
    const ul = list.current;
    if (!ul) return;
    if (what === 'size') {
      geometry.current = { viewport: Math.min(ul.clientHeight, window.innerHeight), rowHeight };
      lastViewport = geometry.current.viewport;
    }
    else if (what === 'rows') geometry.current = { ...geometry.current, rowHeight };
    // A change of rows keeps the position (the engine clamps it and reports that as a scroll).
    const top = what === 'rows' ? null : ul.scrollTop;
    setView((v) => nextView(v, { top: top ?? v.top, ...geometry.current }, rows.length));
  };
  const latestMeasure = useRef(measure);
  latestMeasure.current = measure;
  const mounted = useRef(false);
  useLayoutEffect(() => {
    markListingStep('ow-mail:list-committed');
    if (mounted.current) measure('rows');
    mounted.current = true;
    // Again only when the number or the kind of rows changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [rows.length, lines]);
  useEffect(() => {
    const ul = list.current;
    if (!ul || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => latestMeasure.current('size'));
    observer.observe(ul);
    return () => observer.disconnect();
  }, []);

  // A row chosen from the keyboard is scrolled into view.
  useEffect(() => {
    const ul = list.current;
    if (!ul || selectedUid === null || view.rowHeight <= 0) return;
    const index = rows.findIndex((r) => r.uid === selectedUid);
    if (index < 0) return;
    const top = scrollToShow(index, ul.scrollTop, ul.clientHeight, view.rowHeight);
    if (top !== null) ul.scrollTop = top;
    // Only when the selection moves.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [selectedUid]);

  const { start, end } = rowWindow(view.top, view.viewport, view.rowHeight, rows.length);

  // The focused row may leave the window and the page; focus then follows the selected row.
  const focusInside = useRef(false);
  useEffect(() => {
    const ul = list.current;
    if (!ul || !focusInside.current || selectedUid === null) return;
    const active = document.activeElement;
    if (active !== document.body && active !== null && !ul.contains(active)) return;
    const row = [...ul.querySelectorAll<HTMLElement>('.ow-mail__row')].find((el) => el.dataset.uid === selectedUid);
    if (row && row !== active) row.focus({ preventScroll: true });
  }, [selectedUid, start, end]);
  const h = view.rowHeight;
  return (
    <ul
      ref={list}
      className="ow-mail__rows"
      style={{ '--ow-mail-row-height': `${rowHeight}px` } as React.CSSProperties}
      role="listbox"
      aria-label="Message list"
      onScroll={() => measure('scroll')}
      onFocus={() => {
        focusInside.current = true;
      }}
      onBlur={(e) => {
        if (e.relatedTarget !== null && !e.currentTarget.contains(e.relatedTarget as Node)) focusInside.current = false;
      }}
    >
      {h > 0 && start > 0 && <li role="none" className="ow-mail__spacer" style={{ height: start * h }} />}
      {rows.slice(start, end).map((row, i) => (
        <MessageRow
          key={row.uid}
          row={row}
          position={start + i + 1}
          count={rows.length}
          selected={row.uid === selectedUid}
          invitation={invitation?.key === `${row.mailboxId}\n${row.uid}` ? invitation : null}
          tags={tags}
          onOpen={onOpen}
          onMenu={onMenu}
        />
      ))}
      {h > 0 && end < rows.length && <li role="none" className="ow-mail__spacer" style={{ height: (rows.length - end) * h }} />}
    </ul>
  );
}
