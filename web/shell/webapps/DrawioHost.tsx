// draw.io in a window: the editor in a frame, speaking its JSON embedding
// protocol; diagrams open from and save to the user's Nextcloud drive
// through the server file service.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { AppViewProps } from '../apps/appRecord';
import { getApp } from '../apps/appRegistry';
import { readResourceFromServer, saveBinaryFileToWorkspace, saveTextFileToWorkspace } from '../server/files';
import { useDarkTheme } from '../ui/useDarkTheme';
import { FilePicker } from '../widgets/filePicker';
import { baseName, dataUrlBytes, DIAGRAM_ROOT, editorUrl, exportName, insideRoot, OUTSIDE_ROOT, readEditorMessage } from './drawioModel';
import { originOf } from './hostModel';
import './webapps.css';

const APP_ID = 'drawio';
const PICKER_KEY = 'drawio';

type Picker = { mode: 'open' } | { mode: 'save' } | { mode: 'export'; format: 'png' | 'svg'; data?: string };

const failure = (error: unknown) => (error instanceof Error && error.message ? error.message : String(error));

export default function DrawioHost({ appId }: AppViewProps) {
  const startUrl = getApp(appId)?.startUrl ?? '';
  if (!startUrl) return <p className="ow-webapp__notice">draw.io is not available. An admin must deploy it first.</p>;
  return <DiagramEditor startUrl={startUrl} />;
}

function DiagramEditor({ startUrl }: { startUrl: string }) {
  const dark = useDarkTheme();
  const frame = useRef<HTMLIFrameElement>(null);
  const origin = originOf(startUrl);
  const [src] = useState(() => editorUrl(startUrl, dark));
  const [ready, setReady] = useState(false);
  const [status, setStatus] = useState('');
  const [path, setPath] = useState<string | null>(null);
  const [picker, setPicker] = useState<Picker | null>(null);
  const pendingXml = useRef('');
  const lastXml = useRef('');
  const pathRef = useRef<string | null>(null);
  pathRef.current = path;

  const post = useCallback(
    (message: object) => {
      if (origin) frame.current?.contentWindow?.postMessage(JSON.stringify(message), origin);
    },
    [origin],
  );

  const load = useCallback(
    (xml: string, title: string | null) => post({ action: 'load', xml, autosave: 1, ...(title ? { title } : {}) }),
    [post],
  );

  const saveTo = useCallback(
    async (target: string, xml: string) => {
      setStatus('Saving…');
      try {
        await saveTextFileToWorkspace(target, xml, APP_ID);
        setPath(target);
        setStatus('Saved');
        post({ action: 'status', message: 'Saved', modified: false });
      } catch (error) {
        setStatus(`Save failed: ${failure(error)}`);
      }
    },
    [post],
  );

  useEffect(() => {
    const onMessage = (event: MessageEvent) => {
      if (!origin || event.origin !== origin || event.source !== frame.current?.contentWindow) return;
      const message = readEditorMessage(event.data);
      if (!message) return;
      switch (message.event) {
        case 'init':
          setReady(true);
          load(pendingXml.current, pathRef.current ? baseName(pathRef.current) : null);
          return;
        case 'save':
          lastXml.current = message.xml ?? lastXml.current;
          if (pathRef.current) void saveTo(pathRef.current, lastXml.current);
          else setPicker({ mode: 'save' });
          return;
        case 'autosave':
          lastXml.current = message.xml ?? lastXml.current;
          if (pathRef.current) void saveTo(pathRef.current, lastXml.current);
          return;
        case 'export':
          setPicker((p) => (p?.mode === 'export' && message.data ? { ...p, data: message.data } : p));
          return;
        default:
      }
    };
    window.addEventListener('message', onMessage);
    return () => window.removeEventListener('message', onMessage);
  }, [origin, load, saveTo]);

  const open = async (target: string) => {
    setStatus('Loading…');
    try {
      const resource = await readResourceFromServer(target);
      if (resource.kind !== 'file') throw new Error('not a file');
      pendingXml.current = resource.content;
      setPath(target);
      load(resource.content, baseName(target));
      setStatus('');
    } catch (error) {
      setStatus(`Open failed: ${failure(error)}`);
    }
  };

  const exportTo = async (target: string, data: string | undefined) => {
    const bytes = data ? dataUrlBytes(data) : null;
    if (!bytes) return setStatus('Export failed: bad image data');
    try {
      await saveBinaryFileToWorkspace(target, bytes, APP_ID);
      setStatus('Exported');
    } catch (error) {
      setStatus(`Export failed: ${failure(error)}`);
    }
  };

  const confirm = (target: string) => {
    const current = picker;
    setPicker(null);
    if (!current) return;
    if (!insideRoot(target)) return setStatus(OUTSIDE_ROOT);
    if (current.mode === 'open') void open(target);
    else if (current.mode === 'save') void saveTo(target, lastXml.current);
    else void exportTo(target, current.data);
  };

  const startExport = (format: 'png' | 'svg') => {
    setPicker({ mode: 'export', format });
    post({ action: 'export', format: format === 'png' ? 'xmlpng' : 'xmlsvg' });
  };

  const currentName = path ? baseName(path) : null;
  return (
    <div className="ow-webapp">
      <div className="ow-webapp__toolbar">
        <button type="button" onClick={() => setPicker({ mode: 'open' })}>
          Open
        </button>
        <button type="button" onClick={() => setPicker({ mode: 'save' })}>
          Save as
        </button>
        <button type="button" onClick={() => startExport('png')}>
          Export PNG
        </button>
        <button type="button" onClick={() => startExport('svg')}>
          Export SVG
        </button>
        <span role="status">{ready ? status : 'Loading draw.io…'}</span>
      </div>
      <iframe
        ref={frame}
        className="ow-webapp__frame"
        title="draw.io"
        src={src}
        sandbox="allow-scripts allow-forms allow-same-origin allow-popups allow-downloads"
      />
      {picker && (
        <FilePicker
          mode={picker.mode === 'open' ? 'open' : 'save'}
          stateKey={PICKER_KEY}
          rootDir={DIAGRAM_ROOT}
          extensions={picker.mode === 'open' ? ['drawio', 'xml'] : picker.mode === 'save' ? ['drawio'] : [picker.format]}
          title={picker.mode === 'open' ? 'Open diagram from Razadozaz' : picker.mode === 'save' ? 'Save diagram to Razadozaz' : `Export ${picker.format.toUpperCase()} to Razadozaz`}
          {...(picker.mode === 'save' ? { defaultFilename: currentName ?? 'Untitled.drawio' } : {})}
          {...(picker.mode === 'export' ? { defaultFilename: exportName(currentName, picker.format) } : {})}
          onCancel={() => setPicker(null)}
          onConfirm={confirm}
        />
      )}
    </div>
  );
}
