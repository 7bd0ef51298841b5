// What a window shows for an app that is not built yet. It still takes the
// values handed over to the app, so that they are not replayed later and the
// user sees that the file or link arrived.
import { useState } from 'react';
import type { AppViewProps } from './appRecord';
import { getApp } from './appRegistry';
import { channelsOf, useHandover, type HandoverChannel } from './handover';

export type { AppViewProps } from './appRecord';

function describe(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'object' && value !== null) {
    const v = value as Record<string, unknown>;
    for (const field of ['filename', 'url', 'tab', 'path', 'name']) {
      if (typeof v[field] === 'string') return v[field];
    }
  }
  return 'a request';
}

function HandoverReceiver({ channel, onValue }: { channel: HandoverChannel; onValue: (text: string) => void }) {
  useHandover(channel, (value) => onValue(describe(value)));
  return null;
}

export function AppUnavailable({ appId }: AppViewProps) {
  const title = getApp(appId)?.title ?? appId;
  const [received, setReceived] = useState<string | null>(null);
  return (
    <div className="ow-app-unavailable" data-testid="app-unavailable">
      {channelsOf(appId).map((channel) => (
        <HandoverReceiver key={channel.key} channel={channel} onValue={setReceived} />
      ))}
      <p className="ow-app-unavailable__title">{title} is not available yet.</p>
      {received !== null && (
        <p className="ow-app-unavailable__received" data-testid="handover-received">
          Received: {received}
        </p>
      )}
    </div>
  );
}
