// The Assistant's conversations, kept in local storage under the user's id so
// that people sharing a machine never see each other's history.
import { ACTIVE_CONVERSATION_KEY, activeKey, CONVERSATIONS_KEY, conversationsKey } from '../../shell/ai/assistantHistory';

export interface AssistantMessage {
  id: string;
  role: 'user' | 'assistant';
  content: string;
  error?: boolean;
  timestamp: number;
}

export interface Conversation {
  id: string;
  title: string;
  model: string;
  systemPrompt: string;
  messages: AssistantMessage[];
  createdAt: number;
  updatedAt: number;
}

export const MAX_CONVERSATIONS = 50;
export const DEFAULT_SYSTEM_PROMPT = 'You are a helpful AI assistant. Be concise and clear.';

export function newId(prefix: string, now: number = Date.now(), random: () => number = Math.random): string {
  let tail = '';
  while (tail.length < 6) tail += Math.floor(random() * 36).toString(36);
  return `${prefix}-${now}-${tail}`;
}

/** The first user message, trimmed and cut to 40 characters. */
export function titleOf(messages: readonly AssistantMessage[]): string {
  const first = messages.find((m) => m.role === 'user')?.content.trim();
  if (!first) return 'New conversation';
  const chars = Array.from(first);
  return chars.length <= 40 ? first : `${chars.slice(0, 37).join('')}...`;
}

function isMessage(v: unknown): v is AssistantMessage {
  if (typeof v !== 'object' || v === null) return false;
  const m = v as Record<string, unknown>;
  return typeof m.id === 'string' && (m.role === 'user' || m.role === 'assistant') && typeof m.content === 'string' && typeof m.timestamp === 'number';
}

function isConversation(v: unknown): v is Conversation {
  if (typeof v !== 'object' || v === null) return false;
  const c = v as Record<string, unknown>;
  return (
    typeof c.id === 'string' &&
    typeof c.title === 'string' &&
    typeof c.model === 'string' &&
    typeof c.systemPrompt === 'string' &&
    Array.isArray(c.messages) &&
    c.messages.every(isMessage) &&
    typeof c.createdAt === 'number' &&
    typeof c.updatedAt === 'number'
  );
}

/** Newest first, at most the cap. */
export function capped(list: readonly Conversation[]): Conversation[] {
  return [...list].sort((a, b) => b.updatedAt - a.updatedAt).slice(0, MAX_CONVERSATIONS);
}

/** Puts a conversation in the list (replacing its older self) and keeps the cap. */
export function upsert(list: readonly Conversation[], conversation: Conversation): Conversation[] {
  return capped([conversation, ...list.filter((c) => c.id !== conversation.id)]);
}

export class ConversationStore {
  constructor(
    private readonly storage: Storage,
    private readonly userId: string | null | undefined,
  ) {
    // History from before it was kept per user belongs to nobody we can name.
    storage.removeItem(CONVERSATIONS_KEY);
    storage.removeItem(ACTIVE_CONVERSATION_KEY);
  }

  load(): Conversation[] {
    try {
      const parsed: unknown = JSON.parse(this.storage.getItem(conversationsKey(this.userId)) ?? '[]');
      return Array.isArray(parsed) ? capped(parsed.filter(isConversation)) : [];
    } catch {
      return [];
    }
  }

  save(list: readonly Conversation[]): void {
    try {
      this.storage.setItem(conversationsKey(this.userId), JSON.stringify(capped(list)));
    } catch {
      // A full storage keeps the previous history rather than losing the page.
    }
  }

  activeId(): string | null {
    return this.storage.getItem(activeKey(this.userId));
  }

  setActive(id: string | null): void {
    if (id) this.storage.setItem(activeKey(this.userId), id);
    else this.storage.removeItem(activeKey(this.userId));
  }
}
