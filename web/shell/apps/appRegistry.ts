// Everything the desktop can open in a window: the built-in apps, each loaded
// only when its window first renders, and the web apps installed at run time.
// The built-in records are handed over by the entry before the desktop loads
// (the desktop's modules never import an app), together with the views that
// host installed web apps.
import { lazy, type ComponentType, type LazyExoticComponent } from 'react';
import { create } from 'zustand';
import type { AppGlyph, AppList, AppRecord, AppViewModule, AppViewProps } from './appRecord';

export type { AppViewProps } from './appRecord';

export type AppView = LazyExoticComponent<ComponentType<AppViewProps>>;

export type EmbedPolicy = 'iframe' | 'external';

export interface AppDefinition {
  id: string;
  title: string;
  defaultWidth: number;
  defaultHeight: number;
  view: AppView;
  fileTypes?: readonly string[];
  /** Built-in apps' picture; installed web apps show their icon image instead. */
  glyph?: AppGlyph;
  isPwa?: boolean;
  iconUrl?: string;
  themeColor?: string;
  embedPolicy?: EmbedPolicy;
  startUrl?: string;
}

function definitionOf(record: AppRecord): AppDefinition {
  const { id, title, defaultWidth, defaultHeight, fileTypes, glyph } = record;
  return {
    id,
    title,
    defaultWidth,
    defaultHeight,
    view: lazy(record.view),
    ...(fileTypes ? { fileTypes } : {}),
    ...(glyph ? { glyph } : {}),
  };
}

/** The views that host an installed web app: a page in a frame, or the diagram editor. */
export interface WebAppViews {
  page: () => Promise<AppViewModule>;
  diagram: () => Promise<AppViewModule>;
}

interface Registration {
  records: readonly AppRecord[];
  views: WebAppViews;
}

// Kept on the page rather than in this module, so that a second copy of the
// module (a hot reload, a test's fresh modules) sees what the entry handed over.
const REGISTRATION = Symbol.for('orlinde.appRegistration');
type PageWithRegistration = typeof globalThis & { [REGISTRATION]?: Registration };

let builtInRecords: readonly AppRecord[] = [];
export let BUILT_IN_APPS: readonly AppDefinition[] = [];
/** Hidden in local shell mode: they need a workspace server. */
export let SERVER_ONLY_APP_IDS: readonly string[] = [];
let builtInIds = new Set<string>();
let webAppViews: { page: AppView; diagram: AppView } | null = null;

function adopt({ records, views }: Registration): void {
  builtInRecords = records;
  BUILT_IN_APPS = records.map(definitionOf);
  SERVER_ONLY_APP_IDS = records.filter((r) => r.serverOnly).map((r) => r.id);
  builtInIds = new Set(records.map((r) => r.id));
  webAppViews = { page: lazy(views.page), diagram: lazy(views.diagram) };
}

/** Called once by the entry, before any module of the desktop loads. */
export function registerApps(records: readonly AppRecord[], views: WebAppViews): void {
  const registration = { records, views };
  (globalThis as PageWithRegistration)[REGISTRATION] = registration;
  adopt(registration);
}

const handedOver = (globalThis as PageWithRegistration)[REGISTRATION];
if (handedOver) adopt(handedOver);

/** The built-in records in registry order; refuses to answer before the entry has handed them over. */
export function appRecords(): readonly AppRecord[] {
  if (!builtInRecords.length) throw new Error('The app records are handed to the registry at start-up, before the desktop loads.');
  return builtInRecords;
}

/** The ids of the apps in one of the desktop's lists, in that list's order. */
export function appsListedIn(list: AppList, records: readonly AppRecord[] = appRecords()): string[] {
  const places: Array<[number, string]> = [];
  for (const record of records) {
    const place = record.places?.[list];
    if (place !== undefined) places.push([place, record.id]);
  }
  return places.sort((a, b) => a[0] - b[0]).map(([, id]) => id);
}

/** Hosts of the diagram editor's public service, opened in its own host. */
const DIAGRAM_EDITOR_HOSTS = new Set(['app.diagrams.net', 'embed.diagrams.net', 'draw.io', 'www.draw.io']);

export function isDiagramEditor(appId: string, startUrl: string): boolean {
  if (appId === 'drawio') return true;
  try {
    const host = new URL(startUrl).hostname.toLowerCase();
    return host.startsWith('diagrams.') || DIAGRAM_EDITOR_HOSTS.has(host);
  } catch {
    return false;
  }
}

export interface WebAppRegistration {
  id: string;
  title: string;
  iconUrl: string;
  themeColor: string;
  embedPolicy?: EmbedPolicy | undefined;
  startUrl: string;
}

interface InstalledAppsState {
  installed: AppDefinition[];
}

/** Installed web apps; observed so that launchers follow installs and removals. */
export const useInstalledApps = create<InstalledAppsState>(() => ({ installed: [] }));

export function getApp(appId: string): AppDefinition | undefined {
  return BUILT_IN_APPS.find((a) => a.id === appId) ?? useInstalledApps.getState().installed.find((a) => a.id === appId);
}

/** Built-in apps in registry order, then the installed web apps. */
export function listApps(): AppDefinition[] {
  return [...BUILT_IN_APPS, ...useInstalledApps.getState().installed];
}

export function registerWebApp(app: WebAppRegistration): void {
  if (getApp(app.id) || !webAppViews) return;
  const definition: AppDefinition = {
    id: app.id,
    title: app.title,
    defaultWidth: 900,
    defaultHeight: 600,
    view: isDiagramEditor(app.id, app.startUrl) ? webAppViews.diagram : webAppViews.page,
    isPwa: true,
    iconUrl: app.iconUrl,
    themeColor: app.themeColor,
    embedPolicy: app.embedPolicy ?? 'iframe',
    startUrl: app.startUrl,
  };
  useInstalledApps.setState((s) => ({ installed: [...s.installed, definition] }));
}

export function unregisterWebApp(appId: string): void {
  if (builtInIds.has(appId)) return;
  useInstalledApps.setState((s) => ({ installed: s.installed.filter((a) => a.id !== appId) }));
}
