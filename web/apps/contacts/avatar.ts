// A contact's avatar: initials on a colour that stays the same for its UID.
import type { Contact } from './types';

export const AVATAR_PALETTE = ['#3b82f6', '#10b981', '#f97316', '#a855f7', '#ec4899', '#14b8a6', '#f59e0b'] as const;

export function avatarColor(uid: string): string {
  let h = 0;
  for (let i = 0; i < uid.length; i++) h = (Math.imul(h, 31) + uid.charCodeAt(i)) >>> 0;
  return AVATAR_PALETTE[h % AVATAR_PALETTE.length]!;
}

function firstLetter(s: string | undefined): string {
  return [...(s ?? '').trim()][0] ?? '';
}

export function initials(contact: Pick<Contact, 'givenName' | 'familyName' | 'formattedName'>): string {
  const fromParts = firstLetter(contact.givenName) + firstLetter(contact.familyName);
  if (fromParts) return fromParts.toUpperCase();
  const words = (contact.formattedName ?? '').trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return '?';
  const letters = words.length === 1 ? firstLetter(words[0]) : firstLetter(words[0]) + firstLetter(words[words.length - 1]);
  return letters.toUpperCase() || '?';
}

/**
 * What an avatar may show of a contact's photo: an inline picture always, a
 * remote one only once the user asked for it (a card's PHOTO URL would tell
 * its server when and from where the list was looked at), nothing else.
 */
export function photoSource(url: string | undefined, remoteAllowed: boolean): { src: string } | { remote: true } | null {
  const value = (url ?? '').trim();
  if (/^data:image\//i.test(value)) return { src: value };
  if (/^https?:/i.test(value)) return remoteAllowed ? { src: value } : { remote: true };
  return null;
}
