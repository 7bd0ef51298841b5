// The built-in line icons: 24 × 24, drawn with round caps and joins.
import { ICON_ROWS } from './iconData';

export const ICON_CATEGORIES = ['People', 'Business', 'Communication', 'Technology', 'Arrows', 'Files', 'Media', 'Nature', 'Symbols'] as const;
export type IconCategory = (typeof ICON_CATEGORIES)[number];

export interface IconEntry {
  id: string;
  name: string;
  category: IconCategory;
  keywords: readonly string[];
  path: string;
}

function displayName(id: string): string {
  const spaced = id.replace(/-/g, ' ');
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}

export const ICONS: readonly IconEntry[] = ICON_ROWS.map(([id, name, category, keywords, path]) => ({
  id, name: name ?? displayName(id), category: category as IconCategory, keywords, path,
}));

const BY_ID = new Map(ICONS.map((i) => [i.id, i]));

export function iconById(id: string): IconEntry | undefined {
  return BY_ID.get(id);
}

/** The icons of a category ("All": every one) matching the query against the name, the id or a keyword. */
export function searchIcons(query: string, category: IconCategory | 'All'): IconEntry[] {
  const q = query.trim().toLowerCase();
  return ICONS.filter(
    (i) =>
      (category === 'All' || i.category === category) &&
      (q === '' || i.name.toLowerCase().includes(q) || i.id.includes(q) || i.keywords.some((k) => k.includes(q))),
  );
}
