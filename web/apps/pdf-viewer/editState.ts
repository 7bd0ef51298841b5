// The edits a user has made to an opened PDF, kept apart from the file: a
// new value on every change, so that undo is a list of earlier values.

export type ImageFormat = 'png' | 'jpg';

export type PageEntry =
  | { id: string; kind: 'original'; index: number }
  | { id: string; kind: 'pdf'; docKey: string; index: number; width: number; height: number }
  | { id: string; kind: 'blank'; width: number; height: number }
  | { id: string; kind: 'image'; bytes: Uint8Array; format: ImageFormat; width: number; height: number };

/** A placed image; position and size are fractions of the page, origin top-left. */
export interface PlacedSignature {
  id: string;
  pageId: string;
  bytes: Uint8Array;
  format: ImageFormat;
  x: number;
  y: number;
  w: number;
  h: number;
}

/** A free-text stamp; `x`, `y` are fractions of the page at the text's top-left. */
export interface TextStamp {
  id: string;
  pageId: string;
  text: string;
  x: number;
  y: number;
  size: number;
}

export interface EditState {
  pages: PageEntry[];
  signatures: PlacedSignature[];
  formValues: Record<string, string>;
  texts: TextStamp[];
  rotations: Record<string, number>;
  flatten?: boolean;
}

export const BLANK_PAGE = { width: 612, height: 792 } as const;
export const TEXT_SIZE = { initial: 14, min: 6, max: 96, step: 2 } as const;
export const HISTORY_LIMIT = 100;

export const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));

export function originalPageId(index: number): string {
  return `orig-${index}`;
}

export function initialEditState(pageCount: number): EditState {
  return {
    pages: Array.from({ length: pageCount }, (_, index) => ({ id: originalPageId(index), kind: 'original', index })),
    signatures: [],
    formValues: {},
    texts: [],
    rotations: {},
  };
}

/** True when the pages are exactly the opened file's pages in their order. */
export function keepsOriginalPages(state: EditState, pageCount: number): boolean {
  return state.pages.length === pageCount && state.pages.every((p, i) => p.kind === 'original' && p.index === i);
}

export function isChanged(state: EditState, pageCount: number): boolean {
  return (
    !keepsOriginalPages(state, pageCount) ||
    state.signatures.length > 0 ||
    Object.keys(state.formValues).length > 0 ||
    state.texts.some((t) => t.text.trim() !== '') ||
    Object.values(state.rotations).some((r) => r !== 0) ||
    state.flatten === true
  );
}

// ---- pages -------------------------------------------------------------------------------

/** New pages go after the selected page, else at the end. */
export function insertPages(state: EditState, pages: PageEntry[], afterId: string | null): EditState {
  const at = afterId === null ? -1 : state.pages.findIndex((p) => p.id === afterId);
  const index = at < 0 ? state.pages.length : at + 1;
  return { ...state, pages: [...state.pages.slice(0, index), ...pages, ...state.pages.slice(index)] };
}

/** Removes a page with what is placed on it; the last page stays. */
export function removePage(state: EditState, pageId: string): EditState {
  if (state.pages.length <= 1 || !state.pages.some((p) => p.id === pageId)) return state;
  const rotations = { ...state.rotations };
  delete rotations[pageId];
  return {
    ...state,
    pages: state.pages.filter((p) => p.id !== pageId),
    signatures: state.signatures.filter((s) => s.pageId !== pageId),
    texts: state.texts.filter((t) => t.pageId !== pageId),
    rotations,
  };
}

/** Moves a page to position `to` of the list without it. */
export function movePage(state: EditState, pageId: string, to: number): EditState {
  const from = state.pages.findIndex((p) => p.id === pageId);
  if (from < 0) return state;
  const rest = state.pages.filter((p) => p.id !== pageId);
  const target = clamp(Math.round(to), 0, rest.length);
  if (target === from) return state;
  return { ...state, pages: [...rest.slice(0, target), state.pages[from]!, ...rest.slice(target)] };
}

export function normaliseRotation(degrees: number): number {
  return (((Math.round(degrees / 90) * 90) % 360) + 360) % 360;
}

/** Adds -90 or +90 to a page's extra rotation; 0 is not kept. */
export function rotatePage(state: EditState, pageId: string, delta: number): EditState {
  const next = normaliseRotation((state.rotations[pageId] ?? 0) + delta);
  const rotations = { ...state.rotations };
  if (next === 0) delete rotations[pageId];
  else rotations[pageId] = next;
  return { ...state, rotations };
}

// ---- placed items ------------------------------------------------------------------------

export const SIGNATURE_MIN = 0.03;

/** Where a new signature lands: 30 % of the page wide, right and low, keeping the image's aspect. */
export function signaturePlacement(pageAspect: number, imageAspect: number): { x: number; y: number; w: number; h: number } {
  const w = 0.3;
  const h = clamp((0.3 * pageAspect) / imageAspect, SIGNATURE_MIN, 0.9);
  return { x: 0.62, y: Math.min(0.78, 1 - h), w, h };
}

/** A corner drag: the width as asked within the page, the height following the image's aspect. */
export function resizedSignature(sig: { x: number; y: number }, wantedW: number, pageAspect: number, imageAspect: number): { w: number; h: number } {
  const w = clamp(wantedW, SIGNATURE_MIN, Math.max(SIGNATURE_MIN, 1 - sig.x));
  const h = clamp((w * pageAspect) / imageAspect, SIGNATURE_MIN, Math.max(SIGNATURE_MIN, 1 - sig.y));
  return { w, h };
}

export function updateSignature(state: EditState, id: string, patch: Partial<Omit<PlacedSignature, 'id' | 'bytes' | 'format'>>): EditState {
  return { ...state, signatures: state.signatures.map((s) => (s.id === id ? { ...s, ...patch } : s)) };
}

export function updateText(state: EditState, id: string, patch: Partial<Omit<TextStamp, 'id'>>): EditState {
  return {
    ...state,
    texts: state.texts.map((t) => {
      if (t.id !== id) return t;
      const next = { ...t, ...patch };
      next.size = clamp(next.size, TEXT_SIZE.min, TEXT_SIZE.max);
      return next;
    }),
  };
}

export function removeItem(state: EditState, id: string): EditState {
  return { ...state, signatures: state.signatures.filter((s) => s.id !== id), texts: state.texts.filter((t) => t.id !== id) };
}

export function setFormValue(state: EditState, name: string, value: string): EditState {
  return { ...state, formValues: { ...state.formValues, [name]: value } };
}

// ---- history -----------------------------------------------------------------------------

export interface History {
  present: EditState;
  past: EditState[];
  future: EditState[];
  /** The grouping key of the last change; a change with the same key joins its step. */
  group: string | null;
}

export function newHistory(present: EditState): History {
  return { present, past: [], future: [], group: null };
}

export function commit(history: History, next: EditState, group: string | null = null): History {
  if (next === history.present) return history;
  const joins = group !== null && group === history.group && history.past.length > 0;
  const past = joins ? history.past : [...history.past, history.present].slice(-HISTORY_LIMIT);
  return { present: next, past, future: [], group };
}

export function undo(history: History): History {
  const previous = history.past[history.past.length - 1];
  if (!previous) return history;
  return { present: previous, past: history.past.slice(0, -1), future: [history.present, ...history.future], group: null };
}

export function redo(history: History): History {
  const next = history.future[0];
  if (!next) return history;
  return { present: next, past: [...history.past, history.present], future: history.future.slice(1), group: null };
}

// ---- view --------------------------------------------------------------------------------

export const ZOOM = { min: 0.4, max: 4, step: 0.2, initial: 1.2 } as const;

export function clampZoom(scale: number): number {
  return Math.round(clamp(scale, ZOOM.min, ZOOM.max) * 100) / 100;
}

export function zoomStep(scale: number, direction: 1 | -1): number {
  return clampZoom(scale + direction * ZOOM.step);
}

/** The scale at which the first page fills the view's width less its margins. */
export function fitWidthScale(viewWidth: number, pageWidth: number, narrow: boolean): number {
  if (pageWidth <= 0) return ZOOM.initial;
  return clampZoom((viewWidth - (narrow ? 20 : 36)) / pageWidth);
}

export function pageCountText(n: number): string {
  return `${n} ${n === 1 ? 'page' : 'pages'}`;
}

/**
 * A point given as fractions of a page box as shown turned by `extra`
 * degrees clockwise, as fractions of the page before that turn.
 */
export function unrotateFraction(u: number, v: number, extra: number): { x: number; y: number } {
  switch (normaliseRotation(extra)) {
    case 90:
      return { x: v, y: 1 - u };
    case 180:
      return { x: 1 - u, y: 1 - v };
    case 270:
      return { x: 1 - v, y: u };
    default:
      return { x: u, y: v };
  }
}
