import { useCallback, useEffect, useRef, useState } from 'react';
import type { AppViewProps } from '../../shell/apps/appRecord';
import { HANDOVER, useHandover } from '../../shell/apps/handover';
import { errorMessage, isLocalMode, isNativeShell } from '../../shell/bridge';
import { baseName } from '../../shell/paths';
import { fs } from '../../shell/sdk';
import { FilePicker } from '../../shell/widgets/filePicker';
import { saveToDevice } from '../../shell/ui/saveToDevice';
import { useWindowTitle } from '../../shell/ui/windowTitle';
import { APP_ID, canvasPng, decodeFile, loadImage, readPath } from './paintFiles';
import { canRedo, canUndo, pushSnapshot, saveFormatOf, wrapPngInSvg, type History } from './paintModel';
import { PaintToolbar, type Tool } from './PaintToolbar';
import { useBrush } from './useBrush';
import './paint.css';

const OPEN_EXTENSIONS = ['png', 'jpg', 'jpeg', 'webp', 'gif', 'bmp', 'svg'];
const SAVE_FORMATS = [
  { extension: 'png', label: 'PNG image' },
  { extension: 'svg', label: 'SVG (resumable)' },
];
const MIN_W = 360;
const MIN_H = 280;

const inShellServerMode = () => isNativeShell() && !isLocalMode();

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
    if (canvas.width === Math.round(w * dpr) && canvas.height === Math.round(h * dpr)) return;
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

  // The canvas follows its own window, which the user resizes apart from the
  // browser window the desktop lives in.
  useEffect(() => {
    rebuild();
    const area = areaRef.current;
    if (!area || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => rebuild());
    observer.observe(area);
    return () => observer.disconnect();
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
      saveToDevice('painting.png', await canvasPng(canvasRef.current!));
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

  const brush = useBrush({ canvasRef, ctx, tool, colour, size, snapshot });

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
      <PaintToolbar
        tool={tool}
        colour={colour}
        size={size}
        canUndo={canUndo(history)}
        canRedo={canRedo(history)}
        onNew={newCanvas}
        onOpen={open}
        onSave={save}
        onTool={(t) => {
          setTool(t);
          setStatus(`${t} selected`);
        }}
        onColour={setColour}
        onSize={setSize}
        onUndo={undo}
        onRedo={redo}
      />
      <div className="ow-paint__area" ref={areaRef}>
        <canvas
          ref={canvasRef}
          className="ow-paint__canvas"
          data-testid="paint-canvas"
          onPointerDown={brush.onDown}
          onPointerMove={brush.onMove}
          onPointerUp={brush.onUp}
          onPointerCancel={brush.onUp}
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
