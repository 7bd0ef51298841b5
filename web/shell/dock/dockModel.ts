// The dock's rules as pure functions: loading the pinned list so that new
// defaults arrive once and removed ones stay away, reordering, the insertion
// point of a drag, and which items show.
import { appsListedIn } from '../apps/appRegistry';

export const DEFAULT_DOCK_APPS: readonly string[] = ['files', 'browser', 'mail', 'letters', 'sheets', 'slides'];

/** The built-in apps that can appear in the dock. */
export const DOCK_ICON_APPS: readonly string[] = appsListedIn('dock');

export function stringList(value: unknown): string[] | null {
  return Array.isArray(value) && value.every((v) => typeof v === 'string') ? value : null;
}

export interface LoadedDock {
  dockApps: string[];
  seen: string[];
  /** Which of the two lists must be written back. */
  storeApps: boolean;
  storeSeen: boolean;
}

/**
 * With a stored list: every pinned app counts as seen, and each default never
 * seen before is appended once. Without one: the defaults, all seen.
 */
export function loadDockApps(stored: unknown, storedSeen: unknown, defaults: readonly string[] = DEFAULT_DOCK_APPS): LoadedDock {
  const list = stringList(stored);
  if (!list || list.length === 0) {
    return { dockApps: [...defaults], seen: [...defaults], storeApps: false, storeSeen: true };
  }
  const seen = new Set(stringList(storedSeen) ?? []);
  for (const id of list) seen.add(id);
  const dockApps = [...list];
  let appended = false;
  for (const id of defaults) {
    if (!seen.has(id)) {
      dockApps.push(id);
      seen.add(id);
      appended = true;
    }
  }
  return { dockApps, seen: [...seen], storeApps: appended, storeSeen: true };
}

export function reorder(list: readonly string[], from: number, to: number): string[] | null {
  const valid = (i: number) => Number.isInteger(i) && i >= 0 && i < list.length;
  if (!valid(from) || !valid(to)) return null;
  const next = [...list];
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved!);
  return next;
}

/**
 * The insertion point among the items (0..count) for a pointer at `pointer`
 * along the dock's axis: before the item whose centre is nearest, or after it
 * when the pointer is past that centre.
 */
export function insertionPoint(centres: readonly number[], pointer: number): number {
  if (centres.length === 0) return 0;
  let nearest = 0;
  for (let i = 1; i < centres.length; i++) {
    if (Math.abs(centres[i]! - pointer) < Math.abs(centres[nearest]! - pointer)) nearest = i;
  }
  return pointer > centres[nearest]! ? nearest + 1 : nearest;
}

/**
 * Where a dragged pinned app goes in `dockApps` when dropped at an insertion
 * point among the shown items, or null when that is its own place. `shown`
 * are the app ids of the shown items in order (pinned ones first).
 */
export function dropTarget(dockApps: readonly string[], shown: readonly string[], dragged: string, point: number): { from: number; to: number } | null {
  const from = dockApps.indexOf(dragged);
  const shownIndex = shown.indexOf(dragged);
  if (from < 0 || shownIndex < 0) return null;
  if (point === shownIndex || point === shownIndex + 1) return null;
  // The pinned app the dragged one goes before (or after the last pinned one).
  const pinnedShown = shown.filter((id) => dockApps.includes(id));
  const before = shown.slice(point).find((id) => dockApps.includes(id));
  let to = before === undefined ? dockApps.indexOf(pinnedShown[pinnedShown.length - 1]!) + 1 : dockApps.indexOf(before);
  if (to > from) to -= 1;
  if (to === from) return null;
  return { from, to: Math.min(to, dockApps.length - 1) };
}

export interface DockAppInfo {
  id: string;
  isPwa: boolean;
}

/**
 * The app ids the dock shows, in order: the pinned apps that may show, then
 * installed web apps that are neither pinned nor removed.
 */
export function dockItems(
  dockApps: readonly string[],
  hiddenApps: readonly string[],
  installedWebApps: readonly string[],
  blocked: ReadonlySet<string>,
): string[] {
  const installed = new Set(installedWebApps);
  const pinned = dockApps.filter((id) => !blocked.has(id) && (DOCK_ICON_APPS.includes(id) || installed.has(id)));
  const extra = installedWebApps.filter((id) => !blocked.has(id) && !hiddenApps.includes(id) && !dockApps.includes(id));
  return [...pinned, ...extra];
}

/**
 * A server's list replaces the local one unless the local list is longer and
 * already holds every app of the server's (local additions are kept then).
 */
export function acceptServerDockApps(local: readonly string[], server: readonly string[]): boolean {
  if (local.length === server.length && local.every((id, i) => id === server[i])) return false;
  if (local.length > server.length && server.every((id) => local.includes(id))) return false;
  return true;
}
