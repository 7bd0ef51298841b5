// The draft kept in local storage: the deck, its file name and where it came
// from, so that a reload loses nothing.
import { readDeck } from './deckFile';
import type { Deck } from './model';

export const UNTITLED = 'Untitled.owslide';

export interface Draft {
  deck: Deck;
  filename: string;
  sourcePath: string | null;
}

export function readDraft(stored: unknown): Draft {
  const v = typeof stored === 'object' && stored !== null && !Array.isArray(stored) ? (stored as Record<string, unknown>) : {};
  const sourcePath = typeof v.sourcePath === 'string' ? v.sourcePath : null;
  const filename = sourcePath !== null && typeof v.filename === 'string' && v.filename !== '' ? v.filename : UNTITLED;
  return { deck: readDeck(v.deck), filename, sourcePath };
}
