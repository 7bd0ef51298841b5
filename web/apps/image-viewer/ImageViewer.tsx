import { useCallback, useEffect, useState, type KeyboardEvent } from 'react';
import type { AppViewProps } from '../../shell/apps/appRecord';
import { HANDOVER, useHandover } from '../../shell/apps/handover';
import { errorMessage, isLocalMode, localMediaUrl } from '../../shell/bridge';
import { downloadObjectUrl } from '../../shell/server/files';
import { useWindowTitle } from '../../shell/ui/windowTitle';
import { readImageRequest, stepSibling, zoomBy, type ImageRequest } from './imageModel';
import './imageViewer.css';

async function loadImage(request: ImageRequest, signal: AbortSignal): Promise<{ url: string; objectUrl: boolean }> {
  if (isLocalMode()) return { url: localMediaUrl(request.path), objectUrl: false };
  return { url: await downloadObjectUrl(request.path, 'image', signal), objectUrl: true };
}

type State = { phase: 'empty' } | { phase: 'loading' } | { phase: 'ready'; url: string } | { phase: 'error'; message: string };

export default function ImageViewer(_props: AppViewProps) {
  const [request, setRequest] = useState<ImageRequest | null>(null);
  const [state, setState] = useState<State>({ phase: 'empty' });
  const [scale, setScale] = useState(1);
  useWindowTitle(request?.filename ?? 'Image Viewer');

  useHandover(HANDOVER.imageViewer, (value) => {
    const next = readImageRequest(value);
    if (next) setRequest(next);
  });

  useEffect(() => {
    if (!request) return;
    const abort = new AbortController();
    let objectUrl: string | null = null;
    setState({ phase: 'loading' });
    setScale(1);
    loadImage(request, abort.signal).then(
      (loaded) => {
        if (loaded.objectUrl) objectUrl = loaded.url;
        if (!abort.signal.aborted) setState({ phase: 'ready', url: loaded.url });
        else if (objectUrl) URL.revokeObjectURL(objectUrl);
      },
      (error) => {
        if (!abort.signal.aborted) setState({ phase: 'error', message: errorMessage(error) || 'Failed to load image.' });
      },
    );
    return () => {
      abort.abort();
      if (objectUrl) URL.revokeObjectURL(objectUrl);
    };
  }, [request]);

  const step = useCallback((by: number) => setRequest((r) => (r ? stepSibling(r, by) : r)), []);
  const onKey = (e: KeyboardEvent) => {
    if (e.key === 'ArrowLeft') step(-1);
    else if (e.key === 'ArrowRight') step(1);
    else if (e.key === '+' || e.key === '=') setScale((s) => zoomBy(s, 1));
    else if (e.key === '-') setScale((s) => zoomBy(s, -1));
    else if (e.key === '0') setScale(1);
    else return;
    e.preventDefault();
  };

  const count = request?.siblings.length ?? 0;
  const position = request ? request.siblings.indexOf(request.path) + 1 : 0;
  return (
    <div className="ow-image" tabIndex={0} onKeyDown={onKey}>
      <div className="ow-image__bar">
        <span className="ow-image__name">{request?.filename ?? ''}</span>
        {count > 1 && (
          <>
            <button type="button" aria-label="Previous image" onClick={() => step(-1)}>&lt;</button>
            <span>{position} / {count}</span>
            <button type="button" aria-label="Next image" onClick={() => step(1)}>&gt;</button>
          </>
        )}
        <span className="ow-image__spacer" />
        <button type="button" aria-label="Zoom out" onClick={() => setScale((s) => zoomBy(s, -1))}>-</button>
        <span className="ow-image__zoom">{Math.round(scale * 100)}%</span>
        <button type="button" aria-label="Zoom in" onClick={() => setScale((s) => zoomBy(s, 1))}>+</button>
        <button type="button" onClick={() => setScale(1)}>Fit</button>
      </div>
      <div className="ow-image__stage">
        {state.phase === 'empty' && <p className="ow-image__note">No image loaded.</p>}
        {state.phase === 'loading' && <p className="ow-image__note">Loading image…</p>}
        {state.phase === 'error' && <p className="ow-image__note" role="alert">{state.message}</p>}
        {state.phase === 'ready' && (
          <img
            className="ow-image__img"
            src={state.url}
            alt={request?.filename ?? ''}
            style={{ transform: `scale(${scale})` }}
            draggable={false}
            onError={() => setState({ phase: 'error', message: 'Failed to load image.' })}
          />
        )}
      </div>
    </div>
  );
}
