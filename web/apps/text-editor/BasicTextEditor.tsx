import { lazy, Suspense, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useStore } from 'zustand';
import type { AppViewProps } from '../../shell/apps/appRecord';
import { HANDOVER, useHandover } from '../../shell/apps/handover';
import { errorMessage, isLocalMode, isNativeShell, listen } from '../../shell/bridge';
import { useDiscardGuard } from '../../shell/ui/useDiscardGuard';
import { useWindowTitle } from '../../shell/ui/windowTitle';
import { CodeEditor } from './CodeEditor';
import {
  CHOOSER_ACCEPT,
  countsText,
  DEFAULT_FILENAME,
  DROP_REFUSED,
  dropBanner,
  isDroppable,
  lastSegment,
  openFailure,
  parseOpenRequest,
  OPEN_EXTENSIONS,
  proposedSaveName,
  windowTitle,
  type OpenRequest,
} from './document';
import type { Text } from '@codemirror/state';
import { createEditorStore, keepDraft } from './editorStore';
import { FilePicker, localPieces, readWorkspaceText, saveToWorkspace, saveWithDesktopDialog, writeLocalText } from './files';
import {
  blobPieces,
  cancelledMessage,
  FileTooLarge,
  OpenCancelled,
  progressLabel,
  PROGRESS_FROM_BYTES,
  readInPieces,
  type Progress,
  type ReadPiece,
} from './largeFile';
import { LANGUAGE_LABELS, languageOf, PLAIN_TEXT_LABEL } from './languages';
import './textEditor.css';

const MarkdownPreview = lazy(() => import('./MarkdownPreview'));

const PICKER_KEY = 'text-editor';

type Picker = { mode: 'open' } | { mode: 'save'; defaultFilename: string };

/** Inside the shell with a workspace server, the desktop's own dialogs are used. */
const usesDesktopDialogs = () => isNativeShell() && !isLocalMode();

function failure(error: unknown, fallback: string): string {
  const text = errorMessage(error).trim();
  return text || fallback;
}

interface DropPayload {
  paths?: unknown;
  position?: { x?: unknown; y?: unknown };
}

function droppedPaths(payload: unknown): string[] {
  const paths = (payload as DropPayload | null)?.paths;
  return Array.isArray(paths) ? paths.filter((p): p is string => typeof p === 'string' && p.trim() !== '') : [];
}

/** A file being read: what the window shows of it, and how to stop it. */
interface Loading {
  name: string;
  progress: Progress | null;
  controller: AbortController;
}

export default function BasicTextEditor(_props: AppViewProps) {
  const [store] = useState(createEditorStore);
  const filename = useStore(store, (s) => s.filename);
  const sourcePath = useStore(store, (s) => s.sourcePath);
  const dirty = useStore(store, (s) => s.dirty);
  const status = useStore(store, (s) => s.status);
  const preview = useStore(store, (s) => s.preview);
  const wordWrap = useStore(store, (s) => s.wordWrap);
  const lines = useStore(store, (s) => s.doc.lines);
  const chars = useStore(store, (s) => s.doc.length);

  const [picker, setPicker] = useState<Picker | null>(null);
  const [dropHover, setDropHover] = useState<string | null>(null);
  const [loading, setLoading] = useState<Loading | null>(null);
  const loadingRef = useRef<Loading | null>(null);
  const rootRef = useRef<HTMLDivElement>(null);
  const chooserRef = useRef<HTMLInputElement>(null);

  useWindowTitle(windowTitle(filename, dirty));
  useEffect(() => keepDraft(store), [store]);

  const language = languageOf(filename);
  const isMarkdown = language === 'markdown';
  useEffect(() => {
    if (!isMarkdown && store.getState().preview) store.getState().setPreview(false);
  }, [isMarkdown, store]);

  /** Unsaved changes are not thrown away without asking. */
  const { guard, question } = useDiscardGuard(() => store.getState().dirty, filename, 'ow-te__dialog');

  /** Stops an open in progress without a word: what replaces it speaks for itself. */
  const dropLoading = () => {
    const stopped = loadingRef.current;
    loadingRef.current = null;
    setLoading(null);
    stopped?.controller.abort();
  };

  // Whatever replaces the document stops a file still on its way, which
  // would otherwise replace it (and any typing since) when it came in.
  const show = (content: string | Text, name: string, path: string | null, status: string) => {
    dropLoading();
    store.getState().replaceDocument({ content, filename: name || DEFAULT_FILENAME, sourcePath: path }, status);
  };

  /** Starts an open; a newer open or Cancel stops it, and only the current one may show its file. */
  const beginLoading = (name: string): Loading => {
    dropLoading();
    const current: Loading = { name, progress: null, controller: new AbortController() };
    loadingRef.current = current;
    setLoading(current);
    store.getState().setStatus(`Opening ${name}…`);
    return current;
  };

  const endLoading = (current: Loading) => {
    if (loadingRef.current !== current) return;
    loadingRef.current = null;
    setLoading(null);
  };

  /**
   * Reads a file in pieces and shows it, keeping the current document until
   * the whole file is there.
   */
  const load = async (name: string, pieces: ReadPiece, opened: (doc: Text) => void, failed: (error: unknown) => void) => {
    const current = beginLoading(name);
    const onProgress = (progress: Progress) => {
      if (loadingRef.current !== current || progress.size < PROGRESS_FROM_BYTES) return;
      current.progress = progress;
      setLoading({ ...current });
    };
    try {
      const doc = await readInPieces(name, pieces, { signal: current.controller.signal, onProgress });
      if (loadingRef.current === current) opened(doc);
    } catch (error) {
      if (error instanceof OpenCancelled) {
        // A newer open took over: it speaks for itself.
        if (loadingRef.current === current) store.getState().setStatus(cancelledMessage(name));
      } else if (error instanceof FileTooLarge) {
        store.getState().setStatus(error.message);
      } else {
        failed(error);
      }
    } finally {
      endLoading(current);
    }
  };

  /** A file of the workspace comes in one answer. */
  const openWorkspace = async (path: string, name: string, status: string, shownName: string) => {
    const current = beginLoading(shownName);
    try {
      const content = await readWorkspaceText(path);
      if (loadingRef.current === current) show(content, name, path, status);
    } catch (error) {
      if (loadingRef.current === current) store.getState().setStatus(openFailure(shownName, errorMessage(error)));
    } finally {
      endLoading(current);
    }
  };

  const cancelLoading = () => loadingRef.current?.controller.abort();

  useEffect(() => () => loadingRef.current?.controller.abort(), []);

  const openLocal = (path: string, name: string, status: string, fallbackName: string) =>
    load(
      name,
      localPieces(path),
      (doc) => show(doc, name, path, status),
      (error) => store.getState().setStatus(openFailure(fallbackName, errorMessage(error))),
    );

  const openRequest = async (request: OpenRequest) => {
    const name = request.filename || DEFAULT_FILENAME;
    if (request.content !== undefined) {
      show(request.content, name, request.path || null, `Opened ${name} in Text Editor.`);
      return;
    }
    const shownName = request.filename || lastSegment(request.path);
    const opened = request.source === 'local' ? openLocal : openWorkspace;
    await opened(request.path, name, `Opened ${name} in Text Editor.`, shownName);
  };

  useHandover(HANDOVER.textEditor, (value) => {
    const request = parseOpenRequest(value);
    if (request) guard(() => void openRequest(request));
  });

  const newDocument = () => guard(() => show('', DEFAULT_FILENAME, null, 'Started a new text document.'));

  const open = () =>
    guard(() => {
      if (usesDesktopDialogs()) chooserRef.current?.click();
      else setPicker({ mode: 'open' });
    });

  const openChosenFile = async (file: File | undefined) => {
    if (!file) return;
    await load(
      file.name,
      blobPieces(file),
      (doc) => show(doc, file.name, null, `Opened ${file.name}.`),
      (error) => store.getState().setStatus(openFailure(file.name, errorMessage(error))),
    );
  };

  const openPickedPath = async (path: string) => {
    const name = lastSegment(path);
    await (isLocalMode() ? openLocal : openWorkspace)(path, name, `Opened ${name}.`, name);
  };

  const saveAs = async () => {
    const { doc, filename: name } = store.getState();
    if (usesDesktopDialogs()) {
      try {
        const path = await saveWithDesktopDialog(proposedSaveName(name), doc.toString());
        if (path) store.getState().saved(doc, `Saved as ${lastSegment(path)}.`, path);
      } catch (error) {
        store.getState().setStatus(failure(error, 'Save As failed.'));
      }
      return;
    }
    setPicker({ mode: 'save', defaultFilename: name });
  };

  const savePickedPath = async (path: string) => {
    const { doc } = store.getState();
    const name = lastSegment(path);
    if (isLocalMode()) {
      try {
        await writeLocalText(path, doc.toString());
        store.getState().saved(doc, `Saved ${name}.`, path);
      } catch (error) {
        store.getState().setStatus(failure(error, 'Save failed.'));
      }
      return;
    }
    try {
      const saved = await saveToWorkspace(path, doc.toString());
      store.getState().saved(doc, `Saved ${lastSegment(saved)} to Razadozaz.`, saved);
    } catch {
      store.getState().setStatus('Save to Razadozaz failed.');
    }
  };

  const save = async () => {
    const { doc, sourcePath: path, filename: name, dirty: changed } = store.getState();
    if (!changed) return;
    if (!path) {
      await saveAs();
      return;
    }
    try {
      if (isNativeShell()) await writeLocalText(path, doc.toString());
      else await saveToWorkspace(path, doc.toString());
      store.getState().saved(doc, `Saved ${name}.`);
    } catch (error) {
      store.getState().setStatus(failure(error, 'Save failed.'));
    }
  };

  // Files dragged from the desktop onto this window.
  useEffect(() => {
    if (!isNativeShell()) return;
    const over = (payload: unknown): boolean => {
      const position = (payload as DropPayload | null)?.position;
      const root = rootRef.current;
      if (!root || typeof position?.x !== 'number' || typeof position.y !== 'number') return false;
      // The shell reports physical pixels.
      const scale = window.devicePixelRatio || 1;
      const hit = document.elementFromPoint(position.x / scale, position.y / scale);
      return hit !== null && root.contains(hit);
    };
    const hover = (payload: unknown) => {
      const paths = droppedPaths(payload);
      setDropHover(paths.length > 0 && over(payload) ? dropBanner(paths) : null);
    };
    const drop = (payload: unknown) => {
      setDropHover(null);
      const [first] = droppedPaths(payload);
      if (first === undefined || !over(payload)) return;
      if (!isDroppable(first)) {
        store.getState().setStatus(DROP_REFUSED);
        return;
      }
      guard(() => void openLocal(first, lastSegment(first), `Opened ${lastSegment(first)}.`, lastSegment(first)));
    };
    const subscriptions = [
      listen('orlinde://drag-enter', hover),
      listen('orlinde://drag-over', hover),
      listen('orlinde://drag-leave', () => setDropHover(null)),
      listen('orlinde://drag-drop', drop),
    ];
    return () => {
      for (const s of subscriptions) s.then((stop) => stop(), () => {});
    };
    // guard and show read the store and set state only: the first render's copies do as well as any.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the handlers read the store when they run; they need no renewal
  }, [store]);

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.defaultPrevented || !(e.ctrlKey || e.metaKey) || e.key.toLowerCase() !== 's') return;
    e.preventDefault();
    void (e.shiftKey ? saveAs() : save());
  };

  const languageLabel = language ? LANGUAGE_LABELS[language] : PLAIN_TEXT_LABEL;

  return (
    <div ref={rootRef} className="ow-te" onKeyDown={onKeyDown} data-testid="text-editor">
      <div className="ow-te__toolbar" role="toolbar" aria-label="Text Editor">
        <button type="button" onClick={newDocument}>
          New
        </button>
        <button type="button" onClick={open}>
          Open…
        </button>
        <button type="button" onClick={() => void save()} disabled={!dirty} title={sourcePath ? `Save changes to ${filename}` : 'Save…'}>
          Save
        </button>
        <button type="button" onClick={() => void saveAs()}>
          Save As…
        </button>
        <span className="ow-te__spacer" />
        {isMarkdown && (
          <button
            type="button"
            aria-pressed={preview}
            aria-label={preview ? 'Back to editing' : 'Render Markdown (read-only preview)'}
            title={preview ? 'Back to editing' : 'Render Markdown (read-only preview)'}
            onClick={() => store.getState().setPreview(!preview)}
            data-testid="markdown-toggle"
          >
            {preview ? 'Edit' : 'Preview'}
          </button>
        )}
        <button type="button" aria-pressed={wordWrap} onClick={() => store.getState().toggleWordWrap()}>
          Word Wrap
        </button>
        <span className="ow-te__language" title={`Syntax: ${languageLabel}`} data-testid="language-label">
          {languageLabel}
        </span>
      </div>
      {dropHover !== null && (
        <div className="ow-te__drop" role="status">
          {dropHover}
        </div>
      )}
      <div className="ow-te__body">
        <CodeEditor store={store} onSave={() => void save()} onSaveAs={() => void saveAs()} />
        {preview && (
          <Suspense fallback={<div className="ow-te__preview" />}>
            <MarkdownPreview text={store.getState().doc.toString()} title={`Preview of ${filename}`} />
          </Suspense>
        )}
      </div>
      {loading?.progress && (
        <div className="ow-te__loading" data-testid="open-progress">
          <progress
            max={100}
            value={progressLabel(loading.progress).percent}
            aria-label={`Opening ${loading.name}`}
            aria-valuetext={progressLabel(loading.progress).text}
          />
          <span className="ow-te__loading-text">{progressLabel(loading.progress).text}</span>
          <button type="button" onClick={cancelLoading}>
            Cancel
          </button>
        </div>
      )}
      <div className="ow-te__status" data-testid="editor-status">
        <span className="ow-te__message" role="status">
          {status}
        </span>
        <span className="ow-te__counts">{countsText(lines, chars)}</span>
        <span className="ow-te__hint">⌘F find · ⌘S save · ⇧⌘S save as</span>
      </div>
      <input
        ref={chooserRef}
        type="file"
        accept={CHOOSER_ACCEPT}
        hidden
        onChange={(e) => {
          void openChosenFile(e.target.files?.[0]);
          e.target.value = '';
        }}
      />
      {picker && (
        <FilePicker
          mode={picker.mode}
          stateKey={PICKER_KEY}
          extensions={OPEN_EXTENSIONS}
          {...(picker.mode === 'save' ? { defaultFilename: picker.defaultFilename } : {})}
          onCancel={() => setPicker(null)}
          onConfirm={(path) => {
            setPicker(null);
            void (picker.mode === 'open' ? openPickedPath(path) : savePickedPath(path));
          }}
        />
      )}
      {question}
    </div>
  );
}
