// Handing a file, URL or request to an app: the value waits in local storage
// (for an app that is still starting) and is announced as a window event (for
// one that already runs). Whoever acts on the value removes the key, so a value
// is acted on once and never replayed by a later start of the app.
import { useEffect, useRef } from 'react';
import { readString, removeKey, writeString } from '../storage';
import { HANDOVER, type HandoverChannel } from './contracts';

export { HANDOVER, HOST_CLOSE_EVENTS, type HandoverChannel, type HandoverName } from './contracts';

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
