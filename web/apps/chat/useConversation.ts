// The open conversation's messages: the newest page, then a long-poll loop
// that merges what arrives, until the conversation is left.
import { useCallback, useEffect, useRef, useState } from 'react';
import { chatApi } from '../../shell/chat/chatApi';
import { FIRST_PAGE, highestId, isReactionMessage, LONG_POLL_SECONDS, mergeMessages, RETRY_PAUSE_MS, type ChatMessage } from './chatModel';

const asMessages = (list: unknown[]) => list.filter((m): m is ChatMessage => typeof (m as ChatMessage | null)?.id === 'number');

function pause(ms: number, signal: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    signal.addEventListener('abort', () => {
      clearTimeout(timer);
      resolve();
    });
  });
}

export function useConversation(token: string | null, onNewest: (messages: ChatMessage[]) => void) {
  const [messages, setMessages] = useState<ChatMessage[]>([]);
  const [error, setError] = useState<string | null>(null);
  const latest = useRef(messages);
  latest.current = messages;
  const notify = useRef(onNewest);
  notify.current = onNewest;

  const apply = useCallback((incoming: ChatMessage[]) => {
    const next = mergeMessages(latest.current, incoming);
    latest.current = next;
    setMessages(next);
    return next;
  }, []);

  useEffect(() => {
    setMessages([]);
    latest.current = [];
    setError(null);
    if (!token) return;
    const abort = new AbortController();
    const { signal } = abort;
    const markRead = (list: ChatMessage[]) => {
      const top = highestId(list);
      if (top) void chatApi.markRead(token, top).catch(() => undefined);
    };
    void (async () => {
      try {
        const first = apply(asMessages(await chatApi.messages(token, { lookIntoFuture: 0, limit: FIRST_PAGE }, signal)));
        markRead(first);
      } catch {
        if (!signal.aborted) setError('Could not load messages.');
        return;
      }
      while (!signal.aborted) {
        try {
          const fresh = asMessages(
            await chatApi.messages(token, { lookIntoFuture: 1, lastKnownMessageId: highestId(latest.current), limit: FIRST_PAGE, timeout: LONG_POLL_SECONDS }, signal),
          );
          if (signal.aborted) break;
          if (!fresh.length) continue;
          const next = apply(fresh);
          notify.current(next);
          markRead(next);
          // Reaction notes change counts on older messages: the page is read again.
          if (fresh.some(isReactionMessage)) apply(asMessages(await chatApi.messages(token, { lookIntoFuture: 0, limit: FIRST_PAGE }, signal)));
        } catch {
          if (signal.aborted) break;
          await pause(RETRY_PAUSE_MS, signal);
        }
      }
    })();
    return () => abort.abort();
  }, [token, apply]);

  const update = useCallback((id: number, change: (m: ChatMessage) => ChatMessage) => {
    const next = latest.current.map((m) => (m.id === id ? change(m) : m));
    latest.current = next;
    setMessages(next);
  }, []);

  return { messages, error, apply, update };
}
