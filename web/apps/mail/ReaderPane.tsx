// The open message: its actions, headers, invitation card, attachments and body.
import type { RefObject } from 'react';
import { useStore } from 'zustand';
import { useContextMenu, type MenuItem } from '../../shell/ui/ContextMenu';
import { AttachmentButton } from './AttachmentButton';
import { InvitationCard } from './InvitationCard';
import { AiSummary } from './MailAi';
import { formatAddressList, isCalendarPart, isFlagged, longDate, partFileName, recipientCount, type MessageDetail } from './mailModel';
import { selectedMailbox, type MailStore } from './mailStore';
import { MessageBody } from './MessageBody';
import { TagChips } from './TagManager';

/** The tag menu under the Tag button, for the open message; the workspace server keeps the tags. */
export function openTagMenu(store: MailStore, anchor: HTMLElement | null) {
  const { open, local, tags, toggleTag, setDialog } = store.getState();
  if (!open || local) return;
  const items: MenuItem[] =
    tags.length === 0
      ? [{ label: 'No tags yet — open Manage to create one.', disabled: true }]
      : tags.map((t) => ({
          label: t.displayName || t.keyword,
          active: open.keywords.includes(t.keyword),
          action: () => void toggleTag(open, t.keyword),
        }));
  items.push('divider', { label: 'Manage tags…', action: () => setDialog('tags') });
  const at = anchor?.getBoundingClientRect();
  useContextMenu.getState().open(at?.left ?? 0, at?.bottom ?? 0, items);
}

function ReaderActions({ store, open, tagButton }: { store: MailStore; open: MessageDetail; tagButton: RefObject<HTMLButtonElement | null> }) {
  const inTrash = useStore(store, (s) => selectedMailbox(s)?.role === 'trash');
  const confirmPurge = useStore(store, (s) => s.confirmPurge);
  const ops = store.getState();
  return (
    <div className="ow-mail__pane-head">
      <button type="button" className="ow-mail__back" onClick={() => ops.setPane('list')} aria-label="Back to messages">
        ‹
      </button>
      <div className="ow-mail__actions">
        <button type="button" onClick={() => ops.reply(false)}>
          Reply
        </button>
        {recipientCount(open) > 1 && (
          <button type="button" onClick={() => ops.reply(true)}>
            Reply All
          </button>
        )}
        <button type="button" onClick={ops.forward}>
          Forward
        </button>
        {!ops.local && (
          <button type="button" ref={tagButton} aria-haspopup="menu" onClick={() => openTagMenu(store, tagButton.current)}>
            Tag
          </button>
        )}
        <button type="button" onClick={() => void ops.setFlagged(open, !isFlagged(open))}>
          {isFlagged(open) ? 'Unflag' : 'Flag'}
        </button>
        {inTrash ? (
          <>
            <button type="button" onClick={() => void ops.moveTo(open, 'inbox')}>
              Restore
            </button>
            {confirmPurge ? (
              <button type="button" className="ow-mail__danger" onClick={() => void ops.purge(open)}>
                Permanently delete (cannot be undone)
              </button>
            ) : (
              <button type="button" onClick={() => ops.confirmPurgeAsk(true)}>
                Confirm delete
              </button>
            )}
          </>
        ) : (
          <button type="button" onClick={() => void ops.moveTo(open, 'trash')}>
            Delete
          </button>
        )}
        <button type="button" onClick={ops.showSource}>
          Message source
        </button>
      </div>
    </div>
  );
}

function ReaderMeta({ store, open, aiAvailable }: { store: MailStore; open: MessageDetail; aiAvailable: boolean }) {
  const tags = useStore(store, (s) => s.tags);
  const invite = useStore(store, (s) => s.invite);
  const ownEmail = useStore(store, (s) => s.identity?.email ?? null);
  const { source, addToCalendar } = store.getState();
  const key = `${open.mailboxId}\n${open.uid}`;
  const attachments = open.parts.filter((p) => p.disposition === 'attachment');
  return (
    <div className="ow-mail__reader-meta">
      <h1 className="ow-mail__reader-subject">{open.subject || '(no subject)'}</h1>
      <dl className="ow-mail__headers">
        <dt>From</dt>
        <dd>{formatAddressList([open.from])}</dd>
        {open.to.length > 0 && (
          <>
            <dt>To</dt>
            <dd>{formatAddressList(open.to)}</dd>
          </>
        )}
        {open.cc && open.cc.length > 0 && (
          <>
            <dt>Cc</dt>
            <dd>{formatAddressList(open.cc)}</dd>
          </>
        )}
        <dt>Date</dt>
        <dd>{longDate(open.date)}</dd>
      </dl>
      <TagChips keywords={open.keywords} tags={tags} />
      {invite && invite.key === key && <InvitationCard key={invite.key} imip={invite.imip} ownEmail={ownEmail} />}
      {attachments.length > 0 && (
        <ul className="ow-mail__chips" aria-label="Attachments">
          {attachments.map((part) =>
            isCalendarPart(part) ? (
              <li key={part.partId}>
                <button type="button" onClick={() => addToCalendar(open, part)}>
                  📅 Add to Calendar
                </button>
              </li>
            ) : (
              <li key={part.partId}>
                <AttachmentButton
                  key={`${key}\n${part.partId}`}
                  name={partFileName(part)}
                  load={() => source.getAttachment(open.mailboxId, open.uid, part.partId)}
                />
              </li>
            ),
          )}
        </ul>
      )}
      {aiAvailable && <AiSummary key={key} message={open} />}
    </div>
  );
}

export function ReaderPane({ store, aiAvailable, tagButton }: { store: MailStore; aiAvailable: boolean; tagButton: RefObject<HTMLButtonElement | null> }) {
  const open = useStore(store, (s) => s.open);
  const readerLoading = useStore(store, (s) => s.readerLoading);
  return (
    <article className="ow-mail__reader" aria-label="Message">
      {open ? (
        <>
          <ReaderActions store={store} open={open} tagButton={tagButton} />
          <div className="ow-mail__reader-body">
            <ReaderMeta store={store} open={open} aiAvailable={aiAvailable} />
            <MessageBody key={`${open.mailboxId}\n${open.uid}`} message={open} />
          </div>
        </>
      ) : (
        <p className="ow-mail__empty">{readerLoading ? 'Loading…' : 'No message selected'}</p>
      )}
    </article>
  );
}
