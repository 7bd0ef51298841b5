// The built-in apps in registry order: the one place that lists them. The
// order matters where a list is taken from the registry, as for file types
// (the first app that lists an extension opens it). Everything else the
// desktop knows about an app comes from its record.
import files from '../../apps/files/app';
import terminal from '../../apps/terminal/app';
import calendar from '../../apps/calendar/app';
import contacts from '../../apps/contacts/app';
import tasks from '../../apps/tasks/app';
import mail from '../../apps/mail/app';
import textEditor from '../../apps/text-editor/app';
import settings from '../../apps/settings/app';
import browser from '../../apps/browser/app';
import collabora from '../../apps/collabora/app';
import nextcloud from '../../apps/nextcloud/app';
import onlyoffice from '../../apps/onlyoffice/app';
import photos from '../../apps/photos/app';
import passwords from '../../apps/passwords/app';
import imageViewer from '../../apps/image-viewer/app';
import pdfViewer from '../../apps/pdf-viewer/app';
import videoPlayer from '../../apps/video-player/app';
import musicPlayer from '../../apps/music-player/app';
import paint from '../../apps/paint/app';
import screenshots from '../../apps/screenshots/app';
import appStore from '../../apps/app-store/app';
import helloWorkspace from '../../apps/hello-workspace/app';
import ipcLab from '../../apps/ipc-lab/app';
import adminConsole from '../../apps/admin-console/app';
import aiChat from '../../apps/ai-chat/app';
import chat from '../../apps/chat/app';
import calculator from '../../apps/calculator/app';
import letters from '../../apps/letters/app';
import sheets from '../../apps/sheets/app';
import slides from '../../apps/slides/app';
import type { AppList, AppRecord } from './appRecord';

const RECORDS = [
  files, terminal, calendar, contacts, tasks, mail, textEditor, settings, browser, collabora, nextcloud,
  onlyoffice, photos, passwords, imageViewer, pdfViewer, videoPlayer, musicPlayer, paint, screenshots,
  appStore, helloWorkspace, ipcLab, adminConsole, aiChat, chat, calculator, letters, sheets, slides,
] as const satisfies readonly AppRecord[];

/** One record with its own field types, so that its channel names stay known. */
export type BuiltInRecord = (typeof RECORDS)[number];

export const BUILT_IN_RECORDS: readonly AppRecord[] = RECORDS;

/** The ids of the apps in one of the desktop's lists, in that list's order. */
export function appsListedIn(list: AppList, records: readonly AppRecord[] = BUILT_IN_RECORDS): string[] {
  const places: Array<[number, string]> = [];
  for (const record of records) {
    const place = record.places?.[list];
    if (place !== undefined) places.push([place, record.id]);
  }
  return places.sort((a, b) => a[0] - b[0]).map(([, id]) => id);
}
