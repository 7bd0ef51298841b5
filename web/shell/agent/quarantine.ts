// A device an administrator quarantined stays blocked until the server clears
// it: the state is kept across reloads and restarts, not only in memory.
import { create } from 'zustand';
import { readJson, removeKey, STORAGE_KEYS, writeJson } from '../storage';

export interface QuarantineState {
  active: boolean;
  reason: string | null;
}

export function parseQuarantine(raw: unknown): QuarantineState {
  if (typeof raw !== 'object' || raw === null) return { active: false, reason: null };
  const r = raw as Record<string, unknown>;
  return { active: r.active === true, reason: r.active === true && typeof r.reason === 'string' && r.reason.trim() ? r.reason : null };
}

export const useQuarantine = create<QuarantineState>(() => parseQuarantine(readJson<unknown>(STORAGE_KEYS.deviceQuarantine, null)));

export function setQuarantine(active: boolean, reason: string | null): void {
  const next: QuarantineState = { active, reason: active ? reason : null };
  if (active) writeJson(STORAGE_KEYS.deviceQuarantine, next);
  else removeKey(STORAGE_KEYS.deviceQuarantine);
  useQuarantine.setState(next);
}
