// The window store's state and its operations as pure functions: each takes
// the state (and what it needs of the page) and returns the next state, so the
// rules can be checked without a page.
import { snapRect, TOP_BAR_HEIGHT, workArea, type Insets, type Rect, type SnapSide, type Viewport } from '../workArea/workArea';

export const MAX_WORKSPACES = 6;
export const FIRST_Z_INDEX = 10;
export const MIN_WINDOW_WIDTH = 300;
export const MIN_WINDOW_HEIGHT = 200;
/** How much of a window must stay on screen to be grabbed again. */
export const MIN_VISIBLE = 50;

export interface WindowRecord {
  id: number;
  appId: string;
  title: string;
  x: number;
  y: number;
  width: number;
  height: number;
  zIndex: number;
  minimized: boolean;
  maximized: boolean;
  workspaceId: number;
  snapped: SnapSide | null;
  preSnapGeometry: Rect | null;
}

export interface WindowState {
  windows: WindowRecord[];
  activeWindowId: number | null;
  blockedAppIds: string[];
  deploymentHiddenAppIds: string[];
  nextZIndex: number;
  nextId: number;
  cascadeOffset: number;
  activeWorkspaceId: number;
  workspaceCount: number;
}

export interface SavedDesktop {
  windows: WindowRecord[];
  activeWindowId: number | null;
}

/** What the operations need to know about the page and the app registry. */
export interface WindowEnv {
  viewport: Viewport;
  insets: Insets;
  /** Title and default size of a registered app, or undefined. */
  appInfo(appId: string): { title: string; defaultWidth: number; defaultHeight: number } | undefined;
  /** Apps hidden whatever the lists say (local shell mode). */
  modeBlockedAppIds: readonly string[];
}

export function initialWindowState(): WindowState {
  return {
    windows: [],
    activeWindowId: null,
    blockedAppIds: [],
    deploymentHiddenAppIds: [],
    nextZIndex: FIRST_Z_INDEX,
    nextId: 1,
    cascadeOffset: 0,
    activeWorkspaceId: 1,
    workspaceCount: 1,
  };
}

export function effectiveBlockedAppIds(state: WindowState, env: Pick<WindowEnv, 'modeBlockedAppIds'>): string[] {
  return sortedUnique([...state.blockedAppIds, ...state.deploymentHiddenAppIds, ...env.modeBlockedAppIds]);
}

export function isAppBlocked(state: WindowState, env: Pick<WindowEnv, 'modeBlockedAppIds'>, appId: string): boolean {
  return (
    state.blockedAppIds.includes(appId) ||
    state.deploymentHiddenAppIds.includes(appId) ||
    env.modeBlockedAppIds.includes(appId)
  );
}

function sortedUnique(ids: readonly string[]): string[] {
  return [...new Set(ids)].sort();
}

function withWindow(state: WindowState, id: number, change: (w: WindowRecord) => WindowRecord): WindowState {
  let found = false;
  const windows = state.windows.map((w) => {
    if (w.id !== id) return w;
    found = true;
    return change(w);
  });
  return found ? { ...state, windows } : state;
}

function topmost(windows: readonly WindowRecord[]): WindowRecord | undefined {
  let best: WindowRecord | undefined;
  for (const w of windows) if (!best || w.zIndex > best.zIndex) best = w;
  return best;
}

/** The front window the user can see on the shown desktop, if any. */
export function topVisibleWindow(state: WindowState, except?: number): WindowRecord | undefined {
  return topmost(
    state.windows.filter((w) => w.id !== except && !w.minimized && (w.workspaceId ?? 1) === state.activeWorkspaceId),
  );
}

/** The active window if the user can see it: the one shortcuts may act on. */
export function visibleActiveWindow(state: WindowState): WindowRecord | undefined {
  const w = state.windows.find((x) => x.id === state.activeWindowId);
  return w && !w.minimized && w.workspaceId === state.activeWorkspaceId ? w : undefined;
}

/** Pulls a window that is (almost) off screen back so that it can be grabbed. */
function reachable(w: WindowRecord, viewport: Viewport): WindowRecord {
  const offScreen =
    w.x + w.width < MIN_VISIBLE || w.x > viewport.width - MIN_VISIBLE || w.y > viewport.height - MIN_VISIBLE || w.y < 0;
  if (!offScreen) return w;
  return {
    ...w,
    x: Math.max(0, Math.min(w.x, viewport.width - MIN_VISIBLE)),
    y: Math.max(TOP_BAR_HEIGHT, Math.min(w.y, viewport.height - MIN_VISIBLE)),
  };
}

/**
 * A new window wholly inside the work area, so that its title bar and resize
 * handle can be reached: moved just enough, and shrunk to the area when it is
 * larger. A window that fits keeps its place.
 */
export function fitInto(rect: Rect, area: Rect): Rect {
  const width = Math.max(1, Math.min(rect.width, area.width));
  const height = Math.max(1, Math.min(rect.height, area.height));
  return {
    x: clamp(rect.x, area.x, area.x + area.width - width),
    y: clamp(rect.y, area.y, area.y + area.height - height),
    width,
    height,
  };
}

/** Opens the app's window or brings its existing one forward. */
export function openApp(state: WindowState, env: WindowEnv, appId: string): WindowState {
  const info = env.appInfo(appId);
  if (!info || isAppBlocked(state, env, appId)) return state;

  const shown = state.windows.find((w) => w.appId === appId && !w.minimized);
  if (shown) {
    const focused = focusWindow(state, shown.id);
    return withWindow(focused, shown.id, (w) => reachable(w, env.viewport));
  }

  const hidden = state.windows.find((w) => w.appId === appId && w.minimized);
  if (hidden) {
    return {
      ...withWindow(state, hidden.id, (w) => ({ ...w, minimized: false, zIndex: state.nextZIndex })),
      activeWindowId: hidden.id,
      nextZIndex: state.nextZIndex + 1,
    };
  }

  const step = (state.cascadeOffset % 6) * 30;
  const placed = fitInto({ x: 80 + step, y: 60 + step, width: info.defaultWidth, height: info.defaultHeight }, workArea(env.viewport, env.insets));
  const record: WindowRecord = {
    id: state.nextId,
    appId,
    title: info.title,
    ...placed,
    zIndex: state.nextZIndex,
    minimized: false,
    maximized: false,
    workspaceId: state.activeWorkspaceId,
    snapped: null,
    preSnapGeometry: null,
  };
  return {
    ...state,
    windows: [...state.windows, record],
    activeWindowId: record.id,
    nextZIndex: state.nextZIndex + 1,
    nextId: state.nextId + 1,
    cascadeOffset: state.cascadeOffset + 1,
  };
}

export function focusWindow(state: WindowState, id: number): WindowState {
  if (!state.windows.some((w) => w.id === id)) return state;
  return {
    ...withWindow(state, id, (w) => ({ ...w, zIndex: state.nextZIndex })),
    activeWindowId: id,
    nextZIndex: state.nextZIndex + 1,
  };
}

export function closeWindow(state: WindowState, id: number): WindowState {
  if (!state.windows.some((w) => w.id === id)) return state;
  const windows = state.windows.filter((w) => w.id !== id);
  const next = { ...state, windows };
  // Only a window the user can see may take the focus: shortcuts must never
  // act on a window that is minimized or on another desktop.
  const activeWindowId =
    state.activeWindowId === id ? (topVisibleWindow(next)?.id ?? null) : state.activeWindowId;
  return { ...next, activeWindowId };
}

export function minimizeWindow(state: WindowState, id: number): WindowState {
  if (!state.windows.some((w) => w.id === id)) return state;
  const next = withWindow(state, id, (w) => ({ ...w, minimized: true }));
  return { ...next, activeWindowId: topVisibleWindow(next, id)?.id ?? null };
}

export function maximizeWindow(state: WindowState, id: number): WindowState {
  return withWindow(state, id, (w) => ({ ...w, maximized: !w.maximized, snapped: null, preSnapGeometry: null }));
}

export function snapWindow(
  state: WindowState,
  env: Pick<WindowEnv, 'viewport' | 'insets'>,
  id: number,
  side: SnapSide | null | undefined,
): WindowState {
  if (side !== 'left' && side !== 'right') return state;
  const rect = snapRect(side, env.viewport, env.insets);
  return withWindow(state, id, (w) => ({
    ...w,
    ...rect,
    preSnapGeometry: w.preSnapGeometry ?? { x: w.x, y: w.y, width: w.width, height: w.height },
    snapped: side,
    maximized: false,
  }));
}

export function unsnap(state: WindowState, id: number): WindowState {
  return withWindow(state, id, (w) => {
    if (!w.snapped) return w;
    return { ...w, ...(w.preSnapGeometry ?? {}), snapped: null, preSnapGeometry: null };
  });
}

export function updatePosition(state: WindowState, id: number, x: number, y: number): WindowState {
  return withWindow(state, id, (w) => ({ ...w, x, y }));
}

export function updateSize(state: WindowState, id: number, width: number, height: number): WindowState {
  return withWindow(state, id, (w) => ({ ...w, width, height }));
}

export function updateTitle(state: WindowState, id: number, title: string): WindowState {
  return withWindow(state, id, (w) => ({ ...w, title }));
}

export function switchWorkspace(state: WindowState, n: number): WindowState {
  if (!Number.isInteger(n) || n < 1 || n > state.workspaceCount) return state;
  const next = { ...state, activeWorkspaceId: n };
  return { ...next, activeWindowId: topVisibleWindow(next)?.id ?? null };
}

export function addWorkspace(state: WindowState): WindowState {
  if (state.workspaceCount >= MAX_WORKSPACES) return state;
  return { ...state, workspaceCount: state.workspaceCount + 1 };
}

export function removeWorkspace(state: WindowState, n: number): WindowState {
  if (state.workspaceCount <= 1 || !Number.isInteger(n) || n < 1 || n > state.workspaceCount) return state;
  const target = n === 1 ? 1 : n - 1;
  const windows = state.windows.map((w) => {
    if (w.workspaceId === n) return { ...w, workspaceId: target };
    if (w.workspaceId > n) return { ...w, workspaceId: w.workspaceId - 1 };
    return w;
  });
  const workspaceCount = state.workspaceCount - 1;
  const activeWorkspaceId = Math.min(state.activeWorkspaceId, workspaceCount);
  const next = { ...state, windows, workspaceCount, activeWorkspaceId };
  return { ...next, activeWindowId: topVisibleWindow(next)?.id ?? null };
}

export function moveWindowToWorkspace(state: WindowState, id: number, n: number): WindowState {
  return withWindow(state, id, (w) => ({ ...w, workspaceId: n }));
}

function dropBlocked(state: WindowState): WindowState {
  const blocked = new Set([...state.blockedAppIds, ...state.deploymentHiddenAppIds]);
  const windows = state.windows.filter((w) => !blocked.has(w.appId));
  const activeWindowId = windows.some((w) => w.id === state.activeWindowId) ? state.activeWindowId : null;
  return { ...state, windows, activeWindowId };
}

export function setBlockedApps(state: WindowState, ids: readonly string[]): WindowState {
  return dropBlocked({ ...state, blockedAppIds: sortedUnique(ids) });
}

export function setDeploymentHiddenAppIds(state: WindowState, ids: readonly string[]): WindowState {
  return dropBlocked({ ...state, deploymentHiddenAppIds: sortedUnique(ids) });
}

// ---- restoring a saved desktop ------------------------------------------------

function isFiniteNumber(v: unknown): v is number {
  return typeof v === 'number' && Number.isFinite(v);
}

function clamp(v: number, lo: number, hi: number): number {
  return Math.min(Math.max(v, lo), Math.max(lo, hi));
}

/** Keeps a saved rectangle wholly on this screen (it may come from a bigger one). */
export function clampToScreen(rect: Rect, viewport: Viewport): Rect {
  const maxHeight = Math.max(1, viewport.height - TOP_BAR_HEIGHT);
  const width = clamp(rect.width, Math.min(MIN_WINDOW_WIDTH, viewport.width), viewport.width);
  const height = clamp(rect.height, Math.min(MIN_WINDOW_HEIGHT, maxHeight), maxHeight);
  return {
    x: clamp(rect.x, 0, viewport.width - width),
    y: clamp(rect.y, TOP_BAR_HEIGHT, viewport.height - height),
    width,
    height,
  };
}

function parseRect(v: unknown): Rect | null | undefined {
  if (typeof v !== 'object' || v === null) return undefined;
  const r = v as Record<string, unknown>;
  if (!isFiniteNumber(r.x) || !isFiniteNumber(r.y) || !isFiniteNumber(r.width) || !isFiniteNumber(r.height)) {
    return undefined;
  }
  return { x: r.x, y: r.y, width: r.width, height: r.height };
}

/** A saved record checked field by field; undefined when it cannot be trusted. */
export function parseSavedWindow(raw: unknown, viewport: Viewport): WindowRecord | undefined {
  if (typeof raw !== 'object' || raw === null || Array.isArray(raw)) return undefined;
  const r = raw as Record<string, unknown>;
  if (!Number.isSafeInteger(r.id) || (r.id as number) < 1) return undefined;
  if (typeof r.appId !== 'string' || typeof r.title !== 'string') return undefined;
  if (!isFiniteNumber(r.x) || !isFiniteNumber(r.y) || !isFiniteNumber(r.width) || !isFiniteNumber(r.height)) {
    return undefined;
  }
  if (!Number.isSafeInteger(r.zIndex)) return undefined;
  if (typeof r.minimized !== 'boolean' || typeof r.maximized !== 'boolean') return undefined;

  let workspaceId = 1;
  if (r.workspaceId !== undefined && r.workspaceId !== null) {
    if (!Number.isInteger(r.workspaceId) || (r.workspaceId as number) < 1 || (r.workspaceId as number) > MAX_WORKSPACES) {
      return undefined;
    }
    workspaceId = r.workspaceId as number;
  }
  let snapped: SnapSide | null = null;
  if (r.snapped !== undefined && r.snapped !== null) {
    if (r.snapped !== 'left' && r.snapped !== 'right') return undefined;
    snapped = r.snapped;
  }
  let preSnapGeometry: Rect | null = null;
  if (r.preSnapGeometry !== undefined && r.preSnapGeometry !== null) {
    const rect = parseRect(r.preSnapGeometry);
    if (!rect) return undefined;
    preSnapGeometry = clampToScreen(rect, viewport);
  }
  const geometry = clampToScreen({ x: r.x, y: r.y, width: r.width, height: r.height }, viewport);
  return {
    id: r.id as number,
    appId: r.appId,
    title: r.title,
    ...geometry,
    zIndex: r.zIndex as number,
    minimized: r.minimized,
    maximized: r.maximized,
    workspaceId,
    snapped,
    preSnapGeometry,
  };
}

/** Restores a saved desktop, dropping every record that is invalid or not allowed. */
export function replaceDesktopState(state: WindowState, env: WindowEnv, saved: unknown): WindowState {
  const s = (typeof saved === 'object' && saved !== null ? saved : {}) as Record<string, unknown>;
  const rawWindows = Array.isArray(s.windows) ? s.windows : [];
  const seen = new Set<number>();
  const windows: WindowRecord[] = [];
  for (const raw of rawWindows) {
    const w = parseSavedWindow(raw, env.viewport);
    if (!w || seen.has(w.id)) continue;
    if (!env.appInfo(w.appId) || isAppBlocked(state, env, w.appId)) continue;
    seen.add(w.id);
    windows.push(w);
  }
  const highestId = windows.reduce((m, w) => Math.max(m, w.id), 0);
  const highestZ = windows.reduce((m, w) => Math.max(m, w.zIndex), FIRST_Z_INDEX - 1);
  const highestWorkspace = windows.reduce((m, w) => Math.max(m, w.workspaceId), 1);
  const activeWindowId =
    typeof s.activeWindowId === 'number' && seen.has(s.activeWindowId) ? s.activeWindowId : null;
  return {
    ...state,
    windows,
    activeWindowId,
    nextId: highestId + 1,
    nextZIndex: highestZ + 1,
    cascadeOffset: windows.length,
    workspaceCount: Math.min(MAX_WORKSPACES, Math.max(state.workspaceCount, highestWorkspace)),
  };
}

export function resetDesktopState(): WindowState {
  return initialWindowState();
}

export function savedForm(state: WindowState): SavedDesktop {
  return { windows: state.windows, activeWindowId: state.activeWindowId };
}

// ---- gestures -----------------------------------------------------------------

/** Where a dragged window may be dropped: 50 pixels stay reachable, the top bar stays free. */
export function clampDropPosition(x: number, y: number, width: number, viewport: Viewport): { x: number; y: number } {
  return {
    x: clamp(x, MIN_VISIBLE - width, viewport.width - MIN_VISIBLE),
    y: clamp(y, TOP_BAR_HEIGHT, viewport.height - MIN_VISIBLE),
  };
}

export const SNAP_EDGE = 8;

export function snapZoneAt(pointerX: number, viewport: Viewport): SnapSide | null {
  if (pointerX <= SNAP_EDGE) return 'left';
  if (pointerX >= viewport.width - SNAP_EDGE) return 'right';
  return null;
}
