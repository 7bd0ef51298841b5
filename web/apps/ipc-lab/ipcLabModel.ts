import type { IpcMessage } from '../../shell/sdk';

export const KEPT_MESSAGES = 20;

/** Newest first, at most the last twenty. */
export function keepNewest(list: readonly IpcMessage[], message: IpcMessage): IpcMessage[] {
  return [message, ...list].slice(0, KEPT_MESSAGES);
}

export function errorText(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}
