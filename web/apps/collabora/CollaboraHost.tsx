// A Collabora Online document in a window, with images inserted from the
// workspace's files through the editor's post-message interface.
import { useEffect, useRef, useState } from 'react';
import { notifications } from '../../shell/sdk';
import { grantInsertImage } from '../../shell/server/files';
import { FilePicker } from '../../shell/widgets/filePicker';
import { createWorkspaceHost, hostHandoverNames, type HostContext } from '../../shell/widgets/workspaceHost';
import {
  collaboraStatusUrl,
  editorOrigin,
  fileNameOf,
  hostReadyMessage,
  IMAGE_EXTENSIONS,
  insertGraphicMessage,
  isDocumentLoaded,
} from './collaboraMessages';

const APP_ID = 'collabora';
const NO_DOCUMENT = 'No Collabora document is open.';

interface Outcome {
  title: string;
  body: string;
  variant: 'success' | 'error';
}

// The host holds no notification grant by default, so the outcome is also
// shown beside the button, where it cannot be refused.
function notify(outcome: Outcome, show: (o: Outcome) => void): void {
  show(outcome);
  void notifications.show(outcome, APP_ID).catch(() => {});
}

function InsertImage({ url, frame, frameKey }: HostContext) {
  const [picking, setPicking] = useState(false);
  const [busy, setBusy] = useState(false);
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  const handshake = useRef(false);
  const origin = editorOrigin(url);

  // Each new frame starts the conversation again.
  useEffect(() => {
    handshake.current = false;
    const onMessage = (e: MessageEvent) => {
      const target = frame.current?.contentWindow ?? null;
      if (!target || !isDocumentLoaded(e, target, origin)) return;
      target.postMessage(hostReadyMessage(Date.now()), origin!);
      handshake.current = true;
    };
    window.addEventListener('message', onMessage);
    return () => window.removeEventListener('message', onMessage);
  }, [frame, frameKey, origin]);

  const start = () => {
    if (!frame.current?.contentWindow || !origin) {
      notify({ title: 'Insert image', body: NO_DOCUMENT, variant: 'error' }, setOutcome);
      return;
    }
    setOutcome(null);
    setPicking(true);
  };

  const insert = async (path: string) => {
    setPicking(false);
    setBusy(true);
    try {
      const target = frame.current?.contentWindow;
      if (!target || !origin) throw new Error(NO_DOCUMENT);
      const imageUrl = await grantInsertImage(path);
      if (!handshake.current) console.warn('Collabora has not reported a loaded document yet; inserting anyway');
      target.postMessage(insertGraphicMessage(imageUrl, Date.now()), origin);
      notify({ title: 'Image inserted', body: fileNameOf(path), variant: 'success' }, setOutcome);
    } catch (error) {
      notify({ title: 'Insert image', body: error instanceof Error ? error.message : String(error), variant: 'error' }, setOutcome);
    } finally {
      setBusy(false);
    }
  };

  return (
    <>
      {outcome && (
        <span className={`ow-host__outcome ow-host__outcome--${outcome.variant}`} role="status" data-testid="insert-outcome">
          {outcome.title}: {outcome.body}
        </span>
      )}
      <button type="button" className="ow-host__button" title="Insert an image from your Razadozaz (Nextcloud)" disabled={busy} onClick={start}>
        {busy ? 'Inserting…' : '📎 Insert from Nextcloud'}
      </button>
      {picking && (
        <FilePicker
          mode="open"
          stateKey="collabora-insert-image"
          title="Insert image from Nextcloud"
          extensions={IMAGE_EXTENSIONS}
          onCancel={() => setPicking(false)}
          onConfirm={(path) => void insert(path)}
        />
      )}
    </>
  );
}

export default createWorkspaceHost({
  appId: APP_ID,
  nativeViewId: 'collabora',
  title: 'Collabora document',
  emptyMessage: NO_DOCUMENT,
  bridge: hostHandoverNames('collabora'),
  iframeAllow: 'clipboard-read; clipboard-write; fullscreen',
  toolbarExtras: (ctx) => <InsertImage {...ctx} />,
  nativeStatusProbe: { resolveStatusUrl: collaboraStatusUrl, readyStates: ['ready'], errorStates: ['error'] },
});
