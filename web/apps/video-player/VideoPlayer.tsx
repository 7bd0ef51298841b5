import { useEffect, useRef, useState } from 'react';
import type { AppViewProps } from '../../shell/apps/appRecord';
import { HANDOVER, useHandover } from '../../shell/apps/handover';
import { errorMessage } from '../../shell/bridge';
import { guardMediaStall } from '../../shell/ui/mediaStall';
import { useWindowTitle } from '../../shell/ui/windowTitle';
import { loadVideo, readVideoRequest, type VideoRequest } from './videoSource';
import './videoPlayer.css';

type State = { phase: 'empty' } | { phase: 'loading' } | { phase: 'ready'; url: string } | { phase: 'error'; message: string };

export default function VideoPlayer(_props: AppViewProps) {
  const [request, setRequest] = useState<VideoRequest | null>(null);
  const [state, setState] = useState<State>({ phase: 'empty' });
  const videoRef = useRef<HTMLVideoElement | null>(null);
  useWindowTitle(request?.filename ?? 'Video Player');

  useHandover(HANDOVER.videoPlayer, (value) => {
    const next = readVideoRequest(value);
    if (next) setRequest(next);
  });

  useEffect(() => {
    if (!request) return;
    const abort = new AbortController();
    let objectUrl: string | null = null;
    setState({ phase: 'loading' });
    loadVideo(request.path, abort.signal).then(
      (loaded) => {
        if (loaded.objectUrl) objectUrl = loaded.url;
        if (abort.signal.aborted) {
          if (objectUrl) URL.revokeObjectURL(objectUrl);
          return;
        }
        setState({ phase: 'ready', url: loaded.url });
      },
      (error) => {
        if (!abort.signal.aborted) setState({ phase: 'error', message: errorMessage(error) || 'Failed to load video.' });
      },
    );
    return () => {
      abort.abort();
      if (objectUrl) URL.revokeObjectURL(objectUrl);
    };
  }, [request]);

  const readyUrl = state.phase === 'ready' ? state.url : null;
  useEffect(() => {
    const video = videoRef.current;
    if (!readyUrl || !video) return;
    const stall = guardMediaStall(video);
    return () => stall.dispose();
  }, [readyUrl]);

  return (
    <div className="ow-video">
      {state.phase === 'empty' && <p className="ow-video__note">No video loaded.</p>}
      {state.phase === 'loading' && <p className="ow-video__note">Loading video…</p>}
      {state.phase === 'error' && <p className="ow-video__note ow-video__note--error" role="alert">{state.message}</p>}
      {state.phase === 'ready' && (
        <video
          ref={videoRef}
          className="ow-video__element"
          data-testid="video-element"
          src={state.url}
          controls
          autoPlay
          onError={() => setState({ phase: 'error', message: 'Failed to load video.' })}
        />
      )}
    </div>
  );
}
