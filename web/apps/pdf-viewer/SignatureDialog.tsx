// Choosing a signature: one kept from before, a new drawing, or an image.
import { useEffect, useRef, useState } from 'react';
import { Dialog } from '../../shell/ui/Dialog';
import { cropWithMargin, type Bounds } from './drawing';
import { readSavedSignatures, writeSavedSignatures, withoutSignature, type SavedSignature } from './signatures';

export interface ChosenSignature {
  dataUrl: string;
  format: 'png' | 'jpg';
  width: number;
  height: number;
  /** New ones are also kept for next time. */
  isNew: boolean;
}

interface SignatureDialogProps {
  onClose(): void;
  onUse(signature: ChosenSignature): void;
  onUpload(): void;
}

export function SignatureDialog({ onClose, onUse, onUpload }: SignatureDialogProps) {
  const [saved, setSaved] = useState<SavedSignature[] | null>(null);
  const [drawing, setDrawing] = useState(false);

  useEffect(() => {
    let live = true;
    void readSavedSignatures().then((list) => live && setSaved(list));
    return () => {
      live = false;
    };
  }, []);

  if (drawing) return <DrawSignature onCancel={() => setDrawing(false)} onUse={(s) => onUse(s)} />;

  const remove = (id: string) => {
    const next = withoutSignature(saved ?? [], id);
    setSaved(next);
    void writeSavedSignatures(next).catch(() => undefined);
  };

  return (
    <Dialog
      title="Signatures"
      onClose={onClose}
      closeOnPressOutside
      className="ow-pdf__dialog"
      buttons={
        <>
          <button type="button" onClick={() => setDrawing(true)}>
            Draw new…
          </button>
          <button type="button" onClick={onUpload}>
            Upload image…
          </button>
          <span className="ow-pdf__spacer" />
          <button type="button" onClick={onClose}>
            Close
          </button>
        </>
      }
    >
        {saved === null ? (
          <p className="ow-pdf__note">Loading…</p>
        ) : saved.length === 0 ? (
          <p className="ow-pdf__note">No saved signatures yet. Draw or upload one and it will be kept here for next time.</p>
        ) : (
          <ul className="ow-pdf__saved">
            {saved.map((s) => (
              <li key={s.id}>
                <button type="button" className="ow-pdf__saved-use" title="Use this signature" aria-label="Use this signature" onClick={() => onUse({ ...s, isNew: false })}>
                  <img src={s.dataUrl} alt="Saved signature" />
                </button>
                <button type="button" className="ow-pdf__saved-remove" title="Delete this signature" aria-label="Delete signature" onClick={() => remove(s.id)}>
                  ✕
                </button>
              </li>
            ))}
          </ul>
        )}
    </Dialog>
  );
}

const CANVAS = { width: 600, height: 200 } as const;

function inkColour(): string {
  const value = getComputedStyle(document.documentElement).getPropertyValue('--pdf-ink').trim();
  return value || '#000';
}

function DrawSignature({ onCancel, onUse }: { onCancel(): void; onUse(s: ChosenSignature): void }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const bounds = useRef<Bounds | null>(null);
  const last = useRef<{ x: number; y: number } | null>(null);
  const [drawn, setDrawn] = useState(false);

  const point = (e: React.PointerEvent<HTMLCanvasElement>) => {
    const rect = e.currentTarget.getBoundingClientRect();
    return { x: ((e.clientX - rect.left) / rect.width) * CANVAS.width, y: ((e.clientY - rect.top) / rect.height) * CANVAS.height };
  };
  const extend = (p: { x: number; y: number }) => {
    const b = bounds.current;
    bounds.current = b ? { left: Math.min(b.left, p.x), top: Math.min(b.top, p.y), right: Math.max(b.right, p.x), bottom: Math.max(b.bottom, p.y) } : { left: p.x, top: p.y, right: p.x, bottom: p.y };
  };
  const stroke = (from: { x: number; y: number }, to: { x: number; y: number }) => {
    const ctx = canvas.current?.getContext('2d');
    if (!ctx) return;
    ctx.strokeStyle = inkColour();
    ctx.lineWidth = 2.5;
    ctx.lineCap = 'round';
    ctx.lineJoin = 'round';
    ctx.beginPath();
    ctx.moveTo(from.x, from.y);
    ctx.lineTo(to.x, to.y);
    ctx.stroke();
    extend(from);
    extend(to);
    setDrawn(true);
  };

  const clear = () => {
    canvas.current?.getContext('2d')?.clearRect(0, 0, CANVAS.width, CANVAS.height);
    bounds.current = null;
    setDrawn(false);
  };

  const use = () => {
    const source = canvas.current;
    const b = bounds.current;
    if (!source || !b) return;
    const crop = cropWithMargin(b, 12, CANVAS.width, CANVAS.height);
    const out = document.createElement('canvas');
    out.width = crop.width;
    out.height = crop.height;
    out.getContext('2d')?.drawImage(source, crop.x, crop.y, crop.width, crop.height, 0, 0, crop.width, crop.height);
    onUse({ dataUrl: out.toDataURL('image/png'), format: 'png', width: crop.width, height: crop.height, isNew: true });
  };

  return (
    <Dialog
      title="Draw your signature"
      onClose={onCancel}
      closeOnPressOutside
      className="ow-pdf__dialog ow-pdf__dialog--draw"
      buttons={
        <>
          <button type="button" onClick={clear}>
            Clear
          </button>
          <span className="ow-pdf__spacer" />
          <button type="button" onClick={onCancel}>
            Cancel
          </button>
          <button type="button" className="ow-pdf__primary" disabled={!drawn} onClick={use}>
            Use signature
          </button>
        </>
      }
    >
        {/* The pen keeps its own pointer loop rather than the shared drag: a stroke needs every point the pointer passes, not one per frame. */}
        <canvas
          ref={canvas}
          className="ow-pdf__draw"
          width={CANVAS.width}
          height={CANVAS.height}
          aria-label="Signature drawing area"
          onPointerDown={(e) => {
            if (e.button !== 0) return;
            e.currentTarget.setPointerCapture?.(e.pointerId);
            const p = point(e);
            last.current = p;
            stroke(p, p);
          }}
          onPointerMove={(e) => {
            if (!last.current) return;
            const p = point(e);
            stroke(last.current, p);
            last.current = p;
          }}
          onPointerUp={() => (last.current = null)}
          onPointerCancel={() => (last.current = null)}
        />
        <p className="ow-pdf__note">Sign with your mouse, trackpad, or touch screen.</p>
    </Dialog>
  );
}
