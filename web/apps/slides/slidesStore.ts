// The open presentation: the deck, the current slide and selection, the
// document's name, source and changed flag, presenting, and the file
// operations of the toolbar.
import { create } from 'zustand';
import { fileNameOf, openFailureMessage, printHtml, readDocumentText, writeDocumentText } from '../../shell/office';
import { readJson, STORAGE_KEYS, writeJson } from '../../shell/storage';
import { removeElement } from './connectors';
import { completeFileName, printTitle, readDeck, serializeDeck } from './deckFile';
import { readDraft, UNTITLED } from './draft';
import { clampBox } from './geometry';
import { newDeck, newImage, newSlide, type Deck, type Slide, type SlideElement } from './model';
import { buildPrintPage } from './printPage';
import type { CellRange } from './tableOps';

export const APP_ID = 'slides';

export interface TableSelection {
  tableId: string;
  range: CellRange;
}

export interface SlidesState {
  deck: Deck;
  current: number;
  selectedId: string | null;
  tableSelection: TableSelection | null;
  filename: string;
  sourcePath: string | null;
  changed: boolean;
  info: string | null;
  error: string | null;
  busy: boolean;
  /** The slide shown while presenting, or null when not presenting. */
  presenting: number | null;
}

export interface SlidesActions {
  newDocument(): void;
  open(path: string): Promise<void>;
  save(path?: string): Promise<void>;
  exportPdf(): Promise<void>;
  setCurrent(index: number): void;
  addSlide(): void;
  deleteSlide(): void;
  moveSlide(by: -1 | 1): void;
  setBackground(colour: string): void;
  addElement(el: SlideElement): void;
  /** Replaces an element of the current slide. */
  updateElement(id: string, update: (el: SlideElement) => SlideElement): void;
  deleteElement(id: string): void;
  select(id: string | null): void;
  selectCells(selection: TableSelection | null): void;
  addImage(src: string, centre?: { x: number; y: number }): void;
  showInfo(text: string): void;
  showError(text: string): void;
  present(): void;
  presentStep(by: -1 | 1): void;
  exitPresent(): void;
}

function message(e: unknown, fallback: string): string {
  return e instanceof Error && e.message ? e.message : typeof e === 'string' && e ? e : fallback;
}

function initialState(): SlidesState {
  const draft = readDraft(readJson<unknown>(STORAGE_KEYS.slidesDraft, null));
  return {
    deck: draft.deck,
    current: 0,
    selectedId: null,
    tableSelection: null,
    filename: draft.filename,
    sourcePath: draft.sourcePath,
    changed: false,
    info: null,
    error: null,
    busy: false,
    presenting: null,
  };
}

/** A path whose file name gets ".owslide" when it has neither known extension. */
function completePath(path: string): string {
  const name = fileNameOf(path);
  const completed = completeFileName(name);
  return completed === name ? path : `${path}${completed.slice(name.length)}`;
}

export const useSlidesStore = create<SlidesState & SlidesActions>((set, get) => {
  const changeDeck = (deck: Deck, extra: Partial<SlidesState> = {}) => set({ deck, changed: true, info: null, ...extra });

  const withSlide = (index: number, f: (slide: Slide) => Slide): Deck => {
    const { deck } = get();
    const slides = deck.slides.slice();
    slides[index] = f(slides[index]!);
    return { slides };
  };

  const replaceDocument = (deck: Deck, filename: string, sourcePath: string | null, info: string) =>
    set({ deck, filename, sourcePath, info, error: null, current: 0, selectedId: null, tableSelection: null, changed: false });

  return {
    ...initialState(),

    newDocument: () => replaceDocument(newDeck(), UNTITLED, null, 'Started a new presentation.'),

    open: async (path) => {
      set({ busy: true, error: null });
      try {
        const text = await readDocumentText(path, APP_ID);
        const deck = readDeck(JSON.parse(text));
        const name = fileNameOf(path);
        replaceDocument(deck, name, path, `Opened ${name}.`);
      } catch (e) {
        const name = fileNameOf(path);
        set({ error: e instanceof SyntaxError ? `“${name}” is not a Slides presentation, or it is damaged.` : openFailureMessage(name, e, 'Failed to open the file.'), info: null });
      } finally {
        set({ busy: false });
      }
    },

    save: async (chosen) => {
      const path = chosen === undefined ? get().sourcePath : completePath(chosen);
      if (path === null) return;
      const name = fileNameOf(path);
      set({ busy: true, error: null });
      try {
        await writeDocumentText(path, serializeDeck(get().deck), APP_ID);
        set({ filename: name, sourcePath: path, changed: false, info: `Saved ${name}.` });
      } catch (e) {
        set({ error: message(e, 'Save failed.'), info: null });
      } finally {
        set({ busy: false });
      }
    },

    exportPdf: async () => {
      const { deck, filename } = get();
      const title = printTitle(filename);
      try {
        await printHtml(buildPrintPage(deck, title), title);
        set({ info: 'Opened the print dialog — choose "Print to File".', error: null });
      } catch (e) {
        set({ error: message(e, 'Export failed.'), info: null });
      }
    },

    setCurrent: (index) => {
      const { deck } = get();
      if (index < 0 || index >= deck.slides.length) return;
      set({ current: index, selectedId: null, tableSelection: null });
    },

    addSlide: () => {
      const { deck, current } = get();
      const slides = [...deck.slides.slice(0, current + 1), newSlide(), ...deck.slides.slice(current + 1)];
      changeDeck({ slides }, { current: current + 1, selectedId: null, tableSelection: null });
    },

    deleteSlide: () => {
      const { deck, current } = get();
      if (deck.slides.length <= 1) return;
      const slides = deck.slides.filter((_, i) => i !== current);
      changeDeck({ slides }, { current: Math.min(current, slides.length - 1), selectedId: null, tableSelection: null });
    },

    moveSlide: (by) => {
      const { deck, current } = get();
      const target = current + by;
      if (target < 0 || target >= deck.slides.length) return;
      const slides = deck.slides.slice();
      [slides[current], slides[target]] = [slides[target]!, slides[current]!];
      changeDeck({ slides }, { current: target });
    },

    setBackground: (colour) => {
      const { current } = get();
      changeDeck(withSlide(current, (s) => ({ ...s, background: colour })));
    },

    addElement: (el) => {
      const { current } = get();
      changeDeck(withSlide(current, (s) => ({ ...s, elements: [...s.elements, el] })), { selectedId: el.id, tableSelection: null });
    },

    updateElement: (id, update) => {
      const { current, deck } = get();
      const slide = deck.slides[current];
      const i = slide?.elements.findIndex((e) => e.id === id) ?? -1;
      if (!slide || i < 0) return;
      const next = update(slide.elements[i]!);
      if (next === slide.elements[i]) return;
      changeDeck(
        withSlide(current, (s) => {
          const elements = s.elements.slice();
          elements[i] = next;
          return { ...s, elements };
        }),
      );
    },

    deleteElement: (id) => {
      const { current, selectedId } = get();
      changeDeck(
        withSlide(current, (s) => ({ ...s, elements: removeElement(s.elements, id) })),
        selectedId === id ? { selectedId: null, tableSelection: null } : {},
      );
    },

    select: (id) => {
      const { selectedId, tableSelection } = get();
      if (selectedId === id) return;
      set({ selectedId: id, tableSelection: tableSelection && tableSelection.tableId === id ? tableSelection : null });
    },

    selectCells: (selection) => set({ tableSelection: selection, ...(selection ? { selectedId: selection.tableId } : {}) }),

    addImage: (src, centre) => {
      const el = newImage(src);
      if (centre) Object.assign(el, clampBox({ x: centre.x - el.w / 2, y: centre.y - el.h / 2, w: el.w, h: el.h }));
      get().addElement(el);
    },

    showInfo: (text) => set({ info: text, error: null }),
    showError: (text) => set({ error: text, info: null }),

    present: () => set({ presenting: get().current }),
    presentStep: (by) => {
      const { presenting, deck } = get();
      if (presenting === null) return;
      set({ presenting: Math.min(Math.max(presenting + by, 0), deck.slides.length - 1) });
    },
    exitPresent: () => set({ presenting: null }),
  };
});

// The draft follows changes of the deck, the name or the source. Writes are
// gathered, so a drag writes once when it rests instead of every frame.
let draftTimer: ReturnType<typeof setTimeout> | null = null;

function writeDraft(): void {
  draftTimer = null;
  const { deck, filename, sourcePath } = useSlidesStore.getState();
  writeJson(STORAGE_KEYS.slidesDraft, { deck, filename, sourcePath });
}

useSlidesStore.subscribe((state, previous) => {
  if (state.deck === previous.deck && state.filename === previous.filename && state.sourcePath === previous.sourcePath) return;
  if (draftTimer !== null) clearTimeout(draftTimer);
  draftTimer = setTimeout(writeDraft, 200);
});

if (typeof window !== 'undefined') {
  window.addEventListener('pagehide', () => {
    if (draftTimer !== null) {
      clearTimeout(draftTimer);
      writeDraft();
    }
  });
}
