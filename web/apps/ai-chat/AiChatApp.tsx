// The AI Assistant: a chat with the workspace's AI gateway, with the user's
// conversations, a model menu, a system prompt and files as context.
import { useCallback, useEffect, useMemo, useRef, useState, type DragEvent, type KeyboardEvent } from 'react';
import type { AppViewProps } from '../../shell/apps/appRecord';
import { decodeDriveFileDrag, DRIVE_FILE_DRAG_TYPE } from '../../shell/apps/contracts';
import { useAssistantUserId } from '../../shell/ai/assistantHistory';
import { ai, type ModelEntry } from '../../shell/sdk';
import { baseName } from '../../shell/paths';
import { AttachFilesButton } from '../../shell/ui/AttachFilesButton';
import { FilePicker } from '../../shell/widgets/filePicker';
import { ATTACHMENTS_ONLY_TEXT, groupModels, turnMessages } from './assistant';
import { ConversationStore, DEFAULT_SYSTEM_PROMPT, newId, titleOf, upsert, type AssistantMessage, type Conversation } from './conversations';
import { APP_ID, readAttachment, readDriveFile, type Attachment } from './readAttachment';
import { ConversationList, ModelBar, Thread } from './AssistantViews';
import './aiChat.css';

const SAVE_DELAY_MS = 500;
const errorText = (e: unknown, fallback: string) => (e instanceof Error && e.message ? e.message : fallback);

type Availability = 'loading' | 'ready' | 'down';

export default function AiChatApp(_props: AppViewProps) {
  const userId = useAssistantUserId();
  const store = useMemo(() => new ConversationStore(localStorage, userId), [userId]);
  const [conversations, setConversations] = useState<Conversation[]>(() => store.load());
  const [activeId, setActiveId] = useState<string | null>(() => store.activeId());
  const opened = conversations.find((c) => c.id === activeId) ?? null;
  const [messages, setMessages] = useState<AssistantMessage[]>(() => opened?.messages ?? []);
  const [model, setModel] = useState(() => opened?.model ?? '');
  const [systemPrompt, setSystemPrompt] = useState(() => opened?.systemPrompt ?? DEFAULT_SYSTEM_PROMPT);
  const [models, setModels] = useState<ModelEntry[]>([]);
  const [availability, setAvailability] = useState<Availability>('loading');
  const [input, setInput] = useState('');
  const [attachments, setAttachments] = useState<Attachment[]>([]);
  const [attachError, setAttachError] = useState<string | null>(null);
  const [pickingDrive, setPickingDrive] = useState(false);
  const [streamingId, setStreamingId] = useState<string | null>(null);
  const abortRef = useRef<AbortController | null>(null);
  const listRef = useRef<HTMLDivElement>(null);

  // Another user signed in: their own history.
  useEffect(() => {
    const list = store.load();
    const active = list.find((c) => c.id === store.activeId()) ?? null;
    setConversations(list);
    setActiveId(active?.id ?? null);
    setMessages(active?.messages ?? []);
    setModel(active?.model ?? '');
    setSystemPrompt(active?.systemPrompt ?? DEFAULT_SYSTEM_PROMPT);
  }, [store]);

  useEffect(() => {
    let live = true;
    void ai.isAvailable().then((up) => live && setAvailability(up ? 'ready' : 'down'));
    void ai.listModels(APP_ID).then(
      (list) => {
        if (!live) return;
        setModels(list);
        setModel((current) => current || list[0]?.modelId || '');
      },
      () => live && setModels([]),
    );
    return () => {
      live = false;
      abortRef.current?.abort();
    };
  }, []);

  // Stored half a second after a change, without a reply still arriving.
  useEffect(() => {
    if (!activeId) return;
    const timer = setTimeout(() => {
      const kept = messages.filter((m) => m.id !== streamingId);
      setConversations((list) => {
        const existing = list.find((c) => c.id === activeId);
        const now = Date.now();
        const next = upsert(list, {
          id: activeId,
          title: titleOf(kept),
          model,
          systemPrompt,
          messages: kept,
          createdAt: existing?.createdAt ?? now,
          updatedAt: now,
        });
        store.save(next);
        return next;
      });
    }, SAVE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [activeId, messages, model, systemPrompt, streamingId, store]);

  // The list's end is its scroll origin, so a growing reply stays in view with
  // no measuring; a new turn brings the list back to the end.
  useEffect(() => {
    if (listRef.current) listRef.current.scrollTop = 0;
  }, [messages.length, activeId]);

  const open = (conversation: Conversation | null) => {
    abortRef.current?.abort();
    setActiveId(conversation?.id ?? null);
    store.setActive(conversation?.id ?? null);
    setMessages(conversation?.messages ?? []);
    if (conversation) {
      setModel(conversation.model || models[0]?.modelId || '');
      setSystemPrompt(conversation.systemPrompt);
    }
    setAttachments([]);
    setAttachError(null);
  };

  const remove = (id: string) => {
    const next = conversations.filter((c) => c.id !== id);
    setConversations(next);
    store.save(next);
    if (id === activeId) open(null);
  };

  const addFile = useCallback(async (name: string, bytes: () => Promise<Uint8Array>) => {
    setAttachError(null);
    try {
      const attachment = await readAttachment(name, await bytes());
      setAttachments((list) => [...list, attachment]);
    } catch (error) {
      setAttachError(`${name}: ${errorText(error, 'Could not read file')}`);
    }
  }, []);

  const addDeviceFiles = (files: File[]) => {
    for (const file of files) void addFile(file.name, async () => new Uint8Array(await file.arrayBuffer()));
  };

  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    const drive = decodeDriveFileDrag(event.dataTransfer.getData(DRIVE_FILE_DRAG_TYPE));
    if (drive) void addFile(drive.name, () => readDriveFile(drive.path));
    else addDeviceFiles(Array.from(event.dataTransfer.files));
  };

  const send = async () => {
    if (streamingId) return;
    const typed = input.trim();
    if (!typed && !attachments.length) return;
    const text = typed || ATTACHMENTS_ONLY_TEXT;
    const files = attachments.flatMap((a) => (a.kind === 'text' ? [a] : []));
    const images = attachments.flatMap((a) => (a.kind === 'image' ? [a.base64] : []));
    const request = { messages: turnMessages(systemPrompt, messages, text, files, images), ...(model ? { model } : {}) };

    let conversationId = activeId;
    if (!conversationId) {
      conversationId = newId('conv');
      setActiveId(conversationId);
      store.setActive(conversationId);
    }
    const now = Date.now();
    const user: AssistantMessage = { id: newId('msg', now), role: 'user', content: text, timestamp: now };
    const reply: AssistantMessage = { id: newId('msg', now + 1), role: 'assistant', content: '', timestamp: now };
    setMessages((list) => [...list, user, reply]);
    setInput('');
    setAttachments([]);
    setStreamingId(reply.id);

    const abort = new AbortController();
    abortRef.current = abort;
    // Deltas are shown once a frame: a fast stream must not render per chunk.
    let arrived = '';
    let frame = 0;
    const show = () => {
      frame = 0;
      const content = arrived;
      setMessages((list) => list.map((m) => (m.id === reply.id ? { ...m, content } : m)));
    };
    try {
      await ai.chatStream(
        request,
        (chunk) => {
          if (typeof chunk.delta !== 'string' || !chunk.delta) return;
          arrived += chunk.delta;
          frame ||= requestAnimationFrame(show);
        },
        abort.signal,
        APP_ID,
      );
      cancelAnimationFrame(frame);
      show();
    } catch (error) {
      cancelAnimationFrame(frame);
      const content = errorText(error, 'AI request failed');
      setMessages((list) => list.map((m) => (m.id === reply.id ? { ...m, content, error: true } : m)));
    } finally {
      if (abortRef.current === abort) abortRef.current = null;
      setStreamingId(null);
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === 'Enter' && !event.shiftKey && !event.nativeEvent.isComposing) {
      event.preventDefault();
      void send();
    }
  };

  const groups = groupModels(models);

  return (
    <div className="ow-ai" onDragOver={(e) => e.preventDefault()} onDrop={onDrop}>
      <ConversationList conversations={conversations} activeId={activeId} onOpen={open} onRemove={remove} />
      <section className="ow-ai__main">
        <ModelBar
          groups={groups}
          model={model}
          onModel={setModel}
          canClear={messages.length > 0}
          onClear={() => open(null)}
          systemPrompt={systemPrompt}
          onSystemPrompt={setSystemPrompt}
        />
        {availability === 'down' && (
          <div className="ow-ai__banner" role="alert">
            AI service unavailable
          </div>
        )}
        <Thread listRef={listRef} messages={messages} streamingId={streamingId} />
        {(attachments.length > 0 || attachError) && (
          <div className="ow-ai__attachments">
            {attachments.map((a, i) => (
              <span key={i} className="ow-ai__chip">
                {a.kind === 'image' ? '🖼 ' : '📄 '}
                {a.name}
                {a.kind === 'text' && a.truncated ? ' (truncated)' : ''}
                <button type="button" aria-label={`Remove ${a.name}`} onClick={() => setAttachments((list) => list.filter((_, j) => j !== i))}>
                  ×
                </button>
              </span>
            ))}
            {attachError && <span className="ow-ai__attach-error">{attachError}</span>}
          </div>
        )}
        <footer className="ow-ai__composer">
          <AttachFilesButton className="ow-ai__icon" onFiles={(files) => addDeviceFiles(files)} />
          <button type="button" className="ow-ai__icon" aria-label="Attach from the drive" title="Attach from the drive" onClick={() => setPickingDrive(true)}>
            🗂
          </button>
          <textarea
            aria-label="Message"
            placeholder="Ask anything…"
            value={input}
            rows={2}
            onChange={(e) => setInput(e.target.value)}
            onKeyDown={onKeyDown}
          />
          {streamingId ? (
            <button type="button" onClick={() => abortRef.current?.abort()}>
              Stop
            </button>
          ) : (
            <button type="button" className="ow-ai__primary" onClick={() => void send()} disabled={!input.trim() && !attachments.length}>
              Send
            </button>
          )}
        </footer>
      </section>
      {pickingDrive && (
        <FilePicker
          mode="open"
          stateKey="ai-chat-attach"
          title="Attach from the drive"
          onCancel={() => setPickingDrive(false)}
          onConfirm={(path) => {
            setPickingDrive(false);
            void addFile(baseName(path), () => readDriveFile(path));
          }}
        />
      )}
    </div>
  );
}
