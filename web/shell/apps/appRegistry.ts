// Everything the desktop can open in a window: the built-in apps, each loaded
// only when its window first renders, and the web apps installed at run time.
import { lazy, type ComponentType, type LazyExoticComponent } from 'react';
import { create } from 'zustand';

export interface AppViewProps {
  appId: string;
  windowId: number;
}

export type AppView = LazyExoticComponent<ComponentType<AppViewProps>>;

export type EmbedPolicy = 'iframe' | 'external';

export interface AppDefinition {
  id: string;
  title: string;
  icon: string;
  defaultWidth: number;
  defaultHeight: number;
  view: AppView;
  fileTypes?: readonly string[];
  isPwa?: boolean;
  iconUrl?: string;
  themeColor?: string;
  embedPolicy?: EmbedPolicy;
  startUrl?: string;
}

// The order matters: the first app listing an extension is its default app.
export const BUILT_IN_APPS: readonly AppDefinition[] = [
  { id: 'files', title: 'Files', icon: 'Finder', defaultWidth: 700, defaultHeight: 450, view: lazy(() => import('../../apps/files/FileManager')) },
  { id: 'terminal', title: 'Terminal', icon: 'Terminal', defaultWidth: 600, defaultHeight: 400, view: lazy(() => import('../../apps/terminal/Terminal')) },
  { id: 'calendar', title: 'Calendar', icon: 'Calendar', defaultWidth: 980, defaultHeight: 660, view: lazy(() => import('../../apps/calendar/CalendarApp')), fileTypes: ['ics'] },
  { id: 'contacts', title: 'Contacts', icon: 'Contacts', defaultWidth: 900, defaultHeight: 620, view: lazy(() => import('../../apps/contacts/ContactsApp')) },
  { id: 'tasks', title: 'Tasks', icon: 'Tasks', defaultWidth: 760, defaultHeight: 600, view: lazy(() => import('../../apps/tasks/TasksApp')) },
  { id: 'mail', title: 'Mail', icon: 'Mail', defaultWidth: 1080, defaultHeight: 720, view: lazy(() => import('../../apps/mail/MailApp')) },
  { id: 'text-editor', title: 'Text Editor', icon: 'Editor', defaultWidth: 760, defaultHeight: 520, view: lazy(() => import('../../apps/text-editor/BasicTextEditor')), fileTypes: ['txt', 'md', 'markdown', 'log', 'json', 'csv', 'js', 'mjs', 'cjs', 'jsx', 'ts', 'tsx', 'py', 'rs', 'go', 'sql', 'yaml', 'yml', 'toml', 'ini', 'conf', 'env', 'css', 'scss', 'less', 'sh', 'bash', 'zsh'] },
  { id: 'settings', title: 'Settings', icon: 'Settings', defaultWidth: 700, defaultHeight: 500, view: lazy(() => import('../../apps/settings/Settings')) },
  { id: 'browser', title: 'Web Browser', icon: 'Browser', defaultWidth: 800, defaultHeight: 550, view: lazy(() => import('../../apps/browser/Browser')) },
  { id: 'collabora', title: 'Collabora', icon: 'Browser', defaultWidth: 1100, defaultHeight: 760, view: lazy(() => import('../../apps/collabora/CollaboraHost')), fileTypes: ['odt', 'ods', 'odp', 'odg', 'docx', 'xlsx', 'pptx'] },
  { id: 'nextcloud', title: 'Nextcloud', icon: 'Browser', defaultWidth: 1180, defaultHeight: 780, view: lazy(() => import('../../apps/nextcloud/NextcloudHost')) },
  { id: 'onlyoffice', title: 'ONLYOFFICE', icon: 'Browser', defaultWidth: 1100, defaultHeight: 760, view: lazy(() => import('../../apps/onlyoffice/OnlyOfficeHost')) },
  { id: 'photos', title: 'Photos', icon: 'Paint', defaultWidth: 1040, defaultHeight: 720, view: lazy(() => import('../../apps/photos/PhotosApp')) },
  { id: 'passwords', title: 'Passwords', icon: 'Browser', defaultWidth: 880, defaultHeight: 620, view: lazy(() => import('../../apps/passwords/PasswordsApp')) },
  { id: 'image-viewer', title: 'Image Viewer', icon: 'Paint', defaultWidth: 800, defaultHeight: 600, view: lazy(() => import('../../apps/image-viewer/ImageViewer')), fileTypes: ['jpg', 'jpeg', 'png', 'gif', 'webp', 'bmp', 'ico'] },
  { id: 'pdf-viewer', title: 'PDF Editor', icon: 'Pdf', defaultWidth: 900, defaultHeight: 720, view: lazy(() => import('../../apps/pdf-viewer/PdfEditor')), fileTypes: ['pdf'] },
  { id: 'video-player', title: 'Video Player', icon: 'Music', defaultWidth: 854, defaultHeight: 530, view: lazy(() => import('../../apps/video-player/VideoPlayer')), fileTypes: ['mp4', 'webm', 'ogg', 'mov', 'mkv', 'avi'] },
  { id: 'music-player', title: 'Music Player', icon: 'Music', defaultWidth: 900, defaultHeight: 560, view: lazy(() => import('../../apps/music-player/MusicPlayer')), fileTypes: ['mp3', 'wav', 'flac', 'aac', 'm4a', 'opus', 'wma'] },
  { id: 'paint', title: 'Paint', icon: 'Paint', defaultWidth: 980, defaultHeight: 640, view: lazy(() => import('../../apps/paint/PaintApp')), fileTypes: ['svg', 'png', 'jpg', 'jpeg', 'webp', 'gif', 'bmp'] },
  { id: 'screenshots', title: 'Screenshots', icon: 'Screenshots', defaultWidth: 820, defaultHeight: 580, view: lazy(() => import('../../apps/screenshots/ScreenshotsApp')) },
  { id: 'app-store', title: 'App Store', icon: 'AppStore', defaultWidth: 700, defaultHeight: 520, view: lazy(() => import('../../apps/app-store/AppStore')) },
  { id: 'hello-workspace', title: 'Hello Razadozaz', icon: 'HelloWorkspace', defaultWidth: 760, defaultHeight: 560, view: lazy(() => import('../../apps/hello-workspace/HelloWorkspaceApp')) },
  { id: 'ipc-lab', title: 'IPC Lab', icon: 'IpcLab', defaultWidth: 760, defaultHeight: 560, view: lazy(() => import('../../apps/ipc-lab/IpcLabApp')) },
  { id: 'admin-console', title: 'Admin Console', icon: 'AdminConsole', defaultWidth: 980, defaultHeight: 680, view: lazy(() => import('../../apps/admin-console/AdminConsoleApp')) },
  { id: 'ai-chat', title: 'AI Assistant', icon: 'AiChat', defaultWidth: 600, defaultHeight: 700, view: lazy(() => import('../../apps/ai-chat/AiChatApp')) },
  { id: 'chat', title: 'Chat', icon: 'Chat', defaultWidth: 1100, defaultHeight: 760, view: lazy(() => import('../../apps/chat/ChatApp')) },
  { id: 'calculator', title: 'Calculator', icon: 'Calculator', defaultWidth: 280, defaultHeight: 400, view: lazy(() => import('../../apps/calculator/CalculatorApp')) },
  { id: 'letters', title: 'Letters', icon: 'Letters', defaultWidth: 820, defaultHeight: 640, view: lazy(() => import('../../apps/letters/LettersApp')), fileTypes: ['owdoc'] },
  { id: 'sheets', title: 'Sheets', icon: 'Sheets', defaultWidth: 900, defaultHeight: 640, view: lazy(() => import('../../apps/sheets/SheetsApp')), fileTypes: ['owsheet', 'csv', 'json'] },
  { id: 'slides', title: 'Slides', icon: 'Slides', defaultWidth: 1040, defaultHeight: 680, view: lazy(() => import('../../apps/slides/SlidesApp')), fileTypes: ['owslide'] },
];

/** Hidden in local shell mode: they need a workspace server. */
export const SERVER_ONLY_APP_IDS: readonly string[] = ['admin-console', 'hello-workspace', 'ipc-lab'];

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
    icon: 'Pwa',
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
