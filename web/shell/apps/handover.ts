// Handing a file, URL or request to an app: the value waits in local storage
// (for an app that is still starting) and is announced as a window event (for
// one that already runs). Whoever acts on the value removes the key, so a value
// is acted on once and never replayed by a later start of the app.
import { useEffect, useRef } from 'react';
import { readString, removeKey, STORAGE_KEYS, writeString } from '../storage';

export interface HandoverChannel {
  appId: string;
  key: string;
  event: string;
  /** URL and tab keys hold plain text; the others JSON. */
  format: 'json' | 'text';
  /** For text channels: the field of the event detail that carries the text. */
  detailField?: 'url' | 'tab';
}

function json(appId: string, key: string, event: string): HandoverChannel {
  return { appId, key, event, format: 'json' };
}

function text(appId: string, key: string, event: string, detailField: 'url' | 'tab'): HandoverChannel {
  return { appId, key, event, format: 'text', detailField };
}

export const HANDOVER = {
  textEditor: json('text-editor', STORAGE_KEYS.textEditorPendingOpen, 'orlinde:text-editor-open-file'),
  imageViewer: json('image-viewer', STORAGE_KEYS.imageViewerPendingOpen, 'orlinde:image-viewer-open-file'),
  pdfViewer: json('pdf-viewer', STORAGE_KEYS.pdfViewerPendingOpen, 'orlinde:pdf-viewer-open-file'),
  videoPlayer: json('video-player', STORAGE_KEYS.videoPlayerPendingOpen, 'orlinde:video-player-open-file'),
  musicPlayer: json('music-player', STORAGE_KEYS.musicPlayerPendingOpen, 'orlinde:music-player-open-file'),
  paint: json('paint', STORAGE_KEYS.paintPendingOpen, 'orlinde:paint-open-file'),
  letters: json('letters', STORAGE_KEYS.lettersPendingOpen, 'orlinde:letters-open-file'),
  sheets: json('sheets', STORAGE_KEYS.sheetsPendingOpen, 'orlinde:sheets-open-file'),
  slides: json('slides', STORAGE_KEYS.slidesPendingOpen, 'orlinde:slides-open-file'),
  filesSelection: json('files', STORAGE_KEYS.filesPendingSelection, 'orlinde:files-open-selection'),
  browserUrl: text('browser', STORAGE_KEYS.browserPendingUrl, 'orlinde:browser-open-url', 'url'),
  collaboraUrl: text('collabora', STORAGE_KEYS.collaboraPendingUrl, 'orlinde:collabora-open-url', 'url'),
  nextcloudUrl: text('nextcloud', STORAGE_KEYS.nextcloudPendingUrl, 'orlinde:nextcloud-open-url', 'url'),
  onlyofficeUrl: text('onlyoffice', STORAGE_KEYS.onlyofficePendingUrl, 'orlinde:onlyoffice-open-url', 'url'),
  calendarEvent: json('calendar', STORAGE_KEYS.calendarPendingOpen, 'orlinde:calendar-open-event'),
  calendarIcsImport: json('calendar', STORAGE_KEYS.calendarPendingIcsImport, 'orlinde:calendar-ics-import'),
  calendarMailPrefill: json('calendar', STORAGE_KEYS.calendarPendingMailPrefill, 'orlinde:calendar-mail-prefill'),
  chatCall: json('chat', STORAGE_KEYS.chatCallPendingOpen, 'orlinde:chat-call-open'),
  settingsTab: text('settings', STORAGE_KEYS.settingsPendingTab, 'orlinde:settings-navigate', 'tab'),
} as const satisfies Record<string, HandoverChannel>;

export type HandoverName = keyof typeof HANDOVER;

/** Closing events of the office and cloud hosts. */
export const HOST_CLOSE_EVENTS = {
  collabora: 'orlinde:collabora-close',
  nextcloud: 'orlinde:nextcloud-close',
  onlyoffice: 'orlinde:onlyoffice-close',
} as const;

export function channelsOf(appId: string): HandoverChannel[] {
  return Object.values(HANDOVER).filter((c) => c.appId === appId);
}

function serialise(channel: HandoverChannel, value: unknown): string {
  return channel.format === 'text' ? String(value) : JSON.stringify(value);
}

function eventDetail(channel: HandoverChannel, value: unknown): unknown {
  return channel.detailField ? { [channel.detailField]: value } : value;
}

export function announce(event: string, detail: unknown): void {
  if (typeof window === 'undefined') return;
  window.dispatchEvent(new CustomEvent(event, { detail }));
}

/** Sender side without opening: store the value and announce it. */
export function postHandover(channel: HandoverChannel, value: unknown): void {
  // A failed write still announces: a running app gets the value either way.
  writeString(channel.key, serialise(channel, value));
  announce(channel.event, eventDetail(channel, value));
}

/** Sender side: store, announce, then open (or bring forward) the app. */
export function handOver(channel: HandoverChannel, value: unknown, openApp: (appId: string) => void): void {
  postHandover(channel, value);
  openApp(channel.appId);
}

function parse(channel: HandoverChannel, raw: string | null): unknown {
  if (raw === null) return undefined;
  if (channel.format === 'text') return raw;
  try {
    return JSON.parse(raw);
  } catch {
    return undefined;
  }
}

/** Receiver side: the pending value, removed from storage as it is taken. */
export function takePending(channel: HandoverChannel): unknown {
  const raw = readString(channel.key);
  if (raw === null) return undefined;
  removeKey(channel.key);
  return parse(channel, raw);
}

/** The value an event carries, or the stored one when it carries none; the key is consumed either way. */
export function valueOfEvent(channel: HandoverChannel, detail: unknown): unknown {
  let value: unknown;
  if (channel.detailField) {
    const field = typeof detail === 'object' && detail !== null ? (detail as Record<string, unknown>)[channel.detailField] : undefined;
    value = typeof field === 'string' ? field : undefined;
  } else {
    value = detail ?? undefined;
  }
  if (value === undefined) return takePending(channel);
  removeKey(channel.key);
  return value;
}

/**
 * Receiver hook: acts on the value pending at start, then on every announced
 * one. The handler may change between renders; the latest one is used.
 */
export function useHandover(channel: HandoverChannel, onValue: (value: unknown) => void): void {
  const handler = useRef(onValue);
  handler.current = onValue;
  useEffect(() => {
    const pending = takePending(channel);
    if (pending !== undefined) handler.current(pending);
    const listener = (e: Event) => {
      const value = valueOfEvent(channel, (e as CustomEvent).detail);
      if (value !== undefined) handler.current(value);
    };
    window.addEventListener(channel.event, listener);
    return () => window.removeEventListener(channel.event, listener);
  }, [channel]);
}

/** Opens a URL in the Web Browser app. */
export function openUrlInBrowser(url: string, openApp: (appId: string) => void): void {
  const trimmed = url.trim();
  if (!trimmed) return;
  const channel = HANDOVER.browserUrl;
  writeString(channel.key, trimmed);
  openApp(channel.appId);
  announce(channel.event, { url: trimmed });
}

/** Opens Settings at a tab. */
export function openSettingsTab(tab: string, openApp: (appId: string) => void): void {
  const channel = HANDOVER.settingsTab;
  writeString(channel.key, tab);
  openApp(channel.appId);
  announce(channel.event, { tab });
}
