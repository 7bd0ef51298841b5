// The built-in apps in registry order: the one place that lists them, and the
// only module that imports every app. The entry hands these records to the
// desktop's registry at start-up, so the desktop itself never imports an app.
// The order matters where a list is taken from the registry, as for file types
// (the first app that lists an extension opens it). Everything else the
// desktop knows about an app comes from its record.
import files from './files/app';
import terminal from './terminal/app';
import calendar from './calendar/app';
import contacts from './contacts/app';
import tasks from './tasks/app';
import mail from './mail/app';
import textEditor from './text-editor/app';
import settings from './settings/app';
import browser from './browser/app';
import collabora from './collabora/app';
import nextcloud from './nextcloud/app';
import onlyoffice from './onlyoffice/app';
import photos from './photos/app';
import passwords from './passwords/app';
import imageViewer from './image-viewer/app';
import pdfViewer from './pdf-viewer/app';
import videoPlayer from './video-player/app';
import musicPlayer from './music-player/app';
import paint from './paint/app';
import screenshots from './screenshots/app';
import appStore from './app-store/app';
import helloWorkspace from './hello-workspace/app';
import ipcLab from './ipc-lab/app';
import adminConsole from './admin-console/app';
import aiChat from './ai-chat/app';
import chat from './chat/app';
import calculator from './calculator/app';
import letters from './letters/app';
import sheets from './sheets/app';
import slides from './slides/app';
import type { AppRecord } from '../shell/apps/appRecord';

const RECORDS = [
  files, terminal, calendar, contacts, tasks, mail, textEditor, settings, browser, collabora, nextcloud,
  onlyoffice, photos, passwords, imageViewer, pdfViewer, videoPlayer, musicPlayer, paint, screenshots,
  appStore, helloWorkspace, ipcLab, adminConsole, aiChat, chat, calculator, letters, sheets, slides,
] as const satisfies readonly AppRecord[];

export const BUILT_IN_RECORDS: readonly AppRecord[] = RECORDS;
