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
