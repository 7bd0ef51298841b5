// The Slides window: the toolbar with the file commands, the inserts and the
// selected element's tools; the slide list; the canvas; presenting.
import { memo, useEffect, useRef, useState } from 'react';
import type { AppViewProps } from '../../shell/apps/appRecord';
import { HANDOVER, useHandover } from '../../shell/apps/handover';
import { documentWindowTitle } from '../../shell/office';
import { FilePicker, type FilePickerProps } from '../../shell/widgets/filePicker';
import { MenuList } from '../../shell/ui/menus';
import { usePressOutside } from '../../shell/ui/usePressOutside';
import { useDiscardGuard } from '../../shell/ui/useDiscardGuard';
import { useWindowTitle } from '../../shell/ui/windowTitle';
import { ColourField, colourFieldValue, ElementTools } from './ElementTools';
import { IconPicker } from './IconPicker';
import { IMAGE_EXTENSIONS, loadImageDataUrl } from '../../shell/office';
import { newConnector, newIcon, newLine, newRect, newShape, newTable, newText, type ShapeKind, type Slide } from './model';
import { PresentView } from './PresentView';
import { SlideCanvas } from './SlideCanvas';
import { StaticSlide } from './SlideElements';
import { useSlidesStore } from './slidesStore';
import './slides.css';

type Dialog = 'open' | 'saveAs' | 'image';

const SAVE_FORMATS = [
  { extension: 'owslide', label: 'Presentation (.owslide)' },
  { extension: 'json', label: 'JSON (.json)' },
] as const;

const PICKERS: Record<Dialog, (filename: string) => Pick<FilePickerProps, 'mode' | 'extensions' | 'saveFormats' | 'defaultFilename' | 'stateKey'>> = {
  open: () => ({ mode: 'open', extensions: ['owslide', 'json'], stateKey: 'slides' }),
  saveAs: (filename) => ({ mode: 'save', saveFormats: SAVE_FORMATS, defaultFilename: filename, stateKey: 'slides' }),
  image: () => ({ mode: 'open', extensions: IMAGE_EXTENSIONS, stateKey: 'slides-image' }),
};

const SHAPES: Array<[ShapeKind, string]> = [
  ['rect', 'Rectangle'],
  ['roundRect', 'Rounded rectangle'],
  ['ellipse', 'Ellipse'],
  ['triangle', 'Triangle'],
  ['diamond', 'Diamond'],
  ['arrow', 'Block arrow'],
];

const store = useSlidesStore.getState;

function pathOf(value: unknown): string | null {
  const path = typeof value === 'object' && value !== null ? (value as { path?: unknown }).path : undefined;
  return typeof path === 'string' && path !== '' ? path : null;
}

function message(e: unknown, fallback: string): string {
  return e instanceof Error && e.message ? e.message : fallback;
}

function ShapeMenu() {
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  usePressOutside(ref, () => setOpen(false), { enabled: open });
  return (
    <div ref={ref} className="ow-slides__menu-anchor">
      <button type="button" aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        Add shape
      </button>
      {open && (
        <MenuList
          className="ow-slides__menu"
          label="Add shape"
          testId="slides-shape-menu"
          onDone={() => setOpen(false)}
          items={SHAPES.map(([kind, label]) => ({ label, action: () => store().addElement(newShape(kind)) }))}
        />
      )}
    </div>
  );
}

/** True once the element has come near the visible part of its scroller; thumbnails far down a long deck wait until then. */
function useSeen(ref: React.RefObject<HTMLElement | null>): boolean {
  const [seen, setSeen] = useState(false);
  useEffect(() => {
    const el = ref.current;
    if (!el || seen) return;
    if (typeof IntersectionObserver === 'undefined') {
      setSeen(true);
      return;
    }
    const observer = new IntersectionObserver((entries) => {
      if (entries.some((e) => e.isIntersecting)) {
        setSeen(true);
        observer.disconnect();
      }
    }, { rootMargin: '400px' });
    observer.observe(el);
    return () => observer.disconnect();
  }, [ref, seen]);
  return seen;
}

const THUMB_SCALE = 0.15;

const Thumbnail = memo(function Thumbnail({ slide, index, current }: { slide: Slide; index: number; current: boolean }) {
  const ref = useRef<HTMLLIElement>(null);
  const seen = useSeen(ref);
  return (
    <li ref={ref}>
      <button
        type="button"
        className={`ow-slides__thumb${current ? ' is-current' : ''}`}
        aria-current={current ? 'true' : undefined}
        aria-label={`Slide ${index + 1}`}
        data-testid="slides-thumbnail"
        onClick={() => store().setCurrent(index)}
      >
        <span className="ow-slides__thumb-number" aria-hidden="true">{index + 1}</span>
        {seen ? (
          <StaticSlide slide={slide} scale={THUMB_SCALE} />
        ) : (
          <div className="ow-slides__frame" style={{ width: 960 * THUMB_SCALE, height: 540 * THUMB_SCALE, background: slide.background }} />
        )}
      </button>
    </li>
  );
});

function SlideList() {
  const slides = useSlidesStore((s) => s.deck.slides);
  const current = useSlidesStore((s) => s.current);
  return (
    <nav className="ow-slides__list" aria-label="Slides">
      <div className="ow-slides__list-actions">
        <button type="button" onClick={() => store().addSlide()} title="Add slide">Add slide</button>
        <button type="button" onClick={() => store().deleteSlide()} disabled={slides.length <= 1} title="Delete slide">Delete slide</button>
        <button type="button" onClick={() => store().moveSlide(-1)} disabled={current === 0} aria-label="Move slide up" title="Move slide up">↑</button>
        <button type="button" onClick={() => store().moveSlide(1)} disabled={current >= slides.length - 1} aria-label="Move slide down" title="Move slide down">↓</button>
      </div>
      <ol>
        {slides.map((s, i) => (
          <Thumbnail key={s.id} slide={s} index={i} current={i === current} />
        ))}
      </ol>
    </nav>
  );
}

function Status() {
  const info = useSlidesStore((s) => s.info);
  const error = useSlidesStore((s) => s.error);
  return (
    <div className="ow-slides__status" aria-live="polite">
      {error ? (
        <span className="ow-slides__error" role="alert" data-testid="slides-error">{error}</span>
      ) : info ? (
        <span data-testid="slides-info">{info}</span>
      ) : null}
    </div>
  );
}

function SelectedTools() {
  const selected = useSlidesStore((s) => {
    const slide = s.deck.slides[s.current];
    return s.selectedId ? (slide?.elements.find((e) => e.id === s.selectedId) ?? null) : null;
  });
  const range = useSlidesStore((s) => (s.tableSelection && s.tableSelection.tableId === s.selectedId ? s.tableSelection.range : null));
  if (!selected) return null;
  return (
    <>
      <ElementTools el={selected} range={range} />
      <button type="button" className="is-danger" onClick={() => store().deleteElement(selected.id)}>Delete element</button>
    </>
  );
}

export default function SlidesApp(_props: AppViewProps) {
  const filename = useSlidesStore((s) => s.filename);
  const changed = useSlidesStore((s) => s.changed);
  const busy = useSlidesStore((s) => s.busy);
  const presenting = useSlidesStore((s) => s.presenting);
  const background = useSlidesStore((s) => s.deck.slides[s.current]?.background);
  const [dialog, setDialog] = useState<Dialog | null>(null);
  const [iconsOpen, setIconsOpen] = useState(false);
  const { guard, question } = useDiscardGuard(() => store().changed, filename);

  useWindowTitle(documentWindowTitle(filename, 'Slides', changed));
  useHandover(HANDOVER.slides, (value) => {
    const path = pathOf(value);
    if (path) guard(() => void store().open(path));
  });

  const save = () => {
    if (store().sourcePath === null) setDialog('saveAs');
    else void store().save();
  };

  const onKeyDown = (e: React.KeyboardEvent) => {
    if (!(e.ctrlKey || e.metaKey) || e.altKey || e.key.toLowerCase() !== 's') return;
    e.preventDefault();
    // Text being typed in place belongs to what is saved: leaving the field commits it.
    if (e.target instanceof HTMLTextAreaElement) e.target.blur();
    if (e.shiftKey) setDialog('saveAs');
    else save();
  };

  const onConfirm = (path: string) => {
    const which = dialog;
    setDialog(null);
    if (which === 'open') void store().open(path);
    else if (which === 'saveAs') void store().save(path);
    else if (which === 'image') {
      loadImageDataUrl(path).then(
        (src) => store().addImage(src),
        (err: unknown) => store().showError(message(err, 'Failed to load the image.')),
      );
    }
  };

  return (
    <div className="ow-slides" data-testid="slides-app" onKeyDown={onKeyDown}>
      <div className="ow-slides__toolbar" role="toolbar" aria-label="Slides">
        <div className="ow-slides__group">
          <button type="button" onClick={() => guard(() => store().newDocument())} disabled={busy}>New</button>
          <button type="button" onClick={() => guard(() => setDialog('open'))} disabled={busy}>Open…</button>
          <button type="button" onClick={save} disabled={busy}>Save</button>
          <button type="button" onClick={() => setDialog('saveAs')} disabled={busy}>Save As…</button>
          <button type="button" onClick={() => void store().exportPdf()} disabled={busy}>Export PDF</button>
        </div>
        <div className="ow-slides__group ow-slides__trailing">
          <button type="button" className="is-primary" onClick={() => store().present()}>Present</button>
        </div>
        <span className="ow-slides__doc" data-testid="slides-document" title={filename}>
          {changed ? '● ' : ''}
          {filename}
        </span>
        {/* The inserts take a row of their own, so no single button is left to wrap alone. */}
        <span className="ow-slides__break" aria-hidden="true" />
        <div className="ow-slides__group">
          <button type="button" onClick={() => store().addElement(newText())}>Add text box</button>
          <button type="button" onClick={() => setDialog('image')}>Add image from your drive</button>
          <button type="button" onClick={() => store().addElement(newRect())}>Add rectangle</button>
          <button type="button" onClick={() => store().addElement(newTable(3, 3))}>Add table</button>
          <ShapeMenu />
          <button type="button" onClick={() => store().addElement(newLine())}>Add line</button>
          <button type="button" onClick={() => store().addElement(newConnector())}>Add connector</button>
          <button type="button" data-testid="slides-insert-icon" aria-expanded={iconsOpen} onClick={() => setIconsOpen((o) => !o)}>
            Insert icon
          </button>
          <ColourField label="Background" testId="slides-background" value={colourFieldValue(background, '#ffffff')} onChange={(v) => store().setBackground(v)} />
        </div>
      </div>
      <div className="ow-slides__toolrow" role="toolbar" aria-label="Selected element">
        <SelectedTools />
        <Status />
      </div>
      <div className="ow-slides__body">
        <SlideList />
        <SlideCanvas />
      </div>
      {dialog && (
        <FilePicker {...PICKERS[dialog](filename)} onCancel={() => setDialog(null)} onConfirm={onConfirm} />
      )}
      {iconsOpen && (
        <IconPicker
          onClose={() => setIconsOpen(false)}
          onPick={(id) => {
            setIconsOpen(false);
            store().addElement(newIcon(id));
          }}
        />
      )}
      {presenting !== null && <PresentView index={presenting} />}
      {question}
    </div>
  );
}
