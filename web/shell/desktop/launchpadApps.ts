// Which apps the launchpad lists, and in what order.
import { appsListedIn } from '../apps/appRegistry';

/** The built-in apps of the launchpad. */
export const LAUNCHPAD_APPS: readonly string[] = appsListedIn('launchpad');

export interface LaunchpadEntry {
  id: string;
  label: string;
}

/**
 * Sorted by label in the user's locale, without blocked apps; in the narrow
 * layout the dock's apps come first, in dock order.
 */
export function launchpadEntries(
  builtIn: readonly LaunchpadEntry[],
  webApps: readonly LaunchpadEntry[],
  blocked: ReadonlySet<string>,
  dockFirst: readonly string[] | null,
  locale?: string,
): LaunchpadEntry[] {
  const all = [...builtIn, ...webApps].filter((a) => !blocked.has(a.id));
  all.sort((a, b) => a.label.localeCompare(b.label, locale));
  if (!dockFirst) return all;
  const docked = dockFirst.map((id) => all.find((a) => a.id === id)).filter((a): a is LaunchpadEntry => a !== undefined);
  return [...docked, ...all.filter((a) => !dockFirst.includes(a.id))];
}
