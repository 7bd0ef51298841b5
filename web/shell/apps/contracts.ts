// The names that cross from one app to another: the hand-over channels (a
// stored key and a window event per kind of request) and the in-page drag
// formats. Senders and receivers live in different lazy chunks and never import
// each other, so these names are written once here, typed, and both sides take
// them from this module; the app records name the channels they receive on.

/** A hand-over channel: where a value waits for its receiving app, and the event that announces it. */
export interface HandoverChannel {
  /** The app that receives on the channel. */
  appId: string;
  key: string;
  event: string;
  /** URL and tab keys hold plain text; the others JSON. */
  format: 'json' | 'text';
  /** For text channels: the field of the event detail that carries the text. */
  detailField?: 'url' | 'tab';
}

const STORED = 'orlinde-workspace-';

function json(appId: string, key: string, event: string): HandoverChannel {
  return { appId, key: STORED + key, event: `orlinde:${event}`, format: 'json' };
}

function text(appId: string, key: string, event: string, detailField: 'url' | 'tab'): HandoverChannel {
  return { appId, key: STORED + key, event: `orlinde:${event}`, format: 'text', detailField };
}

/** Every channel by name. */
export const HANDOVER = {
  textEditor: json('text-editor', 'basic-text-editor-pending-open', 'text-editor-open-file'),
  imageViewer: json('image-viewer', 'image-viewer-pending-open', 'image-viewer-open-file'),
  pdfViewer: json('pdf-viewer', 'pdf-viewer-pending-open', 'pdf-viewer-open-file'),
  videoPlayer: json('video-player', 'video-player-pending-open', 'video-player-open-file'),
  musicPlayer: json('music-player', 'music-player-pending-open', 'music-player-open-file'),
  paint: json('paint', 'paint-pending-open', 'paint-open-file'),
  letters: json('letters', 'letters-pending-open', 'letters-open-file'),
  sheets: json('sheets', 'sheets-pending-open', 'sheets-open-file'),
  slides: json('slides', 'slides-pending-open', 'slides-open-file'),
  filesSelection: json('files', 'files-pending-selection', 'files-open-selection'),
  browserUrl: text('browser', 'browser-pending-url', 'browser-open-url', 'url'),
  collaboraUrl: text('collabora', 'collabora-pending-url', 'collabora-open-url', 'url'),
  nextcloudUrl: text('nextcloud', 'nextcloud-pending-url', 'nextcloud-open-url', 'url'),
  onlyofficeUrl: text('onlyoffice', 'onlyoffice-pending-url', 'onlyoffice-open-url', 'url'),
  calendarEvent: json('calendar', 'calendar-pending-open', 'calendar-open-event'),
  calendarIcsImport: json('calendar', 'calendar-pending-ics-import', 'calendar-ics-import'),
  calendarMailPrefill: json('calendar', 'calendar-pending-mail-prefill', 'calendar-mail-prefill'),
  chatCall: json('chat', 'chat-call-pending-open', 'chat-call-open'),
  settingsTab: text('settings', 'settings-pending-tab', 'settings-navigate', 'tab'),
} as const satisfies Readonly<Record<string, HandoverChannel>>;

export type HandoverName = keyof typeof HANDOVER;

/** Closing events of the office and cloud hosts. */
export const HOST_CLOSE_EVENTS = {
  collabora: 'orlinde:collabora-close',
  nextcloud: 'orlinde:nextcloud-close',
  onlyoffice: 'orlinde:onlyoffice-close',
} as const;

// ---- in-page drags ---------------------------------------------------------------

// The data-transfer types that one app writes and another (or the dock) reads.

/** One file of either store, as {source, path, name}: Files and the Music Player write it; Sheets, Slides, Mail and the Music Player read it. */
export const DRIVE_FILE_DRAG_TYPE = 'application/x-ow-drive-file';
/** Files' selection of workspace entries, as {paths, fromFolder}: Files' own folders and Mail's compose read it. */
export const FILE_DRAG_TYPE = 'application/x-orlinde-file-drag';
/** An iCalendar text dropped on the Calendar's dock icon. */
export const ICS_DRAG_TYPE = 'application/x-orlinde-ics';
/** A message dragged from Mail onto the Calendar's dock icon, as a new event's prefill. */
export const MAIL_PREFILL_DRAG_TYPE = 'application/x-orlinde-mail-event-prefill';

export interface DriveFileRef {
  source: 'local' | 'workspace';
  path: string;
  name: string;
}

export function encodeDriveFileDrag(ref: DriveFileRef): string {
  return JSON.stringify({ source: ref.source, path: ref.path, name: ref.name });
}

export function decodeDriveFileDrag(data: string): DriveFileRef | null {
  let value: unknown;
  try {
    value = JSON.parse(data);
  } catch {
    return null;
  }
  if (typeof value !== 'object' || value === null) return null;
  const v = value as Record<string, unknown>;
  if (typeof v.path !== 'string' || typeof v.name !== 'string') return null;
  return { source: v.source === 'local' ? 'local' : 'workspace', path: v.path, name: v.name };
}

export interface FileDragPayload {
  paths: string[];
  fromFolder: string;
}

export function encodeFileDrag(drag: FileDragPayload): string {
  return JSON.stringify({ paths: drag.paths, fromFolder: drag.fromFolder });
}

export function readFileDrag(data: string): FileDragPayload | null {
  try {
    const v = JSON.parse(data) as Record<string, unknown>;
    if (!Array.isArray(v.paths) || !v.paths.every((p) => typeof p === 'string') || typeof v.fromFolder !== 'string') return null;
    return { paths: v.paths as string[], fromFolder: v.fromFolder };
  } catch {
    return null;
  }
}

/** The desktop's incoming-call events: whether a call rings ({ringing}), and a call dealt with ({token}). */
export const CHAT_CALL_RINGING_EVENT = 'orlinde:chat-call-ringing';
export const CHAT_CALL_HANDLED_EVENT = 'orlinde:chat-call-handled';
