// What the share dialog shows of a share, and whom a new one goes to.
import type { Share, SharePermission, ShareScope } from '../../shell/server/files';

export const PERMISSION_TEXT: Record<SharePermission, string> = { read: ' · read', 'read-write': ' · read + write', 'create-only': ' · create only' };

export function shareTitle(s: Share): string {
  switch (s.scope) {
    case 'user':
      return `Shared with ${s.shareWithDisplayName ?? s.shareWith ?? ''}`;
    case 'group':
      return `Shared with group ${s.shareWith ?? ''}`;
    case 'public-link':
      return 'Public link';
    case 'email':
      return `Emailed to ${s.shareWith ?? ''}`;
  }
}

/** Recipients are suggested for users and e-mail links, not for groups or public links. */
export function suggestsRecipients(scope: ShareScope): boolean {
  return scope === 'user' || scope === 'email';
}

/**
 * The recipient as the server takes it: none for a public link; a user known
 * by address is shared with by the name before "@".
 */
export function shareWithOf(scope: ShareScope, recipient: string): string | null {
  const who = recipient.trim();
  if (scope === 'public-link') return null;
  if (scope === 'user' && who.includes('@')) return who.slice(0, who.indexOf('@'));
  return who;
}
