// The desktop's keyboard shortcuts: which key does what, decided from the key,
// the modifiers, what holds the focus and whether the screen is locked.
import * as model from '../windows/windowModel';
import type { WindowState } from '../windows/windowModel';

export type ShortcutAction =
  | 'close-window'
  | 'minimize-window'
  | 'close-app'
  | 'open-app'
  | 'toggle-launchpad'
  | 'next-window'
  | 'previous-desktop'
  | 'next-desktop'
  | 'move-window-previous-desktop'
  | 'move-window-next-desktop';

export interface KeyInput {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

/** What holds the focus: typing targets keep most shortcuts for themselves. */
export type FocusKind = 'text' | 'other';

const LETTERS: Record<string, ShortcutAction> = {
  w: 'close-window',
  m: 'minimize-window',
  q: 'close-app',
  n: 'open-app',
};

/**
 * The action of a key press, or null. Letter shortcuts suppress the browser's
 * own action even when there is no window to act on (`preventDefault`).
 */
export function shortcutFor(input: KeyInput, focus: FocusKind, locked: boolean): { action: ShortcutAction; preventDefault: boolean } | null {
  if (locked) return null;
  if (!input.ctrlKey && !input.metaKey) return null;
  const key = input.key;
  const passesTyping = key === 'Tab' || key === ' ' || key === 'Spacebar';
  if (focus === 'text' && !passesTyping) return null;
  const letter = LETTERS[key.length === 1 ? key.toLowerCase() : ''];
  if (letter) return { action: letter, preventDefault: true };
  if (key === ' ' || key === 'Spacebar') return { action: 'toggle-launchpad', preventDefault: true };
  if (key === 'Tab') return { action: 'next-window', preventDefault: true };
  if ((key === 'ArrowLeft' || key === 'ArrowRight') && input.ctrlKey && !input.metaKey) {
    const right = key === 'ArrowRight';
    if (input.shiftKey) return { action: right ? 'move-window-next-desktop' : 'move-window-previous-desktop', preventDefault: true };
    return { action: right ? 'next-desktop' : 'previous-desktop', preventDefault: true };
  }
  return null;
}

const NON_TEXT_INPUTS = new Set(['checkbox', 'radio', 'button', 'submit', 'reset', 'range', 'color', 'file', 'image', 'hidden']);

/** Text inputs, text areas, selects and editable content are typing targets. */
export function focusKindOf(target: EventTarget | null): FocusKind {
  const el = target as (HTMLElement & { type?: string }) | null;
  if (!el || typeof el !== 'object' || !('tagName' in el)) return 'other';
  const tag = String(el.tagName).toUpperCase();
  if (tag === 'TEXTAREA' || tag === 'SELECT') return 'text';
  if (tag === 'INPUT') return NON_TEXT_INPUTS.has(String(el.type ?? 'text').toLowerCase()) ? 'other' : 'text';
  if (el.isContentEditable) return 'text';
  return 'other';
}

/** Windows of the shown desktop that are not minimized, front to back. */
export function cycleOrder(state: WindowState): model.WindowRecord[] {
  return state.windows
    .filter((w) => !w.minimized && w.workspaceId === state.activeWorkspaceId)
    .sort((a, b) => b.zIndex - a.zIndex);
}

/**
 * The window Ctrl+Tab focuses (undefined when fewer than two can take it) and
 * the order to keep walking. The order is the one taken when the cycle began
 * (`held`), because focusing brings a window to the front: walking the
 * changed order would only swap the front two. Windows gone since then are
 * left out; new ones come last.
 */
export function nextInCycle(state: WindowState, held: readonly number[] | null): { id: number; order: number[] } | undefined {
  const live = cycleOrder(state).map((w) => w.id);
  const order = held ? [...held.filter((id) => live.includes(id)), ...live.filter((id) => !held.includes(id))] : live;
  if (order.length < 2) return undefined;
  const i = state.activeWindowId === null ? -1 : order.indexOf(state.activeWindowId);
  return { id: order[(i + 1) % order.length]!, order };
}

export interface ShortcutTarget {
  state(): WindowState;
  closeWindow(id: number): void;
  minimizeWindow(id: number): void;
  openApp(appId: string): void;
  focusWindow(id: number): void;
  switchWorkspace(n: number): void;
  moveWindowToWorkspace(id: number, n: number): void;
  toggleLaunchpad(): void;
  /** The window order of a Ctrl+Tab cycle in progress (null when none is), and keeping it. */
  heldCycle(): readonly number[] | null;
  holdCycle(order: number[]): void;
}

export function runShortcut(action: ShortcutAction, t: ShortcutTarget): void {
  const s = t.state();
  const active = model.visibleActiveWindow(s);
  switch (action) {
    case 'close-window':
      if (active) t.closeWindow(active.id);
      return;
    case 'minimize-window':
      if (active) t.minimizeWindow(active.id);
      return;
    case 'close-app':
      if (active) for (const w of s.windows.filter((x) => x.appId === active.appId)) t.closeWindow(w.id);
      return;
    case 'open-app':
      if (active) t.openApp(active.appId);
      return;
    case 'toggle-launchpad':
      t.toggleLaunchpad();
      return;
    case 'next-window': {
      const next = nextInCycle(s, t.heldCycle());
      if (!next) return;
      t.holdCycle(next.order);
      t.focusWindow(next.id);
      return;
    }
    case 'previous-desktop':
    case 'next-desktop': {
      const n = s.activeWorkspaceId + (action === 'next-desktop' ? 1 : -1);
      if (n >= 1 && n <= s.workspaceCount) t.switchWorkspace(n);
      return;
    }
    case 'move-window-previous-desktop':
    case 'move-window-next-desktop': {
      const n = s.activeWorkspaceId + (action === 'move-window-next-desktop' ? 1 : -1);
      if (!active || n < 1 || n > s.workspaceCount) return;
      t.moveWindowToWorkspace(active.id, n);
      t.switchWorkspace(n);
      t.focusWindow(active.id);
      return;
    }
  }
}
