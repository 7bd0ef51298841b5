// A small app that exercises the SDK: each button runs one call as this app,
// so a withdrawn capability shows up as a refusal here.
import { useCallback, useEffect, useState } from 'react';
import { fs, ipc, notifications, windows, type FsEntry, type IpcMessage } from '../../shell/sdk';
import type { AppViewProps } from '../../shell/apps/appRecord';
import { errorText, formatTime } from './helloModel';
import './hello.css';

const APP_ID = 'hello-workspace';
const DOCUMENTS = '/home/user/Documents';

export default function HelloWorkspaceApp(_props: AppViewProps) {
  const [status, setStatus] = useState('Ready');
  const [entries, setEntries] = useState<FsEntry[] | null>(null);
  const [windowCount, setWindowCount] = useState<number | null>(null);
  const [notificationCount, setNotificationCount] = useState(0);
  const [lastMessage, setLastMessage] = useState<IpcMessage | null>(null);

  useEffect(() => notifications.on(() => setNotificationCount((n) => n + 1)), []);

  useEffect(() => {
    try {
      return ipc.on(APP_ID, (message) => setLastMessage(message), APP_ID);
    } catch (error) {
      setStatus(errorText(error, 'IPC subscription denied.'));
      return undefined;
    }
  }, []);

  const countWindows = useCallback(async () => {
    try {
      setWindowCount((await windows.list(APP_ID)).length);
    } catch (error) {
      setStatus(errorText(error, 'Window list denied.'));
    }
  }, []);

  useEffect(() => void countWindows(), [countWindows]);

  const run = (action: () => Promise<string>, fallback: string) => async () => {
    try {
      setStatus(await action());
    } catch (error) {
      setStatus(errorText(error, fallback));
    }
  };

  const actions: Array<[string, () => Promise<void>]> = [
    [
      'SDK: fs.readDir',
      run(async () => {
        const list = await fs.readDir(DOCUMENTS, APP_ID);
        setEntries(list);
        return `Loaded ${list.length} entries from ${DOCUMENTS}`;
      }, 'Filesystem read denied.'),
    ],
    [
      "SDK: windows.openApp('settings')",
      run(async () => {
        await windows.openApp('settings', APP_ID);
        await countWindows();
        return 'Opened Settings window via SDK windows module';
      }, 'Window open denied.'),
    ],
    [
      'SDK: ipc.send loopback',
      run(async () => {
        await ipc.send(APP_ID, { type: 'hello', text: 'SDK IPC loopback message' }, APP_ID);
        return 'Sent IPC loopback message';
      }, 'IPC send denied.'),
    ],
    [
      'SDK: ipc.send to IPC Lab',
      run(async () => {
        await ipc.send('ipc-lab', { type: 'hello-workspace-message', text: 'Hello from Hello Razadozaz' }, APP_ID);
        return 'Sent IPC message to IPC Lab';
      }, 'IPC send denied.'),
    ],
    [
      'SDK: notifications.show',
      run(async () => {
        await notifications.show({ title: 'Hello Razadozaz', body: 'Notification emitted from SDK sample app' }, APP_ID);
        return 'Notification emitted';
      }, 'Notification denied.'),
    ],
    ['Refresh window count', countWindows],
  ];

  return (
    <div className="ow-sample" data-testid="hello-workspace">
      <h2>Hello Razadozaz (SDK Sample)</h2>
      <p className="ow-sample__intro">This app exercises the Phase 2 SDK scaffold: filesystem, windows, IPC, and notifications.</p>
      <div className="ow-sample__buttons">
        {actions.map(([label, action]) => (
          <button key={label} type="button" onClick={() => void action()}>
            {label}
          </button>
        ))}
      </div>
      <p className="ow-sample__status" role="status" data-testid="sample-status">
        {status}
      </p>
      <section>
        <h3>Filesystem Result</h3>
        {entries === null ? (
          <p className="ow-sample__empty">No data loaded yet.</p>
        ) : (
          <ul>
            {entries.map((entry) => (
              <li key={entry.name}>
                {entry.type}: {entry.name}
              </li>
            ))}
          </ul>
        )}
      </section>
      <section>
        <h3>Runtime Signals</h3>
        <p>Open windows: {windowCount ?? '-'}</p>
        <p>Notifications emitted: {notificationCount}</p>
        <p data-testid="last-ipc">
          Last IPC message:{' '}
          {lastMessage ? `${lastMessage.sender} -> ${lastMessage.recipient} (${formatTime(lastMessage.sentAt)})` : 'none'}
        </p>
      </section>
    </div>
  );
}
