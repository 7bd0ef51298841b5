// Everything the desktop can open in a window: the built-in apps, each loaded
// only when its window first renders, and the web apps installed at run time.
import { lazy, type ComponentType, type LazyExoticComponent } from 'react';
import { create } from 'zustand';
import type { AppGlyph, AppRecord, AppViewProps } from './appRecord';
import { BUILT_IN_RECORDS } from './builtInApps';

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

export const BUILT_IN_APPS: readonly AppDefinition[] = BUILT_IN_RECORDS.map(definitionOf);

/** Hidden in local shell mode: they need a workspace server. */
export const SERVER_ONLY_APP_IDS: readonly string[] = BUILT_IN_RECORDS.filter((r) => r.serverOnly).map((r) => r.id);

const BUILT_IN_IDS = new Set(BUILT_IN_APPS.map((a) => a.id));

const PwaHost = lazy(() => import('../webapps/PwaHost'));
const DrawioHost = lazy(() => import('../webapps/DrawioHost'));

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
  if (getApp(app.id)) return;
  const definition: AppDefinition = {
    id: app.id,
    title: app.title,
    defaultWidth: 900,
    defaultHeight: 600,
    view: isDiagramEditor(app.id, app.startUrl) ? DrawioHost : PwaHost,
    isPwa: true,
    iconUrl: app.iconUrl,
    themeColor: app.themeColor,
    embedPolicy: app.embedPolicy ?? 'iframe',
    startUrl: app.startUrl,
  };
  useInstalledApps.setState((s) => ({ installed: [...s.installed, definition] }));
}

export function unregisterWebApp(appId: string): void {
  if (BUILT_IN_IDS.has(appId)) return;
  useInstalledApps.setState((s) => ({ installed: s.installed.filter((a) => a.id !== appId) }));
}

/** The first app in registry order that lists the extension. */
export function defaultAppForExtension(extension: string): string | undefined {
  const ext = extension.toLowerCase();
  return BUILT_IN_APPS.find((a) => a.fileTypes?.includes(ext))?.id;
}
