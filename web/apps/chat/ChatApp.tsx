// Chat: the workspace's team messenger, with calls in a meeting frame and AI
// summaries; with a Matrix deployment it only opens that client.
import { useCallback, useEffect, useMemo, useRef, useState, type DragEvent, type KeyboardEvent } from 'react';
import type { AppViewProps } from '../../shell/apps/appRecord';
import { decodeDriveFileDrag, DRIVE_FILE_DRAG_TYPE } from '../../shell/apps/contracts';
import { HANDOVER, useHandover } from '../../shell/apps/handover';
import { ChatApiError, chatApi, chatConfig, FileTooLargeError, MAX_FILE_BYTES, useChatUser, type ChatConfig } from '../../shell/chat/chatApi';
import { ai, notifications } from '../../shell/sdk';
import { isLocalMode } from '../../shell/bridge';
import { baseName } from '../../shell/paths';
import { AttachFilesButton } from '../../shell/ui/AttachFilesButton';
import { Dialog } from '../../shell/ui/Dialog';
import { MarkdownLite } from '../../shell/ui/MarkdownLite';
import { saveToDevice } from '../../shell/ui/saveToDevice';
import { FilePicker } from '../../shell/widgets/filePicker';
import { useAiAvailable } from '../../shell/ui/useAiAvailable';
import {
  ADDED_PREFIX,
  CALL_TEXTS,
  canJoin,
  EMOJI_CATEGORIES,
  fileFacts,
  groupNameFor,
  mayRemoveMembers,
  meetingFrameUrl,
  meetingRoom,
  membershipText,
  mentionText,
  presenceLabel,
  previewOf,
  QUICK_REACTIONS,
  REFRESH_MS,
  REMOVED_PREFIX,
  resolveMentions,
  sortConversations,
  type ChatConversation,
  type ChatMessage,
  type Participant,
} from './chatModel';
import { useConversation } from './useConversation';
import './chat.css';

const APP_ID = 'chat';
const MEETING_PERMISSIONS = 'camera; microphone; display-capture; fullscreen; clipboard-read; clipboard-write; autoplay';
const SUMMARY_PROMPT = 'Summarize this chat conversation concisely — the key points, any decisions, and action items. Output only the summary:';

type Load = { state: 'loading' } | { state: 'failed'; message: string } | { state: 'ready'; config: ChatConfig };
type Call = { token: string; audio: boolean; url: string | null; error?: string };

const asConversations = (list: unknown[]) => list.filter((c): c is ChatConversation => typeof (c as ChatConversation | null)?.token === 'string');

function time(seconds: number): string {
  return new Date(seconds * 1000).toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' });
}

export default function ChatApp(_props: AppViewProps) {
  const { signedIn } = useChatUser();
  const [load, setLoad] = useState<Load>({ state: 'loading' });
  // A call opened from elsewhere (a notification, a push, a "?call=" link) is
  // taken at once, so it is not opened again later; the messenger shows it.
  // Whoever opened it has already marked it handled.
  const [incomingCall, setIncomingCall] = useState<string | null>(null);
  useHandover(HANDOVER.chatCall, (value) => {
    const token = (value as { token?: unknown } | null)?.token;
    if (typeof token !== 'string' || !token) return;
    setIncomingCall(token);
  });

  useEffect(() => {
    if (!signedIn) return;
    let live = true;
    chatConfig().then(
      (config) => live && setLoad({ state: 'ready', config }),
      (error: unknown) => live && setLoad({ state: 'failed', message: error instanceof ChatApiError ? 'Could not load chat settings.' : 'Could not reach the workspace server.' }),
    );
    return () => {
      live = false;
    };
  }, [signedIn]);

  if (!signedIn) return <div className="ow-chat ow-chat--note">You are not signed in.</div>;
  if (load.state === 'loading') return <div className="ow-chat ow-chat--note">Loading chat…</div>;
  if (load.state === 'failed') return <div className="ow-chat ow-chat--note" role="alert">{load.message}</div>;
  if (load.config.provider !== 'talk') return <ExternalClient config={load.config} />;
  return <Messenger config={load.config} incomingCall={incomingCall} onCallShown={() => setIncomingCall(null)} />;
}

function ExternalClient({ config }: { config: ChatConfig }) {
  const matrix = config.provider === 'matrix';
  const title = matrix ? 'Element' : 'Talk';
  const url = matrix ? config.elementUrl : config.nextcloudBrowserUrl ? `${config.nextcloudBrowserUrl}/apps/spreed` : null;
  if (!url) {
    return (
      <div className="ow-chat ow-chat--note">
        Chat is not configured for this workspace ({matrix ? 'Element (Matrix)' : 'Nextcloud Talk'}). Ask your administrator to enable it.
      </div>
    );
  }
  return (
    <div className="ow-chat ow-chat--note">
      <p>{title} opens in a new tab in the browser. (In the desktop app it opens here.)</p>
      <button type="button" className="ow-chat__primary" onClick={() => window.open(url, '_blank', 'noopener,noreferrer')}>
        Open {title}
      </button>
    </div>
  );
}

function Messenger({ config, incomingCall, onCallShown }: { config: ChatConfig; incomingCall: string | null; onCallShown(): void }) {
  const self = useChatUser().username;
  const [conversations, setConversations] = useState<ChatConversation[]>([]);
  const [listError, setListError] = useState<string | null>(null);
  const [openToken, setOpenToken] = useState<string | null>(null);
  const [mentionsOnly, setMentionsOnly] = useState(false);
  const [statuses, setStatuses] = useState<Record<string, string>>({});
  const [notice, setNotice] = useState<string | null>(null);
  const [call, setCall] = useState<Call | null>(null);
  const [pendingCall, setPendingCall] = useState<string | null>(null);
  const aiReady = useAiAvailable(APP_ID);

  const refresh = useCallback(async () => {
    try {
      const list = sortConversations(asConversations(await chatApi.conversations()));
      setConversations(list);
      setListError(null);
      setOpenToken((t) => t ?? list[0]?.token ?? null);
    } catch {
      setListError('Could not load conversations.');
    }
    chatApi.statuses().then(setStatuses, () => undefined);
  }, []);

  useEffect(() => {
    void refresh();
    const timer = setInterval(() => void refresh(), REFRESH_MS);
    return () => clearInterval(timer);
  }, [refresh]);

  // An incoming call shows its screen; camera and microphone wait for the user's click.
  useEffect(() => {
    if (!incomingCall) return;
    setOpenToken(incomingCall);
    setPendingCall(incomingCall);
    onCallShown();
  }, [incomingCall, onCallShown]);

  const open = conversations.find((c) => c.token === openToken) ?? null;
  const shown = mentionsOnly ? conversations.filter((c) => c.unreadMention) : conversations;
  const mentionCount = conversations.filter((c) => c.unreadMention).length;

  const startCall = async (token: string, audio: boolean, announce: boolean) => {
    setPendingCall(null);
    setCall({ token, audio, url: null });
    if (announce) {
      await chatApi.send(token, audio ? CALL_TEXTS.audio : CALL_TEXTS.video).catch(() => undefined);
      void chatApi.notifyCall(token);
    }
    const jwt = await chatApi.meetingToken().catch(() => null);
    if (!jwt || !config.jitsiUrl) return setCall({ token, audio, url: null, error: 'Could not start the call.' });
    setCall({ token, audio, url: meetingFrameUrl(config.jitsiUrl, meetingRoom(token), jwt, audio) });
  };

  const leaveCall = () => {
    if (call) void chatApi.send(call.token, CALL_TEXTS.ended).catch(() => undefined);
    setCall(null);
  };

  return (
    <div className="ow-chat">
      <aside className="ow-chat__side" aria-label="Conversations">
        <div className="ow-chat__side-bar">
          <NewConversation
            onCreated={(token) => {
              setOpenToken(token);
              void refresh();
            }}
          />
          <button
            type="button"
            className="ow-chat__icon"
            aria-pressed={mentionsOnly}
            aria-label="Show only chats that mention you"
            title={mentionCount ? `${mentionCount} chat${mentionCount === 1 ? '' : 's'} mention you` : 'Chats that mention you'}
            onClick={() => setMentionsOnly((v) => !v)}
          >
            @
          </button>
        </div>
        {listError && <div className="ow-chat__error">{listError}</div>}
        <ul>
          {shown.map((c) => (
            <li key={c.token}>
              <button type="button" className={`ow-chat__conv${c.token === openToken ? ' is-active' : ''}`} onClick={() => setOpenToken(c.token)}>
                <span className="ow-chat__conv-name">{c.displayName}</span>
                <span className="ow-chat__conv-preview">{previewOf({ message: c.lastMessageText ?? '', mentions: [] })}</span>
                {c.token !== openToken && c.unreadMessages > 0 && <span className={`ow-chat__badge${c.unreadMention ? ' is-mention' : ''}`}>{c.unreadMessages}</span>}
              </button>
            </li>
          ))}
        </ul>
      </aside>
      {open ? (
        <Conversation
          key={open.token}
          conversation={open}
          conversations={conversations}
          self={self}
          config={config}
          statuses={statuses}
          aiReady={aiReady}
          onNotice={setNotice}
          onCall={(audio) => void startCall(open.token, audio, true)}
          onJoin={(audio) => void startCall(open.token, audio, false)}
          onSwitch={(token) => {
            setOpenToken(token);
            void refresh();
          }}
          onRemoved={() => {
            setOpenToken(null);
            void refresh();
          }}
          onSeen={(messages) =>
            setConversations((list) =>
              list.map((c) => {
                if (c.token !== open.token) return c;
                const last = [...messages].reverse().find((m) => !m.systemMessage);
                return last ? { ...c, lastMessageId: last.id, lastMessageText: last.message, lastMessageActorId: last.actorId, unreadMessages: 0, unreadMention: false } : c;
              }),
            )
          }
        />
      ) : (
        <section className="ow-chat__main ow-chat--note">{conversations.length ? 'Choose a conversation.' : 'No conversations yet.'}</section>
      )}
      {notice && (
        <div className="ow-chat__notice" role="status">
          {notice}
          <button type="button" className="ow-chat__icon" aria-label="Dismiss" onClick={() => setNotice(null)}>
            ×
          </button>
        </div>
      )}
      {pendingCall && !call && (
        <div className="ow-chat__call" role="dialog" aria-label="Incoming call">
          <p>{conversations.find((c) => c.token === pendingCall)?.displayName ?? 'Call'}</p>
          <div className="ow-chat__call-actions">
            <button type="button" className="ow-chat__primary" onClick={() => void startCall(pendingCall, false, false)}>
              Join call
            </button>
            <button type="button" onClick={() => setPendingCall(null)}>
              Not now
            </button>
          </div>
        </div>
      )}
      {call && (
        <div className="ow-chat__call" role="dialog" aria-label={call.audio ? 'Audio call' : 'Video call'}>
          <div className="ow-chat__call-bar">
            <strong>{call.audio ? 'Audio call' : 'Video call'}</strong>
            <button type="button" className="ow-chat__danger" onClick={leaveCall}>
              Leave
            </button>
          </div>
          {call.error ? <p className="ow-chat__error">{call.error}</p> : call.url ? <iframe title="Meeting" src={call.url} allow={MEETING_PERMISSIONS} /> : <p>Connecting…</p>}
        </div>
      )}
    </div>
  );
}

function NewConversation({ onCreated }: { onCreated(token: string): void }) {
  const [text, setText] = useState('');
  const [people, setPeople] = useState<Array<{ id: string; displayName: string }>>([]);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    const q = text.trim();
    if (!q) return setPeople([]);
    const timer = setTimeout(() => chatApi.searchUsers(q).then(setPeople, () => setPeople([])), 250);
    return () => clearTimeout(timer);
  }, [text]);
  const created = (c: unknown) => {
    const token = (c as { token?: unknown } | null)?.token;
    setText('');
    setPeople([]);
    if (typeof token === 'string') onCreated(token);
  };
  return (
    <div className="ow-chat__new">
      <input
        aria-label="New conversation"
        placeholder="Group name, or search a person…"
        value={text}
        onChange={(e) => {
          setText(e.target.value);
          setError(null);
        }}
        onKeyDown={(e) => {
          if (e.key !== 'Enter' || !text.trim()) return;
          chatApi.createGroup(text.trim()).then(created, () => setError('Could not create the conversation.'));
        }}
      />
      {people.length > 0 && (
        <ul className="ow-chat__found" role="listbox">
          {people.map((p) => (
            <li key={p.id}>
              <button type="button" onClick={() => chatApi.createDirect(p.id).then(created, () => setError('Could not start the conversation.'))}>
                {p.displayName}
              </button>
            </li>
          ))}
        </ul>
      )}
      {error && <div className="ow-chat__error">{error}</div>}
    </div>
  );
}

interface ConversationProps {
  conversation: ChatConversation;
  conversations: ChatConversation[];
  self: string | null;
  config: ChatConfig;
  statuses: Record<string, string>;
  aiReady: boolean;
  onNotice(text: string): void;
  onCall(audio: boolean): void;
  onJoin(audio: boolean): void;
  onSwitch(token: string): void;
  onRemoved(): void;
  onSeen(messages: ChatMessage[]): void;
}

function Conversation({ conversation, conversations, self, config, statuses, aiReady, onNotice, onCall, onJoin, onSwitch, onRemoved, onSeen }: ConversationProps) {
  const token = conversation.token;
  const { messages, error, apply, update } = useConversation(token, onSeen);
  const [draft, setDraft] = useState('');
  const [replyTo, setReplyTo] = useState<ChatMessage | null>(null);
  const [sendError, setSendError] = useState<string | null>(null);
  const [members, setMembers] = useState<Participant[]>([]);
  const [showMembers, setShowMembers] = useState(false);
  const [pickingDrive, setPickingDrive] = useState(false);
  const [forwarding, setForwarding] = useState<ChatMessage | null>(null);
  const [summary, setSummary] = useState<string | null>(null);
  const listRef = useRef<HTMLDivElement>(null);

  const loadMembers = useCallback(() => {
    chatApi.participants(token).then((list) => setMembers(list as Participant[]), () => undefined);
  }, [token]);
  useEffect(loadMembers, [loadMembers]);

  useEffect(() => {
    const list = listRef.current;
    if (list) list.scrollTop = list.scrollHeight;
  }, [messages.length]);

  const other = conversation.type === 1 ? members.find((m) => m.actorId !== self) : undefined;

  const send = async () => {
    const text = draft.trim();
    if (!text) return;
    setSendError(null);
    try {
      const answer = await chatApi.send(token, text, replyTo?.id);
      setDraft('');
      setReplyTo(null);
      const sent = (answer as { message?: ChatMessage }).message;
      if (sent && typeof sent.id === 'number') apply([sent]);
    } catch {
      setSendError('Message failed to send.');
    }
  };

  const toggleReaction = async (m: ChatMessage, emoji: string) => {
    const mine = (m.reactionsSelf ?? []).includes(emoji);
    const before = m;
    update(m.id, (x) => {
      const counts = { ...(x.reactions ?? {}) };
      counts[emoji] = Math.max(0, (counts[emoji] ?? 0) + (mine ? -1 : 1));
      if (!counts[emoji]) delete counts[emoji];
      const self_ = (x.reactionsSelf ?? []).filter((e) => e !== emoji);
      return { ...x, reactions: counts, reactionsSelf: mine ? self_ : [...self_, emoji] };
    });
    try {
      const answer = await chatApi.react(token, m.id, emoji, !mine);
      update(m.id, (x) => ({ ...x, reactions: answer.reactions ?? x.reactions ?? {}, reactionsSelf: answer.reactionsSelf ?? x.reactionsSelf ?? [] }));
    } catch {
      update(m.id, () => before);
    }
  };

  const uploadFiles = async (files: File[]) => {
    if (!config.allowHostUpload) return onNotice('Uploading files from your device is turned off.');
    for (const file of files) {
      try {
        await chatApi.upload(token, file);
      } catch (error) {
        onNotice(error instanceof FileTooLargeError ? `“${file.name}” is too large (max ${MAX_FILE_BYTES / 1024 / 1024} MB).` : `Could not upload “${file.name}”.`);
      }
    }
  };

  const shareDriveFile = (file: { path: string; name: string; source: string }) => {
    if (file.source !== 'workspace') return onNotice('Sharing local-drive files isn’t supported yet.');
    chatApi.shareWorkspaceFile(token, file.path).catch(() => onNotice(`Could not share “${file.name}”.`));
  };

  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    const drive = decodeDriveFileDrag(event.dataTransfer.getData(DRIVE_FILE_DRAG_TYPE));
    if (drive) shareDriveFile(drive);
    else void uploadFiles(Array.from(event.dataTransfer.files));
  };

  const addMember = async (person: { id: string; displayName: string }) => {
    if (conversation.type === 1) {
      // A direct chat stays as it is: the three of them get a new group.
      const names = members.filter((m) => m.actorId !== self).map((m) => m.displayName);
      try {
        const created = (await chatApi.createGroup(groupNameFor(names, person.displayName))) as { token: string };
        for (const m of members.filter((x) => x.actorId !== self)) await chatApi.addParticipant(created.token, m.actorId);
        await chatApi.addParticipant(created.token, person.id);
        onNotice('This is a direct chat — adding someone starts a new group.');
        onSwitch(created.token);
      } catch {
        onNotice(`Could not add ${person.displayName}`);
      }
      return;
    }
    try {
      await chatApi.addParticipant(token, person.id);
      await chatApi.send(token, ADDED_PREFIX + person.displayName).catch(() => undefined);
      onNotice(`Added ${person.displayName}`);
      loadMembers();
    } catch {
      onNotice(`Could not add ${person.displayName}`);
    }
  };

  const removeMember = async (m: Participant) => {
    if (!window.confirm(`Remove ${m.displayName} from this conversation?`)) return;
    try {
      await chatApi.removeParticipant(token, m.attendeeId);
      await chatApi.send(token, REMOVED_PREFIX + m.displayName).catch(() => undefined);
      loadMembers();
    } catch {
      onNotice(`Could not remove ${m.displayName} (need moderator rights).`);
    }
  };

  const removeConversation = async () => {
    const name = conversation.displayName || 'this conversation';
    const group = conversation.type !== 1;
    const question = group ? `Delete “${name}”? This removes the conversation.` : `Leave “${name}”? You’ll be removed from it; it stays for the others.`;
    if (!window.confirm(question)) return;
    try {
      await (group ? chatApi.deleteConversation(token) : chatApi.leave(token));
      onRemoved();
    } catch {
      onNotice(group ? 'Could not delete the conversation (you may not have permission).' : 'Could not remove the conversation.');
    }
  };

  const forward = async (m: ChatMessage, target: ChatConversation) => {
    setForwarding(null);
    try {
      await chatApi.send(target.token, resolveMentions(m.message, m.mentions));
      await notifications.show({ title: 'Message forwarded', body: `Sent to ${target.displayName}` }, APP_ID).catch(() => undefined);
      onNotice(`Sent to ${target.displayName}`);
    } catch {
      onNotice('Could not forward the message.');
    }
  };

  const summarize = async () => {
    const lines = messages.filter((m) => !m.systemMessage).map((m) => `${m.actorDisplayName || 'Someone'}: ${resolveMentions(m.message, m.mentions)}`);
    if (!lines.length) return setSummary('No messages to summarize yet.');
    setSummary('');
    try {
      let text = '';
      await ai.chatStream(
        { messages: [{ role: 'user', content: `${SUMMARY_PROMPT}\n\n${lines.join('\n')}` }], useCase: 'summarize' },
        (chunk) => {
          if (typeof chunk.delta === 'string') setSummary((text += chunk.delta));
        },
        undefined,
        APP_ID,
      );
    } catch (error) {
      setSummary(`Could not summarize: ${error instanceof Error ? error.message : String(error)}`);
    }
  };

  const insertMention = (name: string) => setDraft((d) => `${d}${d && !d.endsWith(' ') ? ' ' : ''}${mentionText(name)} `);

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === 'Enter' && !event.shiftKey && !event.nativeEvent.isComposing) {
      event.preventDefault();
      void send();
    }
  };

  const visible = useMemo(() => messages.filter((m) => !m.systemMessage), [messages]);
  const presence = other ? presenceLabel(statuses[other.actorId]) : null;

  return (
    <section className="ow-chat__main" onDragOver={(e) => e.preventDefault()} onDrop={onDrop}>
      <header className="ow-chat__bar">
        <div className="ow-chat__title">
          <h2>{conversation.displayName}</h2>
          {presence && <span className="ow-chat__presence">{presence}</span>}
        </div>
        {aiReady && (
          <button type="button" className="ow-chat__icon" aria-label="Summarize" title="Summarize" onClick={() => void summarize()}>
            ✨
          </button>
        )}
        <button type="button" className="ow-chat__icon" aria-label="Start audio call" title="Start audio call" onClick={() => onCall(true)}>
          📞
        </button>
        <button type="button" className="ow-chat__icon" aria-label="Start video call" title="Start video call" onClick={() => onCall(false)}>
          🎥
        </button>
        <button type="button" className="ow-chat__icon" aria-label="Members" aria-expanded={showMembers} onClick={() => setShowMembers((v) => !v)}>
          👥
        </button>
        <button type="button" className="ow-chat__icon" aria-label={conversation.type === 1 ? 'Leave conversation' : 'Delete conversation'} onClick={() => void removeConversation()}>
          🗑
        </button>
      </header>
      {summary !== null && (
        <div className="ow-chat__summary" aria-label="Summary">
          <MarkdownLite source={summary || '…'} maxHeading={3} />
          <button type="button" className="ow-chat__icon" aria-label="Close summary" onClick={() => setSummary(null)}>
            ×
          </button>
        </div>
      )}
      <div className="ow-chat__body">
        <div className="ow-chat__messages" ref={listRef} aria-live="polite">
          {error && <div className="ow-chat__error">{error}</div>}
          {visible.map((m) => (
            <MessageView
              key={m.id}
              m={m}
              self={self}
              joinable={canJoin(m, visible, self)}
              onReact={(e) => void toggleReaction(m, e)}
              onReply={() => setReplyTo(m)}
              onForward={() => setForwarding(m)}
              onJoin={() => onJoin(m.message.startsWith(CALL_TEXTS.audio))}
            />
          ))}
        </div>
        {showMembers && <Members members={members} self={self} conversationToken={token} onAdd={(p) => void addMember(p)} onRemove={(m) => void removeMember(m)} />}
      </div>
      {forwarding && (
        <Dialog
          title="Forward to"
          onClose={() => setForwarding(null)}
          bodyClassName="ow-chat__forward"
          closeOnPressOutside
          buttons={
            <button type="button" onClick={() => setForwarding(null)}>
              Cancel
            </button>
          }
        >
          {conversations.filter((c) => c.token !== token).length === 0 && <p>No other conversation to forward to.</p>}
          {conversations
            .filter((c) => c.token !== token)
            .map((c) => (
              <button key={c.token} type="button" onClick={() => void forward(forwarding, c)}>
                {c.displayName}
              </button>
            ))}
        </Dialog>
      )}
      {replyTo && (
        <div className="ow-chat__replying">
          Replying to {replyTo.actorDisplayName}: {previewOf(replyTo).slice(0, 80)}
          <button type="button" className="ow-chat__icon" aria-label="Cancel reply" onClick={() => setReplyTo(null)}>
            ×
          </button>
        </div>
      )}
      {sendError && <div className="ow-chat__error">{sendError}</div>}
      <footer className="ow-chat__composer">
        <AttachFilesButton className="ow-chat__icon" onFiles={(files) => void uploadFiles(files)} />
        <button type="button" className="ow-chat__icon" aria-label="Share from the drive" title="Share from the drive" onClick={() => setPickingDrive(true)}>
          🗂
        </button>
        <MentionMenu members={members.filter((m) => m.actorId !== self)} onPick={insertMention} />
        <textarea aria-label="Message" placeholder="Write a message…" rows={2} value={draft} onChange={(e) => setDraft(e.target.value)} onKeyDown={onKeyDown} />
        <button type="button" className="ow-chat__primary" disabled={!draft.trim()} onClick={() => void send()}>
          Send
        </button>
      </footer>
      {pickingDrive && (
        <FilePicker
          mode="open"
          stateKey="chat-share"
          title="Share from the drive"
          onCancel={() => setPickingDrive(false)}
          onConfirm={(path) => {
            setPickingDrive(false);
            shareDriveFile({ path, name: baseName(path), source: isLocalMode() ? 'local' : 'workspace' });
          }}
        />
      )}
    </section>
  );
}

function MentionMenu({ members, onPick }: { members: Participant[]; onPick(name: string): void }) {
  const [open, setOpen] = useState(false);
  return (
    <div className="ow-chat__mention">
      <button type="button" className="ow-chat__icon" aria-label="Mention someone" aria-expanded={open} onClick={() => setOpen((v) => !v)}>
        @
      </button>
      {open && (
        <ul role="menu">
          {members.map((m) => (
            <li key={m.attendeeId}>
              <button
                type="button"
                role="menuitem"
                onClick={() => {
                  onPick(m.displayName);
                  setOpen(false);
                }}
              >
                {m.displayName}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function MessageView(props: { m: ChatMessage; self: string | null; joinable: boolean; onReact(emoji: string): void; onReply(): void; onForward(): void; onJoin(): void }) {
  const { m, self } = props;
  const [picker, setPicker] = useState(false);
  const membership = membershipText(m, self);
  if (membership) return <div className="ow-chat__system">{membership}</div>;
  const reactions = Object.entries(m.reactions ?? {}).filter(([, n]) => n > 0);
  return (
    <article className={`ow-chat__msg${m.actorId === self ? ' is-self' : ''}`} data-message-id={m.id}>
      <div className="ow-chat__meta">
        <strong>{m.actorDisplayName || 'Someone'}</strong> <time>{time(m.timestamp)}</time>
      </div>
      {m.file?.name ? (
        <FileView file={m.file} />
      ) : (
        <MarkdownLite source={resolveMentions(m.message, m.mentions)} maxHeading={3} />
      )}
      {props.joinable && (
        <button type="button" className="ow-chat__primary" onClick={props.onJoin}>
          Join
        </button>
      )}
      {reactions.length > 0 && (
        <div className="ow-chat__reactions">
          {reactions.map(([emoji, n]) => (
            <button key={emoji} type="button" aria-pressed={(m.reactionsSelf ?? []).includes(emoji)} onClick={() => props.onReact(emoji)}>
              {emoji} {n}
            </button>
          ))}
        </div>
      )}
      <div className="ow-chat__actions">
        <button type="button" className="ow-chat__icon" aria-label="React" aria-expanded={picker} onClick={() => setPicker((v) => !v)}>
          ☺
        </button>
        <button type="button" className="ow-chat__icon" aria-label="Reply" onClick={props.onReply}>
          ↩
        </button>
        <button type="button" className="ow-chat__icon" aria-label="Forward" onClick={props.onForward}>
          ↪
        </button>
      </div>
      {picker && (
        <ReactionPicker
          onPick={(e) => {
            props.onReact(e);
            setPicker(false);
          }}
        />
      )}
    </article>
  );
}

function ReactionPicker({ onPick }: { onPick(emoji: string): void }) {
  const [category, setCategory] = useState<number | null>(null);
  const shown = category === null ? null : EMOJI_CATEGORIES[category]!;
  return (
    <div className="ow-chat__picker" aria-label="Reactions">
      <div role="menu" className="ow-chat__picker-row">
        {QUICK_REACTIONS.map((e) => (
          <button key={e} type="button" role="menuitem" onClick={() => onPick(e)}>
            {e}
          </button>
        ))}
        <button type="button" className="ow-chat__icon" aria-label="More reactions" aria-expanded={category !== null} onClick={() => setCategory((c) => (c === null ? 0 : null))}>
          ＋
        </button>
      </div>
      {shown && (
        <>
          <div role="tablist" className="ow-chat__picker-tabs">
            {EMOJI_CATEGORIES.map((c, i) => (
              <button key={c.label} type="button" role="tab" aria-selected={i === category} onClick={() => setCategory(i)}>
                {c.label}
              </button>
            ))}
          </div>
          <div role="menu" aria-label={shown.label} className="ow-chat__picker-grid">
            {shown.emoji.map((e) => (
              <button key={e} type="button" role="menuitem" onClick={() => onPick(e)}>
                {e}
              </button>
            ))}
          </div>
        </>
      )}
    </div>
  );
}

type SaveState = 'idle' | 'saving' | 'saved' | 'failed';

function FileView({ file }: { file: NonNullable<ChatMessage['file']> }) {
  const { name, previewId, path } = fileFacts(file);
  const [preview, setPreview] = useState<string | null>(null);
  const [saved, setSaved] = useState<SaveState>('idle');
  useEffect(() => {
    if (!previewId) return;
    let url: string | null = null;
    let gone = false;
    chatApi.filePreview(previewId).then(
      (blob) => {
        if (gone) return;
        url = URL.createObjectURL(blob);
        setPreview(url);
      },
      () => undefined,
    );
    return () => {
      gone = true;
      if (url) URL.revokeObjectURL(url);
      setPreview(null);
    };
  }, [previewId]);
  const toDownloads = async () => {
    if (!path) return;
    setSaved('saving');
    try {
      await chatApi.saveToDownloads(path, name);
      setSaved('saved');
    } catch {
      setSaved('failed');
    }
  };
  return (
    <div className="ow-chat__file">
      {preview && <img className="ow-chat__preview" src={preview} alt={name} />}
      <div>📎 {name}</div>
      {path && (
        <div className="ow-chat__file-actions">
          <button type="button" onClick={() => void chatApi.download(path, name).then((blob) => saveToDevice(name, blob), () => setSaved('failed'))}>
            Save to device
          </button>
          <button type="button" onClick={() => void toDownloads()} disabled={saved === 'saving' || saved === 'saved'}>
            Save to Downloads
          </button>
          {saved === 'saved' && <span role="status">✓ Saved to Downloads</span>}
          {saved === 'failed' && <span role="status">Couldn’t save</span>}
        </div>
      )}
    </div>
  );
}

function Members(props: { members: Participant[]; self: string | null; conversationToken: string; onAdd(p: { id: string; displayName: string }): void; onRemove(m: Participant): void }) {
  const [search, setSearch] = useState('');
  const [found, setFound] = useState<Array<{ id: string; displayName: string }>>([]);
  useEffect(() => {
    const q = search.trim();
    if (!q) return setFound([]);
    const timer = setTimeout(() => chatApi.searchUsers(q, props.conversationToken).then(setFound, () => setFound([])), 200);
    return () => clearTimeout(timer);
  }, [search, props.conversationToken]);
  const me = props.members.find((m) => m.actorId === props.self);
  const canRemove = mayRemoveMembers(me?.participantType);
  return (
    <aside className="ow-chat__members" aria-label="Members">
      <input aria-label="Add a person" placeholder="Add a person…" value={search} onChange={(e) => setSearch(e.target.value)} />
      {found
        .filter((p) => !props.members.some((m) => m.actorId === p.id))
        .map((p) => (
          <button
            key={p.id}
            type="button"
            onClick={() => {
              setSearch('');
              props.onAdd(p);
            }}
          >
            + {p.displayName}
          </button>
        ))}
      <ul>
        {props.members.map((m) => (
          <li key={m.attendeeId}>
            {m.displayName}
            {canRemove && m.actorId !== props.self && (
              <button type="button" className="ow-chat__icon" aria-label={`Remove ${m.displayName}`} onClick={() => props.onRemove(m)}>
                ×
              </button>
            )}
          </li>
        ))}
      </ul>
    </aside>
  );
}
