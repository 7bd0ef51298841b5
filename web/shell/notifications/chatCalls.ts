// What the notification centre does with incoming-call entries. The chat
// service registers how a call is declined; a failure there is ignored.
import { announce, HANDOVER } from '../apps/handover';
import { writeString } from '../storage';
import { openApp } from '../windows/windowStore';

import { CHAT_CALL_HANDLED_EVENT } from '../apps/contracts';

export { CHAT_CALL_HANDLED_EVENT, CHAT_CALL_RINGING_EVENT } from '../apps/contracts';

let decline: (token: string) => Promise<void> = async () => {};

export function setChatCallDecliner(next: (token: string) => Promise<void>): void {
  decline = next;
}

export function acceptCall(token: string): void {
  const channel = HANDOVER.chatCall;
  writeString(channel.key, JSON.stringify({ token }));
  openApp(channel.appId);
  announce(channel.event, { token });
}

export async function declineCall(token: string): Promise<void> {
  try {
    await decline(token);
  } catch {
    // the entry goes away all the same
  }
}

export function callHandled(token: string): void {
  announce(CHAT_CALL_HANDLED_EVENT, { token });
}
