// The desktop's lists are derived from the app records; these are the lists
// as they were written out by hand before, so a record that drifts shows here.
import { describe, expect, it } from 'vitest';
import { DESKTOP_ICON_APPS } from '../shell/desktop/desktopIcons';
import { LAUNCHPAD_APPS } from '../shell/desktop/launchpadApps';
import { DOCK_ICON_APPS } from '../shell/dock/dockModel';
import { STORAGE_KEYS } from '../shell/storage';
import { appsListedIn, BUILT_IN_APPS, SERVER_ONLY_APP_IDS } from '../shell/apps/appRegistry';
import type { AppList, AppRecord } from '../shell/apps/appRecord';
import { BUILT_IN_RECORDS } from '.';
import { HANDOVER } from '../shell/apps/handover';

const LAUNCHPAD = [
  'files', 'terminal', 'calendar', 'contacts', 'tasks', 'mail', 'chat', 'text-editor', 'letters', 'sheets', 'slides',
  'photos', 'passwords', 'music-player', 'paint', 'calculator', 'pdf-viewer', 'screenshots', 'browser', 'settings',
  'app-store', 'hello-workspace', 'ipc-lab', 'admin-console', 'ai-chat',
];
const DOCK = [
  'files', 'terminal', 'text-editor', 'photos', 'passwords', 'music-player', 'paint', 'browser', 'settings',
  'app-store', 'hello-workspace', 'ipc-lab', 'admin-console', 'ai-chat', 'chat', 'calendar', 'contacts', 'tasks',
  'mail', 'screenshots', 'calculator', 'pdf-viewer', 'letters', 'sheets', 'slides',
];
const DESKTOP_ICONS = [
  'files', 'terminal', 'text-editor', 'settings', 'browser', 'music-player', 'paint', 'admin-console', 'ai-chat',
  'app-store', 'calendar', 'contacts', 'tasks', 'mail', 'screenshots', 'letters', 'sheets', 'slides',
];

const json = (appId: string, key: string, event: string) => ({ appId, key, event, format: 'json' });
const text = (appId: string, key: string, event: string, detailField: string) => ({ appId, key, event, format: 'text', detailField });
const W = 'orlinde-workspace-';

const CHANNELS = {
  textEditor: json('text-editor', `${W}basic-text-editor-pending-open`, 'orlinde:text-editor-open-file'),
  imageViewer: json('image-viewer', `${W}image-viewer-pending-open`, 'orlinde:image-viewer-open-file'),
  pdfViewer: json('pdf-viewer', `${W}pdf-viewer-pending-open`, 'orlinde:pdf-viewer-open-file'),
  videoPlayer: json('video-player', `${W}video-player-pending-open`, 'orlinde:video-player-open-file'),
  musicPlayer: json('music-player', `${W}music-player-pending-open`, 'orlinde:music-player-open-file'),
  paint: json('paint', `${W}paint-pending-open`, 'orlinde:paint-open-file'),
  letters: json('letters', `${W}letters-pending-open`, 'orlinde:letters-open-file'),
  sheets: json('sheets', `${W}sheets-pending-open`, 'orlinde:sheets-open-file'),
  slides: json('slides', `${W}slides-pending-open`, 'orlinde:slides-open-file'),
  filesSelection: json('files', `${W}files-pending-selection`, 'orlinde:files-open-selection'),
  browserUrl: text('browser', `${W}browser-pending-url`, 'orlinde:browser-open-url', 'url'),
  collaboraUrl: text('collabora', `${W}collabora-pending-url`, 'orlinde:collabora-open-url', 'url'),
  nextcloudUrl: text('nextcloud', `${W}nextcloud-pending-url`, 'orlinde:nextcloud-open-url', 'url'),
  onlyofficeUrl: text('onlyoffice', `${W}onlyoffice-pending-url`, 'orlinde:onlyoffice-open-url', 'url'),
  calendarEvent: json('calendar', `${W}calendar-pending-open`, 'orlinde:calendar-open-event'),
  calendarIcsImport: json('calendar', `${W}calendar-pending-ics-import`, 'orlinde:calendar-ics-import'),
  calendarMailPrefill: json('calendar', `${W}calendar-pending-mail-prefill`, 'orlinde:calendar-mail-prefill'),
  chatCall: json('chat', `${W}chat-call-pending-open`, 'orlinde:chat-call-open'),
  settingsTab: text('settings', `${W}settings-pending-tab`, 'orlinde:settings-navigate', 'tab'),
};

const NEW_APP: AppRecord = {
  id: 'new-app',
  title: 'New App',
  defaultWidth: 600,
  defaultHeight: 400,
  view: () => Promise.reject(new Error('never loaded')),
  places: { launchpad: 26, dock: 26, desktopIcon: 19 },
};
const withNewApp = [...BUILT_IN_RECORDS, NEW_APP];

describe('lists derived from the app records', () => {
  it.each<[string, readonly unknown[], readonly unknown[]]>([
    ['launchpad list', LAUNCHPAD_APPS, LAUNCHPAD],
    ['dock icon table', DOCK_ICON_APPS, DOCK],
    ['desktop-icon table', DESKTOP_ICON_APPS, DESKTOP_ICONS],
    ['apps drawn with a glyph', BUILT_IN_APPS.filter((a) => a.glyph).map((a) => a.id).sort(), [...LAUNCHPAD].sort()],
    ['server-only apps', [...SERVER_ONLY_APP_IDS].sort(), ['admin-console', 'hello-workspace', 'ipc-lab']],
    ['hand-over channels', Object.entries(HANDOVER).sort(), Object.entries(CHANNELS).sort()],
    ['launchpad with one more record', appsListedIn('launchpad', withNewApp), [...LAUNCHPAD, 'new-app']],
    ['dock table with one more record', appsListedIn('dock', withNewApp), [...DOCK, 'new-app']],
    ['desktop icons with one more record', appsListedIn('desktopIcon', withNewApp), [...DESKTOP_ICONS, 'new-app']],
  ])('%s', (_name, derived, expected) => {
    expect(derived).toEqual(expected);
  });

  it.each<AppList>(['launchpad', 'dock', 'desktopIcon'])('no two apps share a place in the %s list', (list) => {
    const places = BUILT_IN_RECORDS.flatMap((r) => (r.places?.[list] === undefined ? [] : [r.places[list]]));
    expect(new Set(places).size).toBe(places.length);
  });

  it('gives every hand-over channel a key of its own, apart from every other stored key', () => {
    const keys = [...Object.values(HANDOVER).map((c) => c.key), ...Object.values(STORAGE_KEYS)];
    expect(new Set(keys).size).toBe(keys.length);
  });
});

describe('the records and the hand-over contracts', () => {
  it('each record receives on exactly the contract channels that name its app', () => {
    for (const record of BUILT_IN_RECORDS) {
      const declared = [...(record.handover ?? [])].map((c) => c.key).sort();
      const named = Object.values(HANDOVER).filter((c) => c.appId === record.id).map((c) => c.key).sort();
      expect([record.id, declared]).toEqual([record.id, named]);
    }
  });
});
