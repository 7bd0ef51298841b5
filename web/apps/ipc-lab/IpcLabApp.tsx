// The second sample app: talks to Hello Razadozaz over the bus and lists what
// reaches it.
import { useEffect, useState } from 'react';
import { ipc, type IpcMessage } from '../../shell/sdk';
import type { AppViewProps } from '../../shell/apps/appRecord';
import { errorText, keepNewest } from './ipcLabModel';
import './ipcLab.css';

const APP_ID = 'ipc-lab';

function show(data: unknown): string {
  if (typeof data === 'object' && data !== null && typeof (data as { text?: unknown }).text === 'string') return (data as { text: string }).text;
  return JSON.stringify(data) ?? String(data);
}

export default function IpcLabApp(_props: AppViewProps) {
  const [text, setText] = useState('Hello from IPC Lab');
  const [status, setStatus] = useState('Ready');
  const [messages, setMessages] = useState<IpcMessage[]>([]);

  useEffect(() => {
    try {
      return ipc.on(
        APP_ID,
        (message) => {
          setMessages((list) => keepNewest(list, message));
          setStatus(`Received from ${message.sender} at ${new Date(message.sentAt).toLocaleTimeString()}`);
        },
        APP_ID,
      );
    } catch (error) {
      setStatus(errorText(error, 'IPC subscription denied.'));
      return undefined;
    }
  }, []);

  const send = async () => {
    try {
      await ipc.send('hello-workspace', { type: 'ipc-lab-message', text }, APP_ID);
      setStatus('Sent message to hello-workspace');
    } catch (error) {
      setStatus(errorText(error, 'IPC send denied.'));
    }
  };

  return (
    <div className="ow-ipclab" data-testid="ipc-lab">
      <h2>IPC Lab (SDK Sample #2)</h2>
      <p className="ow-ipclab__intro">Use this app together with Hello Razadozaz to verify cross-app SDK IPC.</p>
      <form
        className="ow-ipclab__row"
        onSubmit={(event) => {
          event.preventDefault();
          void send();
        }}
      >
        <input aria-label="Message" value={text} onChange={(event) => setText(event.target.value)} />
        <button type="submit">Send to Hello Razadozaz</button>
      </form>
      <p className="ow-ipclab__status" role="status" data-testid="sample-status">
        {status}
      </p>
      <h3>Received Messages ({messages.length})</h3>
      {messages.length === 0 ? (
        <p className="ow-ipclab__empty">No incoming messages yet.</p>
      ) : (
        <ul data-testid="ipc-messages">
          {messages.map((m, i) => (
            <li key={`${messages.length - i}`}>
              <strong>{m.sender}</strong> <span className="ow-ipclab__time">{new Date(m.sentAt).toLocaleTimeString()}</span>
              <div>{show(m.data)}</div>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
