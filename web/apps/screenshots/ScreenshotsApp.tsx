import { useCallback, useEffect, useRef, useState, type MouseEvent } from 'react';
import type { AppViewProps } from '../../shell/apps/appRecord';
import { HANDOVER, handOver } from '../../shell/apps/handover';
import { errorMessage, isLocalMode } from '../../shell/bridge';
import { baseName } from '../../shell/paths';
import { windows } from '../../shell/sdk';
import { openContextMenu } from '../../shell/ui/ContextMenu';
import { Dialog } from '../../shell/ui/Dialog';
import { usePointerDrag } from '../../shell/ui/usePointerDrag';
import { cropInImagePixels, dayHeading, deletePrompt, storageLabel, timeOfName, type Rect, type ScreenshotGroup } from './screenshotsModel';
import { capture, deleteScreenshots, listScreenshots, saveScreenshot, storageRoot, thumbnailOf } from './screenshotsService';
import './screenshots.css';


function Thumb({ path }: { path: string }) {
  const [url, setUrl] = useState<string | null>(null);
  useEffect(() => {
    let cancelled = false;
    let objectUrl: string | null = null;
    thumbnailOf(path).then(
      (r) => {
        if (r.objectUrl) objectUrl = r.url;
        if (cancelled) {
          if (objectUrl) URL.revokeObjectURL(objectUrl);
        } else setUrl(r.url);
      },
      () => {},
    );
    return () => {
      cancelled = true;
      if (objectUrl) URL.revokeObjectURL(objectUrl);
    };
  }, [path]);
  return url ? <img src={url} alt="" draggable={false} loading="lazy" /> : null;
}

export default function ScreenshotsApp(_props: AppViewProps) {
  const [root, setRoot] = useState<string | null>(null);
  const [groups, setGroups] = useState<ScreenshotGroup[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [message, setMessage] = useState('');
  const [capturing, setCapturing] = useState(false);
  const [pending, setPending] = useState<{ url: string; png: Uint8Array } | null>(null);
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [confirm, setConfirm] = useState<string[] | null>(null);

  const reload = useCallback(async (at: string | null) => {
    if (!at) return;
    try {
      setGroups(await listScreenshots(at));
      setMessage('');
    } catch (error) {
      setMessage(errorMessage(error));
    }
    setLoaded(true);
  }, []);

  useEffect(() => {
    void storageRoot().then((r) => {
      setRoot(r);
      void reload(r);
    });
  }, [reload]);

  const doCapture = async () => {
    setCapturing(true);
    try {
      const result = await capture();
      if (result.kind === 'unsupported') setMessage('Your browser does not support screen capture.');
      else if (result.kind === 'image') {
        setPending({ url: URL.createObjectURL(new Blob([result.png as BlobPart], { type: 'image/png' })), png: result.png });
      }
    } catch (error) {
      setMessage(errorMessage(error));
    } finally {
      setCapturing(false);
    }
  };

  const closeCrop = () => {
    if (pending) URL.revokeObjectURL(pending.url);
    setPending(null);
  };

  const save = async (png: Uint8Array) => {
    if (!root) throw new Error('Storage location not ready yet — try again.');
    await saveScreenshot(root, png);
    closeCrop();
    await reload(root);
  };

  const all = groups.flatMap((g) => g.paths);
  const openInViewer = (path: string) => {
    handOver(HANDOVER.imageViewer, { path, filename: baseName(path), imageUrl: null, siblings: all }, (appId) => {
      void windows.openApp(appId, 'screenshots').catch(() => {});
    });
  };

  const onTileClick = (e: MouseEvent, path: string) => {
    if (e.ctrlKey || e.metaKey) {
      setSelected((s) => {
        const next = new Set(s);
        if (next.has(path)) next.delete(path);
        else next.add(path);
        return next;
      });
    } else if (selected.size > 0) setSelected(new Set([path]));
    else openInViewer(path);
  };

  const onTileMenu = (e: MouseEvent, path: string) => {
    e.preventDefault();
    const targets = selected.has(path) && selected.size > 1 ? [...selected] : [path];
    openContextMenu(e, [
      { label: 'Open', action: () => openInViewer(path) },
      { label: targets.length > 1 ? `Delete ${targets.length} screenshots` : 'Delete', danger: true, action: () => setConfirm(targets) },
    ]);
  };

  const doDelete = async (paths: string[]) => {
    setConfirm(null);
    const failed = await deleteScreenshots(paths);
    setSelected(new Set());
    setMessage(failed.length ? `Failed to delete: ${failed.join(', ')}` : '');
    await reload(root);
  };

  return (
    <div
      className="ow-shots"
      tabIndex={-1}
      onKeyDown={(e) => {
        if (e.key === 'Escape' && selected.size) {
          setSelected(new Set());
          e.preventDefault();
        }
      }}
    >
      <header className="ow-shots__header">
        <span className="ow-shots__where">{storageLabel(isLocalMode())}</span>
        <button type="button" className="ow-shots__capture" disabled={capturing} onClick={() => void doCapture()}>
          {capturing ? 'Capturing…' : '+ Capture'}
        </button>
      </header>
      {message && <div className="ow-shots__message" role="status" data-testid="screenshots-message">{message}</div>}
      <div className="ow-shots__body">
        {loaded && groups.length === 0 && <p className="ow-shots__empty">No screenshots yet. Click + Capture to take one.</p>}
        {groups.map((g) => (
          <section key={g.date}>
            <h3>{dayHeading(g.date, new Date())}</h3>
            <div className="ow-shots__grid">
              {g.paths.map((p) => (
                <button
                  key={p}
                  type="button"
                  className={`ow-shots__tile${selected.has(p) ? ' is-selected' : ''}`}
                  aria-pressed={selected.has(p)}
                  data-name={baseName(p)}
                  onClick={(e) => onTileClick(e, p)}
                  onContextMenu={(e) => onTileMenu(e, p)}
                >
                  <span className="ow-shots__thumb"><Thumb path={p} /></span>
                  <span className="ow-shots__time">{timeOfName(baseName(p)) ?? baseName(p)}</span>
                </button>
              ))}
            </div>
          </section>
        ))}
      </div>
      {pending && <CropDialog url={pending.url} png={pending.png} onCancel={closeCrop} onSave={save} />}
      {confirm && (
        <Dialog
          title={deletePrompt(confirm.length)}
          role="alertdialog"
          onClose={() => setConfirm(null)}
          className="ow-shots__dialog"
          buttons={
            <>
              <button type="button" onClick={() => setConfirm(null)}>Cancel</button>
              <button type="button" className="ow-shots__danger" onClick={() => void doDelete(confirm)}>Delete</button>
            </>
          }
        >
          <p>{isLocalMode() ? 'This permanently removes the file(s) from this computer.' : 'This permanently removes the file(s) from your Nextcloud.'}</p>
        </Dialog>
      )}
    </div>
  );
}

function CropDialog({ url, png, onCancel, onSave }: { url: string; png: Uint8Array; onCancel(): void; onSave(png: Uint8Array): Promise<void> }) {
  const img = useRef<HTMLImageElement | null>(null);
  const [sel, setSel] = useState<Rect | null>(null);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');

  const pos = (clientX: number, clientY: number) => {
    const r = img.current!.getBoundingClientRect();
    return { x: Math.min(Math.max(0, clientX - r.left), r.width), y: Math.min(Math.max(0, clientY - r.top), r.height) };
  };
  const regionOf = (s: Rect | null) => {
    const el = img.current;
    if (!s || !el) return null;
    return cropInImagePixels(s, { w: el.clientWidth, h: el.clientHeight }, { w: el.naturalWidth, h: el.naturalHeight });
  };
  const crop = regionOf(sel);
  const selectionTo = (from: { x: number; y: number }, clientX: number, clientY: number): Rect => {
    const p = pos(clientX, clientY);
    return { x: from.x, y: from.y, w: p.x - from.x, h: p.y - from.y };
  };
  const drag = usePointerDrag<{ x: number; y: number }>({
    start: (e) => {
      const p = pos(e.clientX, e.clientY);
      setSel({ x: p.x, y: p.y, w: 0, h: 0 });
      return p;
    },
    move: (from, t) => setSel(selectionTo(from, t.x, t.y)),
    end: (from, t) => {
      const next = selectionTo(from, t.x, t.y);
      setSel(regionOf(next) ? next : null);
    },
    cancel: () => setSel(null),
  });

  const run = async (cropped: boolean) => {
    setSaving(true);
    setError('');
    try {
      let bytes = png;
      if (cropped && crop) {
        const canvas = document.createElement('canvas');
        canvas.width = crop.w;
        canvas.height = crop.h;
        canvas.getContext('2d')!.drawImage(img.current!, crop.x, crop.y, crop.w, crop.h, 0, 0, crop.w, crop.h);
        const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
        if (!blob) throw new Error('Could not encode the crop');
        bytes = new Uint8Array(await blob.arrayBuffer());
      }
      await onSave(bytes);
    } catch (e) {
      setError(errorMessage(e));
      setSaving(false);
    }
  };

  return (
    <Dialog
      title="Crop screenshot"
      onClose={onCancel}
      escapeDisabled={saving}
      className="ow-shots__dialog ow-shots__dialog--crop"
      bodyClassName="ow-shots__crop-body"
      buttons={
        <>
          <button type="button" onClick={onCancel} disabled={saving}>Cancel</button>
          <button type="button" onClick={() => void run(false)} disabled={saving}>{saving ? 'Saving…' : 'Save full'}</button>
          <button type="button" onClick={() => void run(true)} disabled={saving || !crop}>{saving ? 'Saving…' : 'Save crop'}</button>
        </>
      }
    >
      <p>{crop ? `${crop.w} × ${crop.h} px — drag again to redo` : 'Drag on the image to select a region, or save the full capture.'}</p>
      <div className="ow-shots__crop" {...drag}>
        <img ref={img} src={url} alt="Capture" draggable={false} />
        {sel && (
          <span
            className="ow-shots__selection"
            style={{ left: Math.min(sel.x, sel.x + sel.w), top: Math.min(sel.y, sel.y + sel.h), width: Math.abs(sel.w), height: Math.abs(sel.h) }}
          />
        )}
      </div>
      {error && <p className="ow-shots__error" role="alert">{error}</p>}
    </Dialog>
  );
}
