// The Letters window: Undo and Redo, the toolbar tabs, the file name, the
// page with the editor, and the status line.
import { EditorContent, useEditor, useEditorState, type Editor } from '@tiptap/react';
import { useEffect, useState } from 'react';
import type { AppViewProps } from '../../shell/apps/appRecord';
import { HANDOVER, useHandover } from '../../shell/apps/handover';
import { documentWindowTitle } from '../../shell/office';
import { readString, STORAGE_KEYS, writeString } from '../../shell/storage';
import { Dialog } from '../../shell/ui/Dialog';
import { FilePicker, type FilePickerProps } from '../../shell/widgets/filePicker';
import { useDarkTheme } from '../../shell/ui/useDarkTheme';
import { useDiscardGuard } from '../../shell/ui/useDiscardGuard';
import { useWindowTitle } from '../../shell/ui/windowTitle';
import { useAiAvailable } from '../../shell/ui/useAiAvailable';
import { AiTab, LetterWriter } from './AiTools';
import { letterExtensions } from './extensions';
import { IMAGE_EXTENSIONS } from './fileTypes';
import { pdfNameFor } from './letterFile';
import { APP_ID, draftContent, flushDraft, useLettersStore } from './lettersStore';
import './letters.css';

type Tab = 'File' | 'Home' | 'Insert' | 'View' | 'AI';
type Picker = 'open' | 'saveAs' | 'image' | 'pdf';

const SAVE_FORMATS = [
  { extension: 'owdoc', label: 'Letters document (.owdoc)' },
  { extension: 'html', label: 'Web page (.html)' },
] as const;
const PDF_FORMAT = [{ extension: 'pdf', label: 'PDF (.pdf)' }] as const;

const FONTS: { label: string; value: string | null }[] = [
  { label: 'Default font', value: null },
  { label: 'Arial', value: 'Arial, Helvetica, sans-serif' },
  { label: 'Georgia', value: 'Georgia, serif' },
  { label: 'Times New Roman', value: '"Times New Roman", Times, serif' },
  { label: 'Courier New', value: '"Courier New", monospace' },
  { label: 'Verdana', value: 'Verdana, Geneva, sans-serif' },
];
const SPACINGS: { label: string; value: string | null }[] = [
  { label: 'Spacing', value: null },
  { label: 'Single', value: '1' },
  { label: '1.15', value: '1.15' },
  { label: '1.5', value: '1.5' },
  { label: 'Double', value: '2' },
];

function pathOf(value: unknown): string | null {
  const path = typeof value === 'object' && value !== null ? (value as { path?: unknown }).path : undefined;
  return typeof path === 'string' && path !== '' ? path : null;
}

/** The attribute of the paragraph at the caret, else of the heading. */
function blockAttribute(editor: Editor, name: string): string | null {
  const p = editor.getAttributes('paragraph')[name];
  if (typeof p === 'string' || typeof p === 'number') return String(p);
  const h = editor.getAttributes('heading')[name];
  return typeof h === 'string' || typeof h === 'number' ? String(h) : null;
}

function ToolButton(props: { label: string; active?: boolean; disabled?: boolean; onClick(): void; children?: React.ReactNode; title?: string }) {
  return (
    <button
      type="button"
      className={props.active ? 'is-active' : ''}
      aria-pressed={props.active === undefined ? undefined : props.active}
      aria-label={props.label}
      title={props.title ?? props.label}
      disabled={props.disabled}
      onMouseDown={(e) => e.preventDefault()}
      onClick={props.onClick}
    >
      {props.children ?? props.label}
    </button>
  );
}

/** Four text lines, each drawn from x1 to x2 on a 16-unit grid. */
function AlignIcon({ lines }: { lines: [number, number][] }) {
  return (
    <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="1.5" strokeLinecap="round">
      {lines.map(([x1, x2], i) => (
        <line key={i} x1={x1} x2={x2} y1={3 + i * 3.4} y2={3 + i * 3.4} />
      ))}
    </svg>
  );
}

/** Three items with a dot or a number before each: as narrow as the alignment icons, so the Home row fits the window. */
function ListIcon({ numbered }: { numbered: boolean }) {
  return (
    <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="1.5" strokeLinecap="round">
      {[3.5, 8, 12.5].map((y, i) =>
        numbered ? (
          <text key={y} x="0.5" y={y + 2.2} fontSize="6" fill="currentColor" stroke="none" fontFamily="sans-serif">
            {i + 1}
          </text>
        ) : (
          <circle key={y} cx="2" cy={y} r="1.1" fill="currentColor" stroke="none" />
        ),
      )}
      {[3.5, 8, 12.5].map((y) => (
        <line key={y} x1="6" x2="15" y1={y} y2={y} />
      ))}
    </svg>
  );
}

function HomeTab({ editor }: { editor: Editor }) {
  const state = useEditorState({
    editor,
    selector: ({ editor: e }) => ({
      h1: e.isActive('heading', { level: 1 }),
      h2: e.isActive('heading', { level: 2 }),
      h3: e.isActive('heading', { level: 3 }),
      bold: e.isActive('bold'),
      italic: e.isActive('italic'),
      underline: e.isActive('underline'),
      strike: e.isActive('strike'),
      align: (blockAttribute(e, 'textAlign') ?? 'left') as string,
      font: blockAttribute(e, 'fontFamily'),
      spacing: blockAttribute(e, 'lineHeight'),
      bullet: e.isActive('bulletList'),
      ordered: e.isActive('orderedList'),
      quote: e.isActive('blockquote'),
      image: e.isActive('image'),
    }),
  });
  const chain = () => editor.chain().focus();
  const align = (value: 'left' | 'center' | 'right' | 'justify') => {
    if (state.image) {
      if (value !== 'justify') chain().updateAttributes('image', { align: value }).run();
      return;
    }
    chain().setTextAlign(value).run();
  };
  const fontValue = FONTS.find((f) => f.value === state.font)?.label ?? 'Default font';
  const spacingValue = SPACINGS.find((s) => s.value === state.spacing)?.label ?? 'Spacing';
  return (
    <>
      <ToolButton label="Heading 1" active={state.h1} onClick={() => chain().toggleHeading({ level: 1 }).run()}>H1</ToolButton>
      <ToolButton label="Heading 2" active={state.h2} onClick={() => chain().toggleHeading({ level: 2 }).run()}>H2</ToolButton>
      <ToolButton label="Heading 3" active={state.h3} onClick={() => chain().toggleHeading({ level: 3 }).run()}>H3</ToolButton>
      <span className="ow-letters__sep" aria-hidden="true" />
      <ToolButton label="Bold" active={state.bold} onClick={() => chain().toggleBold().run()}><b>B</b></ToolButton>
      <ToolButton label="Italic" active={state.italic} onClick={() => chain().toggleItalic().run()}><i>I</i></ToolButton>
      <ToolButton label="Underline" active={state.underline} onClick={() => chain().toggleUnderline().run()}><u>U</u></ToolButton>
      <ToolButton label="Strikethrough" active={state.strike} onClick={() => chain().toggleStrike().run()}><s>S</s></ToolButton>
      <span className="ow-letters__sep" aria-hidden="true" />
      <ToolButton label="Align left" active={state.align === 'left'} onClick={() => align('left')}><AlignIcon lines={[[2, 14], [2, 10], [2, 14], [2, 8]]} /></ToolButton>
      <ToolButton label="Align center" active={state.align === 'center'} onClick={() => align('center')}><AlignIcon lines={[[2, 14], [4, 12], [2, 14], [5, 11]]} /></ToolButton>
      <ToolButton label="Align right" active={state.align === 'right'} onClick={() => align('right')}><AlignIcon lines={[[2, 14], [6, 14], [2, 14], [8, 14]]} /></ToolButton>
      <ToolButton label="Justify" active={state.align === 'justify'} onClick={() => align('justify')}><AlignIcon lines={[[2, 14], [2, 14], [2, 14], [2, 9]]} /></ToolButton>
      <span className="ow-letters__sep" aria-hidden="true" />
      <select
        aria-label="Font"
        value={fontValue}
        onChange={(e) => {
          const value = FONTS.find((f) => f.label === e.target.value)?.value ?? null;
          if (value === null) chain().unsetFontFamily().run();
          else chain().setFontFamily(value).run();
        }}
      >
        {FONTS.map((f) => (
          <option key={f.label}>{f.label}</option>
        ))}
      </select>
      <select
        aria-label="Line spacing"
        value={spacingValue}
        onChange={(e) => {
          const value = SPACINGS.find((s) => s.label === e.target.value)?.value ?? null;
          if (value === null) chain().unsetLineHeight().run();
          else chain().setLineHeight(value).run();
        }}
      >
        {SPACINGS.map((s) => (
          <option key={s.label}>{s.label}</option>
        ))}
      </select>
      <span className="ow-letters__sep" aria-hidden="true" />
      <ToolButton label="Bullet list" active={state.bullet} onClick={() => chain().toggleBulletList().run()}><ListIcon numbered={false} /></ToolButton>
      <ToolButton label="Numbered list" active={state.ordered} onClick={() => chain().toggleOrderedList().run()}><ListIcon numbered /></ToolButton>
      <ToolButton label="Quote" active={state.quote} onClick={() => chain().toggleBlockquote().run()}>❝</ToolButton>
    </>
  );
}

function LinkDialog({ editor, onClose }: { editor: Editor; onClose(): void }) {
  const current = editor.getAttributes('link').href;
  const [value, setValue] = useState(typeof current === 'string' && current !== '' ? current : 'https://');
  const store = useLettersStore.getState;
  const apply = () => {
    const url = value.trim();
    onClose();
    if (url === '') {
      editor.chain().focus().extendMarkRange('link').unsetLink().run();
      return;
    }
    if (!editor.chain().focus().extendMarkRange('link').setLink({ href: url }).run()) store().showError('Links can only lead to http, https or mailto addresses.');
  };
  return (
    <Dialog
      title="Link"
      onClose={onClose}
      onSubmit={apply}
      className="ow-letters__dialog"
      buttons={
        <>
          <button type="button" onClick={onClose}>Cancel</button>
          <button type="submit" className="is-primary">OK</button>
        </>
      }
    >
      <label>
        Link URL (leave empty to remove):
        <input value={value} onChange={(e) => setValue(e.target.value)} data-testid="letters-link-input" />
      </label>
    </Dialog>
  );
}

function ImportDialog() {
  const prompt = useLettersStore((s) => s.importPrompt);
  const store = useLettersStore.getState;
  if (!prompt) return null;
  return (
    <Dialog
      title="Not a Letters document"
      role="alertdialog"
      onClose={() => store().cancelImport()}
      className="ow-letters__dialog"
      testId="letters-import-dialog"
      initialFocus=".ow-dialog__buttons button"
      buttons={
        <>
          <button type="button" onClick={() => store().cancelImport()}>Cancel</button>
          <button type="button" className="is-primary" onClick={() => store().confirmImport()}>Import anyway</button>
        </>
      }
    >
      <p>
        “{prompt.name}” wasn’t created by Letters. Opening it imports only the formatting Letters supports — other styling, scripts and page layout are dropped. Your current
        document will be replaced.
      </p>
    </Dialog>
  );
}

function usePaperMode(): [boolean, () => void] {
  const desktopDark = useDarkTheme();
  const [stored, setStored] = useState(() => readString(STORAGE_KEYS.lettersPaperMode));
  const dark = stored === 'dark' ? true : stored === 'light' ? false : desktopDark;
  const toggle = () => {
    const next = dark ? 'light' : 'dark';
    writeString(STORAGE_KEYS.lettersPaperMode, next);
    setStored(next);
  };
  return [dark, toggle];
}

export default function LettersApp(_props: AppViewProps) {
  const filename = useLettersStore((s) => s.filename);
  const changed = useLettersStore((s) => s.changed);
  const info = useLettersStore((s) => s.info);
  const error = useLettersStore((s) => s.error);
  const busy = useLettersStore((s) => s.busy);
  const generating = useLettersStore((s) => s.generating);
  const store = useLettersStore.getState;
  const [tab, setTab] = useState<Tab>('Home');
  const [picker, setPicker] = useState<Picker | null>(null);
  const [linking, setLinking] = useState(false);
  const [writing, setWriting] = useState(false);
  const [dark, togglePaper] = usePaperMode();
  const aiAvailable = useAiAvailable(APP_ID);
  const [initialContent] = useState(draftContent);

  const editor = useEditor({
    extensions: letterExtensions(),
    content: initialContent,
    // The draft is our own HTML: its spaces are the typed ones.
    parseOptions: { preserveWhitespace: true },
    immediatelyRender: true,
    shouldRerenderOnTransaction: false,
    editorProps: { attributes: { class: 'ow-letters__editor', 'aria-label': 'Letter', 'data-testid': 'letters-editor', spellcheck: 'true' } },
    onUpdate: () => store().markChanged(),
  });

  useEffect(() => {
    store().attach(editor);
    return () => {
      flushDraft();
      store().attach(null);
      // A question or an export still open belongs to the window that closes.
      store().cancelImport();
      store().cancelPdf();
    };
  }, [editor, store]);

  const history = useEditorState({ editor, selector: ({ editor: e }) => ({ undo: e.can().undo(), redo: e.can().redo() }) });

  const { guard, question } = useDiscardGuard(() => store().changed, filename);
  useWindowTitle(documentWindowTitle(filename, 'Letters', changed));
  useHandover(HANDOVER.letters, (value) => {
    const path = pathOf(value);
    if (path) guard(() => void store().open(path));
  });

  const save = () => {
    if (store().sourcePath === null) setPicker('saveAs');
    else void store().save();
  };
  const exportPdf = async () => {
    if (await store().generatePdf()) setPicker('pdf');
  };

  const pickers: Record<Picker, Pick<FilePickerProps, 'mode' | 'extensions' | 'saveFormats' | 'defaultFilename' | 'stateKey'>> = {
    open: { mode: 'open', extensions: ['owdoc', 'html'], stateKey: 'letters' },
    saveAs: { mode: 'save', saveFormats: SAVE_FORMATS, defaultFilename: filename, stateKey: 'letters' },
    image: { mode: 'open', extensions: IMAGE_EXTENSIONS, stateKey: 'letters-image' },
    pdf: { mode: 'save', saveFormats: PDF_FORMAT, defaultFilename: pdfNameFor(filename), stateKey: 'letters' },
  };
  const confirm = (which: Picker, path: string) => {
    if (which === 'open') void store().open(path);
    else if (which === 'saveAs') void store().save(path);
    else if (which === 'image') void store().insertImage(path);
    else void store().savePdf(path);
  };

  const onKeyDown = (e: React.KeyboardEvent) => {
    if (!(e.ctrlKey || e.metaKey) || e.altKey || e.key.toLowerCase() !== 's') return;
    e.preventDefault();
    if (e.shiftKey) setPicker('saveAs');
    else save();
  };

  const tabs: Tab[] = aiAvailable ? ['File', 'Home', 'Insert', 'View', 'AI'] : ['File', 'Home', 'Insert', 'View'];
  const shownTab = tabs.includes(tab) ? tab : 'Home';

  return (
    <div className={`ow-letters${dark ? ' is-dark-paper' : ''}`} data-testid="letters-app" onKeyDown={onKeyDown}>
      <div className="ow-letters__bar">
        <ToolButton label="Undo" disabled={!history.undo} onClick={() => editor.chain().focus().undo().run()}>↶</ToolButton>
        <ToolButton label="Redo" disabled={!history.redo} onClick={() => editor.chain().focus().redo().run()}>↷</ToolButton>
        <div className="ow-letters__tabs" role="tablist" aria-label="Toolbar">
          {tabs.map((t) => (
            <button key={t} type="button" role="tab" aria-selected={t === shownTab} className={t === shownTab ? 'is-active' : ''} onClick={() => setTab(t)}>
              {t}
            </button>
          ))}
        </div>
        <span className="ow-letters__doc" data-testid="letters-document" title={filename}>
          {changed ? '● ' : ''}
          {filename}
        </span>
      </div>
      <div className="ow-letters__tools" role="toolbar" aria-label={shownTab}>
        {shownTab === 'File' && (
          <>
            <button type="button" disabled={busy} onClick={() => guard(() => store().newDocument())}>New</button>
            <button type="button" disabled={busy} onClick={() => guard(() => setPicker('open'))}>Open…</button>
            <button type="button" disabled={busy} onClick={save} data-testid="letters-save">Save</button>
            <button type="button" disabled={busy} onClick={() => setPicker('saveAs')}>Save As…</button>
            <button type="button" disabled={busy} onClick={() => void exportPdf()}>Export PDF</button>
          </>
        )}
        {shownTab === 'Home' && <HomeTab editor={editor} />}
        {shownTab === 'Insert' && (
          <>
            <button type="button" onMouseDown={(e) => e.preventDefault()} onClick={() => setLinking(true)}>Link</button>
            <button type="button" disabled={busy} onClick={() => setPicker('image')}>Insert image</button>
          </>
        )}
        {shownTab === 'View' && (
          <button
            type="button"
            aria-pressed={dark}
            title={dark ? 'Page: dark sheet — switch to white paper' : 'Page: white paper — switch to dark sheet'}
            aria-label={dark ? 'Page: dark sheet — switch to white paper' : 'Page: white paper — switch to dark sheet'}
            onClick={togglePaper}
          >
            {dark ? '☾ Dark sheet' : '☀ White paper'}
          </button>
        )}
        {shownTab === 'AI' && <AiTab editor={editor} onWriteLetter={() => setWriting(true)} />}
      </div>
      <div className="ow-letters__canvas">
        <div className="ow-letters__page">
          <EditorContent editor={editor} />
        </div>
      </div>
      <div className="ow-letters__status" aria-live="polite">
        {error ? (
          <span className="ow-letters__error" role="alert" data-testid="letters-error">{error}</span>
        ) : info ? (
          <span className="ow-letters__info" data-testid="letters-info">{info}</span>
        ) : null}
        {generating && (
          <button type="button" className="ow-letters__cancel" onClick={() => store().cancelPdf()}>Cancel</button>
        )}
      </div>
      {writing && <LetterWriter editor={editor} onClose={() => setWriting(false)} />}
      {linking && <LinkDialog editor={editor} onClose={() => setLinking(false)} />}
      <ImportDialog />
      {question}
      {picker && (
        <FilePicker
          {...pickers[picker]}
          onCancel={() => {
            if (picker === 'pdf') store().forgetPdf();
            setPicker(null);
          }}
          onConfirm={(path) => {
            setPicker(null);
            confirm(picker, path);
          }}
        />
      )}
    </div>
  );
}
