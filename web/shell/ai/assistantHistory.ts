// Where the AI Assistant keeps each user's conversations, and their removal at
// sign-out: the desktop does that whether or not the app was ever opened.
import { useSession } from '../session/sessionUser';

export const CONVERSATIONS_KEY = 'ai-chat:conversations';
export const ACTIVE_CONVERSATION_KEY = 'ai-chat:active-conversation';

const scope = (userId: string | null | undefined) => `:${userId || 'anon'}`;
export const conversationsKey = (userId: string | null | undefined) => CONVERSATIONS_KEY + scope(userId);
export const activeKey = (userId: string | null | undefined) => ACTIVE_CONVERSATION_KEY + scope(userId);

export function forgetConversations(storage: Storage, userId: string | null | undefined): void {
  storage.removeItem(conversationsKey(userId));
  storage.removeItem(activeKey(userId));
}

/** The user whose history the Assistant shows (null before anyone signs in). */
export function useAssistantUserId(): string | null {
  return useSession((s) => s.user?.id ?? null);
}

/** Starts removing a user's Assistant history when they sign out; returns the stop. */
export function forgetAssistantHistoryAtSignOut(storage: Storage = localStorage): () => void {
  return useSession.subscribe((state, previous) => {
    if (previous.token && !state.token) forgetConversations(storage, previous.user?.id);
  });
}
