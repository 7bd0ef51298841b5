// An attachment of the open message: a button that saves it into Downloads.
import { useState } from 'react';
import { plainName } from '../../shell/paths';
import { downloadsTarget } from './downloadTargets';
import { lastTwoSegments, saveToDownloads } from './downloads';

export function AttachmentButton({ name, load }: { name: string; load: () => Promise<Uint8Array> }) {
  const [state, setState] = useState<{ kind: 'idle' | 'saving' | 'failed' } | { kind: 'saved'; path: string }>({ kind: 'idle' });
  const [reason, setReason] = useState<string | undefined>(undefined);
  const shown = plainName(name);
  const label =
    state.kind === 'saving'
      ? 'Saving to Downloads…'
      : state.kind === 'saved'
        ? `Saved → ${lastTwoSegments(state.path)}`
        : state.kind === 'failed'
          ? 'Failed — retry'
          : `📎 ${shown}`;
  return (
    <button
      type="button"
      className="ow-mail__chip"
      title={state.kind === 'failed' ? reason : `Save ${shown} to Downloads`}
      disabled={state.kind === 'saving'}
      onClick={() => {
        setState({ kind: 'saving' });
        saveToDownloads(downloadsTarget(), name, load).then(
          (path) => setState({ kind: 'saved', path }),
          (e: unknown) => {
            setReason(e instanceof Error ? e.message : String(e));
            setState({ kind: 'failed' });
          },
        );
      }}
    >
      {label}
    </button>
  );
}
