import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import type { AppViewProps } from '../../shell/apps/appRecord';
import { HANDOVER, useHandover } from '../../shell/apps/handover';
import { errorMessage, isLocalMode, isNativeShell } from '../../shell/bridge';
import { baseName } from '../../shell/paths';
import { fs } from '../../shell/sdk';
import { downloadRequest } from '../../shell/server/files';
import { FilePicker } from '../../shell/widgets/filePicker';
import { useWindowTitle } from '../../shell/ui/windowTitle';
import {
  canRedo, canUndo, embeddedImageOfSvg, floodFill, mimeOfImageName, parseHexColour, pushSnapshot, saveFormatOf, wrapPngInSvg,
  type History,
} from './paintModel';
import './paint.css';

const TOOLS = ['Pencil', 'Eraser', 'Line', 'Rectangle', 'Ellipse', 'Fill'] as const;
type Tool = (typeof TOOLS)[number];
const OPEN_EXTENSIONS = ['png', 'jpg', 'jpeg', 'webp', 'gif', 'bmp', 'svg'];
const SAVE_FORMATS = [
  { extension: 'png', label: 'PNG image' },
  { extension: 'svg', label: 'SVG (resumable)' },
];
const MIN_W = 360;
const MIN_H = 280;

const APP_ID = 'paint';
const inShellServerMode = () => isNativeShell() && !isLocalMode();

function loadImage(src: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error('decode'));
    img.src = src;
  });
}

/** Decodes file bytes as an image; an SVG that wraps a PNG gives that PNG. SVG is only ever drawn as an image. */
async function decodeFile(bytes: Uint8Array, name: string): Promise<HTMLImageElement> {
  const type = mimeOfImageName(name);
  if (type === 'image/svg+xml') {
    const embedded = embeddedImageOfSvg(new TextDecoder().decode(bytes));
    if (embedded) return loadImage(embedded);
  }
  const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type }));
  try {
    return await loadImage(url);
  } finally {
    URL.revokeObjectURL(url);
  }
}

async function readPath(path: string): Promise<Uint8Array> {
  if (isLocalMode()) {
    try {
      return await fs.readFileBytes(path, APP_ID);
    } catch {
      throw new Error('Failed to open file.');
    }
  }
  const request = downloadRequest(path);
  if (!request) throw new Error('Not authenticated.');
  let response: Response;
  try {
    response = await fetch(request.url, { headers: request.headers });
  } catch {
    throw new Error('Failed to load image.');
  }
  if (!response.ok) throw new Error(`Failed to load (${response.status})`);
  return new Uint8Array(await response.arrayBuffer());
}

function canvasPng(canvas: HTMLCanvasElement): Promise<Blob> {
  return new Promise((resolve, reject) =>
    canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error('Could not encode canvas to PNG'))), 'image/png'),
  );
}

export default function PaintApp(_props: AppViewProps) {
  const rootRef = useRef<HTMLDivElement | null>(null);
  const areaRef = useRef<HTMLDivElement | null>(null);
  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const [tool, setTool] = useState<Tool>('Pencil');
  const [colour, setColour] = useState('#111827');
  const [size, setSize] = useState(4);
  const [status, setStatus] = useState('Ready');
  const [history, setHistory] = useState<History>({ entries: [], index: -1 });
  const historyRef = useRef(history);
  historyRef.current = history;
  const [path, setPath] = useState<string | null>(null);
  const [picker, setPicker] = useState<'open' | 'save' | null>(null);
  const [cssSize, setCssSize] = useState({ w: MIN_W, h: MIN_H });
  const fileInput = useRef<HTMLInputElement | null>(null);
  const drag = useRef<{ x: number; y: number; saved: ImageData | null } | null>(null);
  useWindowTitle(path ? `${baseName(path)} — Paint` : 'Paint');

  const ctx = () => canvasRef.current?.getContext('2d', { willReadFrequently: true }) ?? null;

  const snapshot = useCallback((label: string) => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    setHistory((h) => pushSnapshot(h, canvas.toDataURL('image/png')));
    setStatus(label);
  }, []);

  const drawSnapshot = useCallback(async (dataUrl: string | undefined) => {
    const canvas = canvasRef.current;
    const c = ctx();
    if (!canvas || !c) return;
    c.save();
    c.setTransform(1, 0, 0, 1, 0, 0);
    c.globalCompositeOperation = 'copy';
    if (dataUrl) c.drawImage(await loadImage(dataUrl), 0, 0, canvas.width, canvas.height);
    c.restore();
  }, []);

  // Builds the canvas to fill its area, backing store scaled by the device
  // pixel ratio, and draws the current picture again.
  const rebuild = useCallback(() => {
    const area = areaRef.current, canvas = canvasRef.current;
    if (!area || !canvas) return;
    const w = Math.max(MIN_W, Math.floor(area.clientWidth)), h = Math.max(MIN_H, Math.floor(area.clientHeight));
    const dpr = window.devicePixelRatio || 1;
    const current = historyRef.current.entries[historyRef.current.index];
    canvas.width = Math.round(w * dpr);
    canvas.height = Math.round(h * dpr);
    canvas.style.width = `${w}px`;
    canvas.style.height = `${h}px`;
    setCssSize({ w, h });
    const c = ctx()!;
    c.setTransform(dpr, 0, 0, dpr, 0, 0);
    if (current) void drawSnapshot(current);
    else {
      c.fillStyle = '#ffffff';
      c.fillRect(0, 0, w, h);
      snapshot('Ready');
    }
  }, [drawSnapshot, snapshot]);

  useEffect(() => {
    rebuild();
    const onResize = () => rebuild();
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, [rebuild]);

  const newCanvas = () => {
    const c = ctx(), canvas = canvasRef.current;
    if (!c || !canvas) return;
    c.save();
    c.setTransform(1, 0, 0, 1, 0, 0);
    c.globalCompositeOperation = 'source-over';
    c.fillStyle = '#ffffff';
    c.fillRect(0, 0, canvas.width, canvas.height);
    c.restore();
    setPath(null);
    snapshot('New canvas');
  };

  const showImage = async (bytes: Uint8Array, name: string, fromPath: string | null) => {
    let img: HTMLImageElement;
    try {
      img = await decodeFile(bytes, name);
    } catch {
      setStatus(`Failed to decode ${name}`);
      return;
    }
    const c = ctx(), canvas = canvasRef.current;
    if (!c || !canvas) return;
    c.save();
    c.setTransform(1, 0, 0, 1, 0, 0);
    c.globalCompositeOperation = 'source-over';
    c.fillStyle = '#ffffff';
    c.fillRect(0, 0, canvas.width, canvas.height);
    c.drawImage(img, 0, 0, canvas.width, canvas.height);
    c.restore();
    if (fromPath) setPath(fromPath);
    snapshot(`Opened ${name}`);
  };

  const openPath = async (p: string) => {
    try {
      await showImage(await readPath(p), baseName(p), p);
    } catch (error) {
      setStatus(errorMessage(error) || 'Failed to open file.');
    }
  };

  useHandover(HANDOVER.paint, (value) => {
    const p = (value as { path?: unknown } | null)?.path;
    if (typeof p === 'string' && p) void openPath(p);
  });

  const encode = async (target: string): Promise<Uint8Array> => {
    const canvas = canvasRef.current!;
    const format = saveFormatOf(target);
    if (format.kind === 'unsupported') throw new Error(format.message);
    const png = await canvasPng(canvas);
    if (format.kind === 'png') return new Uint8Array(await png.arrayBuffer());
    const dataUrl = await new Promise<string>((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => resolve(String(reader.result));
      reader.onerror = () => reject(new Error('Could not encode canvas to PNG'));
      reader.readAsDataURL(png);
    });
    return new TextEncoder().encode(wrapPngInSvg(dataUrl, cssSize.w, cssSize.h));
  };

  const saveTo = async (target: string) => {
    try {
      const bytes = await encode(target);
      await fs.writeFileBytes(target, bytes, APP_ID);
      setStatus(isLocalMode() ? `Saved ${baseName(target)}` : `Saved ${baseName(target)} to Razadozaz`);
      setPath(target);
    } catch (error) {
      setStatus(errorMessage(error) || 'Save failed.');
    }
  };

  const downloadPng = async () => {
    try {
      const blob = await canvasPng(canvasRef.current!);
      const url = URL.createObjectURL(blob);
      const a = document.createElement('a');
      a.href = url;
      a.download = 'painting.png';
      a.click();
      setTimeout(() => URL.revokeObjectURL(url), 1000);
      setStatus('Saved PNG');
    } catch (error) {
      setStatus(errorMessage(error) || 'Save failed.');
    }
  };

  const save = (as: boolean) => {
    if (inShellServerMode()) return void downloadPng();
    if (!as && path) return void saveTo(path);
    setPicker('save');
  };

  const open = () => {
    if (inShellServerMode()) fileInput.current?.click();
    else setPicker('open');
  };

  const undo = () => {
    if (!canUndo(history)) return;
    const next = { ...history, index: history.index - 1 };
    setHistory(next);
    void drawSnapshot(next.entries[next.index]);
    setStatus('Undo');
    // The button is about to be disabled: keep the keyboard in the app.
    if (!canUndo(next)) rootRef.current?.focus();
  };
  const redo = () => {
    if (!canRedo(history)) return;
    const next = { ...history, index: history.index + 1 };
    setHistory(next);
    void drawSnapshot(next.entries[next.index]);
    setStatus('Redo');
    if (!canRedo(next)) rootRef.current?.focus();
  };

  // ---- drawing ----
  const point = (e: ReactPointerEvent) => {
    const rect = canvasRef.current!.getBoundingClientRect();
    return { x: e.clientX - rect.left, y: e.clientY - rect.top };
  };
  const stroke = (c: CanvasRenderingContext2D) => {
    c.strokeStyle = colour;
    c.lineWidth = size;
    c.lineCap = 'round';
    c.lineJoin = 'round';
    c.globalCompositeOperation = tool === 'Eraser' ? 'destination-out' : 'source-over';
  };
  const shape = (c: CanvasRenderingContext2D, from: { x: number; y: number }, to: { x: number; y: number }) => {
    c.beginPath();
    if (tool === 'Line') {
      c.moveTo(from.x, from.y);
      c.lineTo(to.x, to.y);
    } else if (tool === 'Rectangle') {
      c.rect(from.x, from.y, to.x - from.x, to.y - from.y);
    } else {
      const cx = (from.x + to.x) / 2, cy = (from.y + to.y) / 2;
      c.ellipse(cx, cy, Math.abs(to.x - from.x) / 2, Math.abs(to.y - from.y) / 2, 0, 0, Math.PI * 2);
    }
    c.stroke();
  };

  const onDown = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    if (e.button !== 0) return;
    const c = ctx(), canvas = canvasRef.current;
    if (!c || !canvas) return;
    const p = point(e);
    if (tool === 'Fill') {
      const dpr = canvas.width / canvas.getBoundingClientRect().width;
      const image = c.getImageData(0, 0, canvas.width, canvas.height);
      if (floodFill(image.data, canvas.width, canvas.height, Math.floor(p.x * dpr), Math.floor(p.y * dpr), parseHexColour(colour))) {
        c.putImageData(image, 0, 0);
      }
      snapshot('Fill applied');
      return;
    }
    // The brush keeps its own pointer loop rather than the shared drag: a stroke
    // needs every point the pointer passes, not one per frame.
    canvas.setPointerCapture(e.pointerId);
    const saved = tool === 'Pencil' || tool === 'Eraser' ? null : c.getImageData(0, 0, canvas.width, canvas.height);
    drag.current = { x: p.x, y: p.y, saved };
    if (!saved) {
      stroke(c);
      c.beginPath();
      c.moveTo(p.x, p.y);
      c.lineTo(p.x, p.y);
      c.stroke();
    }
  };
  const onMove = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    const d = drag.current, c = ctx();
    if (!d || !c) return;
    const p = point(e);
    stroke(c);
    if (!d.saved) {
      c.beginPath();
      c.moveTo(d.x, d.y);
      c.lineTo(p.x, p.y);
      c.stroke();
      d.x = p.x;
      d.y = p.y;
    } else {
      c.putImageData(d.saved, 0, 0);
      shape(c, d, p);
    }
  };
  const onUp = () => {
    const c = ctx();
    if (!drag.current) return;
    drag.current = null;
    if (c) c.globalCompositeOperation = 'source-over';
    snapshot(`${tool} stroke`);
  };

  return (
    <div
      ref={rootRef}
      className="ow-paint"
      tabIndex={-1}
      onKeyDown={(e) => {
        if (!(e.ctrlKey || e.metaKey) || e.key.toLowerCase() !== 's') return;
        e.preventDefault();
        save(e.shiftKey);
      }}
    >
      <div className="ow-paint__toolbar" role="toolbar" aria-label="Paint tools">
        <button type="button" onClick={newCanvas}>New</button>
        <button type="button" onClick={open}>Open…</button>
        <button type="button" onClick={() => save(false)}>Save</button>
        <button type="button" title="Save As… — save a copy (PNG or resumable SVG)" onClick={() => save(true)}>Save As…</button>
        <span className="ow-paint__sep" />
        {TOOLS.map((t) => (
          <button
            key={t}
            type="button"
            aria-pressed={tool === t}
            className={tool === t ? 'is-active' : ''}
            onClick={() => {
              setTool(t);
              setStatus(`${t} selected`);
            }}
          >
            {t}
          </button>
        ))}
        <span className="ow-paint__sep" />
        <label>
          Color <input type="color" value={colour} onChange={(e) => setColour(e.target.value)} />
        </label>
        <label>
          Size <input type="range" min={1} max={32} value={size} onChange={(e) => setSize(Number(e.target.value))} />
          <span className="ow-paint__size">{size}</span>
        </label>
        <span className="ow-paint__sep" />
        <button type="button" onClick={undo} disabled={!canUndo(history)}>Undo</button>
        <button type="button" onClick={redo} disabled={!canRedo(history)}>Redo</button>
      </div>
      <div className="ow-paint__area" ref={areaRef}>
        <canvas
          ref={canvasRef}
          className="ow-paint__canvas"
          data-testid="paint-canvas"
          onPointerDown={onDown}
          onPointerMove={onMove}
          onPointerUp={onUp}
          onPointerCancel={onUp}
        />
      </div>
      <div className="ow-paint__status" role="status" data-testid="paint-status">{status}</div>
      <input
        ref={fileInput}
        type="file"
        hidden
        accept=".png,.jpg,.jpeg,.webp,image/png,image/jpeg,image/webp"
        onChange={(e) => {
          const file = e.target.files?.[0];
          e.target.value = '';
          if (file) void file.arrayBuffer().then((b) => showImage(new Uint8Array(b), file.name, null));
        }}
      />
      {picker && (
        <FilePicker
          mode={picker}
          stateKey="paint"
          {...(picker === 'open'
            ? { extensions: OPEN_EXTENSIONS }
            : { saveFormats: SAVE_FORMATS, defaultFilename: 'painting.svg', title: 'Save painting (.png or .svg)' })}
          onCancel={() => setPicker(null)}
          onConfirm={(p) => {
            const kind = picker;
            setPicker(null);
            void (kind === 'open' ? openPath(p) : saveTo(p));
          }}
        />
      )}
    </div>
  );
}
