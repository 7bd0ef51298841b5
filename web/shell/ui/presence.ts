// Presence marks of Chat and Contacts: a colour and a label per status.

export interface PresenceMark {
  color: string;
  label: string;
}

/** The colour and label of a presence status. */
export function presenceMark(status: string | null | undefined): PresenceMark {
  switch (status) {
    case 'online':
      return { color: 'var(--color-success)', label: 'Online' };
    case 'away':
      return { color: 'var(--color-warning)', label: 'Away' };
    case 'dnd':
      return { color: 'var(--color-error)', label: 'Do not disturb' };
    default:
      return { color: 'var(--text-muted)', label: 'Offline' };
  }
}
