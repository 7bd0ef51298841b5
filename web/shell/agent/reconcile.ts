// Which apps the administrators' assignments add, remove or block on this
// device, and the list of apps the device reports back.
export type AssignmentState = 'blocked' | 'approved' | 'required';

export interface Assignment {
  appId: string;
  state: AssignmentState;
}

/** Built-in apps a device reports and an administrator may block, in report order. */
export const SYSTEM_APPS: readonly { appId: string; title: string }[] = [
  { appId: 'files', title: 'Files' },
  { appId: 'terminal', title: 'Terminal' },
  { appId: 'calendar', title: 'Calendar' },
  { appId: 'contacts', title: 'Contacts' },
  { appId: 'tasks', title: 'Tasks' },
  { appId: 'mail', title: 'Mail' },
  { appId: 'text-editor', title: 'Text Editor' },
  { appId: 'music-player', title: 'Music Player' },
  { appId: 'paint', title: 'Paint' },
  { appId: 'screenshots', title: 'Screenshots' },
  { appId: 'settings', title: 'Settings' },
  { appId: 'browser', title: 'Web Browser' },
  { appId: 'app-store', title: 'App Store' },
  { appId: 'hello-workspace', title: 'Hello Razadozaz' },
  { appId: 'ipc-lab', title: 'IPC Lab' },
  { appId: 'admin-console', title: 'Admin Console' },
  { appId: 'ai-chat', title: 'AI Assistant' },
  { appId: 'chat', title: 'Chat' },
];

const SYSTEM_IDS = new Set(SYSTEM_APPS.map((a) => a.appId));

// The narrowest scope decides; scopes the desktop does not know come last.
const SCOPE_ORDER = ['device', 'user', 'department', 'site', 'organization', 'global'];
const scopeRank = (scope: string) => {
  const at = SCOPE_ORDER.indexOf(scope);
  return at < 0 ? SCOPE_ORDER.length : at;
};

/** The assignment of `appId` that decides what a device does with it, or null without one. */
export function narrowestAssignment<A extends { appId: string; scopeType: string }>(assignments: readonly A[], appId: string): A | null {
  let best: A | null = null;
  for (const a of assignments) if (a.appId === appId && (!best || scopeRank(a.scopeType) < scopeRank(best.scopeType))) best = a;
  return best;
}

export function isSystemApp(appId: string): boolean {
  return SYSTEM_IDS.has(appId);
}

/** The assignments of a device record; unknown states and malformed entries are left out. */
export function assignmentsOf(device: unknown): Assignment[] {
  const list = typeof device === 'object' && device !== null ? (device as Record<string, unknown>).appAssignments : null;
  if (!Array.isArray(list)) return [];
  const out: Assignment[] = [];
  for (const item of list) {
    if (typeof item !== 'object' || item === null) continue;
    const r = item as Record<string, unknown>;
    if (typeof r.appId !== 'string' || !r.appId) continue;
    if (r.state !== 'blocked' && r.state !== 'approved' && r.state !== 'required') continue;
    out.push({ appId: r.appId, state: r.state });
  }
  return out;
}

export function blockedBuiltIns(assignments: readonly Assignment[]): string[] {
  return [...new Set(assignments.filter((a) => a.state === 'blocked' && isSystemApp(a.appId)).map((a) => a.appId))].sort();
}

export interface RegistryApp {
  id: string;
  [field: string]: unknown;
}

export interface AppPlan<App extends RegistryApp> {
  install: App[];
  remove: string[];
}

/** Installs what is assigned and available but missing; removes what is blocked but installed. */
export function planManagedApps<App extends RegistryApp>(
  assignments: readonly Assignment[],
  registry: readonly App[],
  installedIds: readonly string[],
): AppPlan<App> {
  const installed = new Set(installedIds);
  const byId = new Map(registry.map((app) => [app.id, app]));
  const install: App[] = [];
  const remove: string[] = [];
  for (const a of assignments) {
    if (isSystemApp(a.appId)) continue;
    if (a.state === 'blocked') {
      if (installed.has(a.appId) && !remove.includes(a.appId)) remove.push(a.appId);
      continue;
    }
    const record = byId.get(a.appId);
    if (record && !installed.has(a.appId) && !install.some((r) => r.id === a.appId)) install.push(structuredClone(record));
  }
  return { install, remove };
}

export interface AppReportEntry {
  appId: string;
  title: string;
  source: 'system' | 'pwa';
}

export function appReport(blocked: readonly string[], installed: readonly { id: string; title: string }[]): AppReportEntry[] {
  const entries: AppReportEntry[] = [
    ...SYSTEM_APPS.filter((a) => !blocked.includes(a.appId)).map((a) => ({ ...a, source: 'system' as const })),
    ...installed.map((a) => ({ appId: a.id, title: a.title, source: 'pwa' as const })),
  ];
  return entries.sort((a, b) => (a.appId < b.appId ? -1 : a.appId > b.appId ? 1 : 0));
}
