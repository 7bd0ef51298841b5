// Chat's rules that need no screen: merging message lists, ordering
// conversations, mention text, previews, meeting addresses and the file limit.
export interface ChatConversation {
  token: string;
  type: number;
  displayName: string;
  lastActivityAt: number;
  lastMessageId?: number;
  lastMessageText?: string;
  lastMessageActorId?: string;
  unreadMessages: number;
  unreadMention: boolean;
  unreadMentionDirect?: boolean;
}

export interface Mention {
  key: string;
  name: string;
  [field: string]: unknown;
}

export interface ChatMessage {
  id: number;
  actorId: string;
  actorDisplayName: string;
  message: string;
  mentions?: Mention[];
  /** Seconds since the epoch, as the chat server counts. */
  timestamp: number;
  systemMessage?: string;
  file?: { name: string; [field: string]: unknown } | null;
  reactions?: Record<string, number>;
  reactionsSelf?: string[];
  replyTo?: number | null;
}

export interface Participant {
  attendeeId: number;
  actorId: string;
  displayName: string;
  participantType: number;
}

export const FIRST_PAGE = 50;
export const LONG_POLL_SECONDS = 30;
export const RETRY_PAUSE_MS = 2000;
export const REFRESH_MS = 4000;

export const QUICK_REACTIONS = ['👍', '❤️', '😂', '🎉', '😮', '😢', '🙏'];

/** The reaction picker's fuller set, by category. */
export const EMOJI_CATEGORIES: ReadonlyArray<{ label: string; emoji: readonly string[] }> = [
  { label: 'Smileys', emoji: ['😀', '😃', '😄', '😁', '😆', '😅', '🤣', '😂', '🙂', '😉', '😊', '😇', '🥰', '😍', '😘', '😋', '😜', '🤔', '🤨', '😐', '😏', '😬', '😌', '😴', '😷', '🤯', '🥳', '😎', '🤓', '😕', '😮', '😲', '😢', '😭', '😱', '😤', '😡', '🤗', '🤫', '🙄'] },
  { label: 'People', emoji: ['👍', '👎', '👌', '✌️', '🤞', '🤝', '👏', '🙌', '👐', '🙏', '💪', '👋', '✋', '👆', '👇', '👉', '👈', '🫡', '🤷', '🤦', '🙋', '🙇', '👀', '🧠'] },
  { label: 'Nature', emoji: ['🐶', '🐱', '🐭', '🦊', '🐻', '🐼', '🐨', '🦁', '🐸', '🐵', '🐔', '🐧', '🐦', '🦄', '🐝', '🦋', '🌸', '🌻', '🌳', '🍀', '🌈', '☀️', '🌙', '⭐', '🔥', '❄️', '⚡', '🌊'] },
  { label: 'Food', emoji: ['🍏', '🍎', '🍌', '🍉', '🍇', '🍓', '🍒', '🍑', '🥑', '🥕', '🌽', '🍞', '🧀', '🍕', '🍔', '🍟', '🌮', '🍣', '🍰', '🎂', '🍪', '🍫', '☕', '🍵', '🍺', '🍷'] },
  { label: 'Activities', emoji: ['⚽', '🏀', '🏈', '⚾', '🎾', '🏐', '🏓', '🎯', '🎳', '🎮', '🎲', '🧩', '🎨', '🎭', '🎤', '🎧', '🎸', '🎹', '🏆', '🥇', '🎉', '🎊', '🎁', '🎈'] },
  { label: 'Travel', emoji: ['🚗', '🚕', '🚌', '🚲', '🛴', '🚂', '✈️', '🚀', '🛸', '🚢', '⛵', '🏠', '🏢', '🏖️', '🏔️', '🗺️', '🧭', '⛺', '🌍', '🗽'] },
  { label: 'Objects', emoji: ['💡', '📱', '💻', '⌨️', '🖥️', '🖨️', '📷', '🎥', '📞', '⏰', '📅', '📎', '📌', '✏️', '📝', '📚', '📦', '🔒', '🔑', '🔧', '🛠️', '💰', '📈', '📉'] },
  { label: 'Symbols', emoji: ['❤️', '🧡', '💛', '💚', '💙', '💜', '🖤', '💔', '💯', '✅', '☑️', '✔️', '❌', '❗', '❓', '⚠️', '🚫', '➕', '➖', '🔁', '🆗', '🆕', '🔔', '💤'] },
];

const PICTURE = /\.(png|jpe?g|gif|webp|bmp|svg|heic|tiff?)$/i;

/**
 * What a shared file offers: its preview (pictures only, by type or else by
 * name) and the path it is saved from. Fields the server left out or sent
 * in another type are read as absent.
 */
export function fileFacts(file: NonNullable<ChatMessage['file']>): { name: string; previewId: string | null; path: string | null } {
  const id = typeof file.id === 'number' || (typeof file.id === 'string' && file.id) ? String(file.id) : null;
  const type = typeof file.mimetype === 'string' ? file.mimetype : '';
  const picture = type ? type.startsWith('image/') : PICTURE.test(file.name);
  return { name: file.name, previewId: picture ? id : null, path: typeof file.path === 'string' && file.path ? file.path : null };
}

export const CALL_TEXTS = {
  video: '📞 Started a video call',
  audio: '📞 Started an audio call',
  ended: '📞 Call ended',
  declined: '📞 Call declined',
} as const;
export const ADDED_PREFIX = '➕ Added ';
export const REMOVED_PREFIX = '➖ Removed ';

/** Lists merged by id, sorted by id; a message seen again replaces its older copy. */
export function mergeMessages(current: readonly ChatMessage[], incoming: readonly ChatMessage[]): ChatMessage[] {
  const byId = new Map<number, ChatMessage>();
  for (const m of current) byId.set(m.id, m);
  for (const m of incoming) byId.set(m.id, m);
  return [...byId.values()].sort((a, b) => a.id - b.id);
}

export function highestId(messages: readonly ChatMessage[]): number {
  return messages.reduce((max, m) => Math.max(max, m.id), 0);
}

/** Newest activity first, then by name. */
export function sortConversations(list: readonly ChatConversation[]): ChatConversation[] {
  return [...list].sort((a, b) => (b.lastActivityAt ?? 0) - (a.lastActivityAt ?? 0) || (a.displayName ?? '').localeCompare(b.displayName ?? ''));
}

/** "@name", quoted when the name has more than letters, digits, ".", "_" and "-". */
export function mentionText(name: string): string {
  return /^[\p{L}\p{N}._-]+$/u.test(name) ? `@${name}` : `@"${name}"`;
}

/** The text with each placeholder ("{key}") replaced by "@" + the name. */
export function resolveMentions(message: string, mentions: readonly Mention[] | undefined): string {
  let text = message;
  for (const m of mentions ?? []) text = text.split(`{${m.key}}`).join(`@${m.name}`);
  // A preview comes without the mention list: the placeholder's own id stands in.
  return text.replace(/\{mention-([^{}\s]+)\}/g, '@$1');
}

/** A one-line preview: files by name, otherwise the text without markup. */
export function previewOf(message: Pick<ChatMessage, 'message' | 'mentions' | 'file'>): string {
  if (message.file?.name) return `📎 ${message.file.name}`;
  return resolveMentions(message.message, message.mentions)
    .replace(/```/g, '')
    .replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')
    .replace(/(\*\*|__|~~|`)/g, '')
    .replace(/(^|\s)[*_]([^*_\s][^*_]*?)[*_](?=\s|$)/g, '$1$2')
    .replace(/^\s{0,3}(#{1,3}|>|[-*+]|\d+\.)\s+/gm, '')
    .replace(/\s+/g, ' ')
    .trim();
}

export function isReactionMessage(m: ChatMessage): boolean {
  return typeof m.systemMessage === 'string' && m.systemMessage.startsWith('reaction');
}

export function isCallStart(text: string | undefined): boolean {
  return !!text && (text.startsWith(CALL_TEXTS.video) || text.startsWith(CALL_TEXTS.audio));
}

export function isCallMessage(text: string | undefined): boolean {
  return !!text && Object.values(CALL_TEXTS).some((t) => text.startsWith(t));
}

/** "You added Bo" / "Ada removed Bo": membership notes as the conversation shows them. */
export function membershipText(m: ChatMessage, selfId: string | null): string | null {
  const who = m.actorId === selfId ? 'You' : m.actorDisplayName || 'Someone';
  if (m.message.startsWith(ADDED_PREFIX)) return `${who} added ${m.message.slice(ADDED_PREFIX.length)}`;
  if (m.message.startsWith(REMOVED_PREFIX)) return `${who} removed ${m.message.slice(REMOVED_PREFIX.length)}`;
  return null;
}

/** Whether "Join" is offered on a message: another person's call start while the last call note is a start. */
export function canJoin(m: ChatMessage, messages: readonly ChatMessage[], selfId: string | null): boolean {
  if (m.actorId === selfId || !isCallStart(m.message)) return false;
  const lastCall = [...messages].reverse().find((x) => isCallMessage(x.message));
  return lastCall?.id === m.id;
}

export function meetingRoom(token: string): string {
  return `owchat-${token.replace(/[^A-Za-z0-9-]/g, '')}`.replace(/^owchat-$/, 'meeting');
}

/** The meeting frame: the service, the room, the token, and the settings that skip its lobby. */
export function meetingFrameUrl(jitsiUrl: string, room: string, jwt: string, audioOnly: boolean): string {
  const settings = ['config.prejoinConfig.enabled=false', 'config.prejoinPageEnabled=false', 'config.disableDeepLinking=true'];
  if (audioOnly) settings.push('config.startWithVideoMuted=true', 'config.startAudioOnly=true');
  return `${jitsiUrl.replace(/\/+$/, '')}/${encodeURIComponent(room)}?jwt=${encodeURIComponent(jwt)}#${settings.join('&')}`;
}

/** A meeting room name made from free text (Calendar's meetings). */
export function roomFromText(text: string): string {
  const room = text
    .trim()
    .replace(/[^A-Za-z0-9-]+/g, '-')
    .replace(/^-+|-+$/g, '')
    .slice(0, 64)
    .replace(/-+$/, '');
  return room || 'meeting';
}

export function groupNameFor(others: readonly string[], added: string): string {
  return [...others, added].join(', ');
}

export function presenceLabel(status: string | undefined): string {
  return status === 'online' ? 'Online' : status === 'away' ? 'Away' : status === 'dnd' ? 'Do not disturb' : 'Offline';
}

export function mayRemoveMembers(participantType: number | undefined): boolean {
  return participantType === 1 || participantType === 2 || participantType === 6;
}
