// The desktop's one modal dialog, drawn inside the window it belongs to.
// It keeps the keyboard inside while open, gives focus back to whatever had it
// when it closes, and shares Escape's stack with menus and panels so the
// innermost layer closes first. The card never grows past the box it is in:
// its body scrolls while the title and the button row stay in view, so the
// buttons cannot slide under the dock or off a small window.
import { useLayoutEffect, useMemo, useRef, useState, type FormEvent, type DOMAttributes, type KeyboardEvent, type ReactNode, type RefObject } from 'react';
import { DESKTOP_OVERLAY } from './desktopOverlay';
import { closeInnermostLayer, useEscapeToClose } from './useEscapeToClose';
import './dialog.css';

export interface DialogProps {
  title: string;
  /** Escape, the close button and (when asked) a press outside. */
  onClose(): void;
  children?: ReactNode | undefined;
  /** The row of actions at the bottom: always visible. */
  buttons?: ReactNode | undefined;
  /** The card becomes a form: Enter in a field submits, the buttons may be `type="submit"`. */
  onSubmit?(): void;
  /** Extra class on the card (its width and the app's own look). */
  className?: string | undefined;
  bodyClassName?: string | undefined;
  testId?: string | undefined;
  /** A ✕ in the title row. */
  closeButton?: boolean | undefined;
  /** Things beside the title (a toolbar, a status). */
  headerExtra?: ReactNode | undefined;
  /** A press on the scrim around the card closes it. */
  closeOnPressOutside?: boolean | undefined;
  /** What takes focus on opening (a CSS selector inside the card); default: the first field, else the first action. */
  initialFocus?: string | undefined;
  /** Escape is the view's own for now (a drawing in progress, a picker over the dialog). */
  escapeDisabled?: boolean | undefined;
  /** `alertdialog` for a question that interrupts the work. */
  role?: 'dialog' | 'alertdialog' | undefined;
  /** Drawn over the whole card (a drop target's hint). */
  cover?: ReactNode | undefined;
  /** Handlers for the card itself (drops, pastes). */
  cardEvents?: Pick<DOMAttributes<HTMLElement>, 'onDragOver' | 'onDragLeave' | 'onDrop' | 'onPaste'> | undefined;
  /** Over the whole desktop rather than its window (the file picker): embedded views step aside. */
  overDesktop?: boolean | undefined;
}

const FOCUSABLE = 'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), iframe, [contenteditable="true"], [tabindex]:not([tabindex="-1"])';

function focusables(root: HTMLElement): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE)).filter((el) => el.getClientRects().length > 0 && !el.closest('[inert]'));
}

function firstFocus(card: HTMLElement, selector: string | undefined): HTMLElement {
  if (selector) {
    const chosen = card.querySelector<HTMLElement>(selector);
    if (chosen) return chosen;
  }
  const body = card.querySelector<HTMLElement>('.ow-dialog__body');
  const field = body?.querySelector<HTMLElement>('input:not([disabled]):not([type="hidden"]), textarea:not([disabled]), select:not([disabled]), [contenteditable="true"]');
  if (field) return field;
  const action = card.querySelector<HTMLElement>('.ow-dialog__buttons button:not([disabled])');
  return action ?? focusables(card).find((el) => !el.classList.contains('ow-dialog__close')) ?? card;
}

export function Dialog({
  title,
  onClose,
  children,
  buttons,
  onSubmit,
  className,
  bodyClassName,
  testId,
  closeButton = false,
  headerExtra,
  closeOnPressOutside = false,
  initialFocus,
  escapeDisabled = false,
  cover,
  cardEvents,
  role = 'dialog',
  overDesktop = false,
}: DialogProps) {
  const scrimRef = useRef<HTMLDivElement>(null);
  const cardRef = useRef<HTMLElement>(null);
  const firstSelector = useRef(initialFocus);

  useEscapeToClose(onClose, !escapeDisabled, () => scrimRef.current?.closest('[data-window-id]') ?? scrimRef.current?.parentElement ?? null);

  // Focus moves in before paint, cannot be left behind the scrim while the
  // dialog is open, and goes back on close to what had it if that is still there.
  useLayoutEffect(() => {
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const card = cardRef.current;
    if (card) firstFocus(card, firstSelector.current).focus({ preventScroll: true });
    const onFocusIn = (e: FocusEvent) => {
      const card = cardRef.current;
      const scope = scrimRef.current?.parentElement;
      const target = e.target as Node | null;
      if (!card || !target || card.contains(target) || !scope?.contains(target)) return;
      // Another modal layer opened over this one (a file picker, a question) keeps its focus.
      if (target instanceof Element && target.closest('[aria-modal="true"]')) return;
      firstFocus(card, undefined).focus({ preventScroll: true });
    };
    document.addEventListener('focusin', onFocusIn);
    return () => {
      document.removeEventListener('focusin', onFocusIn);
      const now = document.activeElement;
      if (before?.isConnected && (!now || now === document.body || !now.isConnected || card?.contains(now))) before.focus({ preventScroll: true });
    };
  }, []);

  const onKeyDown = (e: KeyboardEvent<HTMLElement>) => {
    if (e.key === 'Escape') {
      if (!escapeDisabled) closeInnermostLayer(e);
      return;
    }
    if (e.key !== 'Tab' || e.defaultPrevented) return;
    const card = cardRef.current;
    if (!card) return;
    const list = focusables(card);
    if (list.length === 0) {
      e.preventDefault();
      card.focus();
      return;
    }
    const first = list[0]!;
    const last = list[list.length - 1]!;
    const active = document.activeElement;
    if (e.shiftKey && (active === first || active === card || !card.contains(active))) {
      e.preventDefault();
      last.focus();
    } else if (!e.shiftKey && (active === last || !card.contains(active))) {
      e.preventDefault();
      first.focus();
    }
  };

  const head = (
    <header className="ow-dialog__head">
      <h2 className="ow-dialog__title">{title}</h2>
      {headerExtra}
      {closeButton && (
        <button type="button" className="ow-dialog__close" aria-label="Close" onClick={onClose}>
          ✕
        </button>
      )}
    </header>
  );
  const inner = (
    <>
      {head}
      {children !== undefined && <div className={`ow-dialog__body${bodyClassName ? ` ${bodyClassName}` : ''}`}>{children}</div>}
      {buttons && <div className="ow-dialog__buttons">{buttons}</div>}
      {cover}
    </>
  );
  const cardProps = {
    className: `ow-dialog${className ? ` ${className}` : ''}`,
    role,
    'aria-modal': true,
    'aria-label': title,
    'data-testid': testId,
    tabIndex: -1,
    onKeyDown,
    ...cardEvents,
  } as const;
  return (
    <div
      ref={scrimRef}
      className={`ow-dialog-scrim${overDesktop ? ' ow-dialog-scrim--desktop' : ''}`}
      role="presentation"
      onPointerDown={closeOnPressOutside ? (e) => e.target === e.currentTarget && onClose() : undefined}
      {...(overDesktop ? DESKTOP_OVERLAY : {})}
    >
      {onSubmit ? (
        <form
          ref={cardRef as RefObject<HTMLFormElement>}
          {...cardProps}
          onSubmit={(e: FormEvent) => {
            e.preventDefault();
            onSubmit();
          }}
        >
          {inner}
        </form>
      ) : (
        <div ref={cardRef as RefObject<HTMLDivElement>} {...cardProps}>
          {inner}
        </div>
      )}
    </div>
  );
}

/** A question with two answers, in place of the engine's own confirm box. */
export function ConfirmDialog({
  title,
  text,
  confirm,
  danger = false,
  onConfirm,
  onClose,
  testId,
  role,
  className,
}: {
  title: string;
  text: ReactNode;
  confirm: string;
  danger?: boolean | undefined;
  onConfirm(): void;
  onClose(): void;
  testId?: string | undefined;
  role?: DialogProps['role'];
  className?: string | undefined;
}) {
  return (
    <Dialog
      title={title}
      onClose={onClose}
      testId={testId}
      role={role}
      className={className}
      // A destructive answer is never the one a stray Enter gives.
      initialFocus={danger ? '.ow-dialog__buttons button:first-child' : '.ow-dialog__buttons button:last-child'}
      buttons={
        <>
          <button type="button" onClick={onClose}>Cancel</button>
          <button type="button" className={danger ? 'ow-dialog__danger' : 'ow-dialog__primary'} onClick={() => (onClose(), onConfirm())}>
            {confirm}
          </button>
        </>
      }
    >
      <p>{text}</p>
    </Dialog>
  );
}

/** Asks for one line of text, in place of the engine's own prompt box. */
export function PromptDialog({
  title,
  label,
  initial = '',
  confirm = 'OK',
  validate,
  onConfirm,
  onClose,
  testId,
}: {
  title: string;
  label: string;
  initial?: string | undefined;
  confirm?: string | undefined;
  /** A reason the value cannot be used, or null. */
  validate?(value: string): string | null;
  onConfirm(value: string): void;
  onClose(): void;
  testId?: string | undefined;
}) {
  const [value, setValue] = useState(initial);
  const [error, setError] = useState<string | null>(null);
  const submit = () => {
    const problem = validate?.(value) ?? null;
    if (problem) {
      setError(problem);
      return;
    }
    onClose();
    onConfirm(value);
  };
  return (
    <Dialog
      title={title}
      onClose={onClose}
      onSubmit={submit}
      testId={testId}
      buttons={
        <>
          <button type="button" onClick={onClose}>Cancel</button>
          <button type="submit" className="ow-dialog__primary">{confirm}</button>
        </>
      }
    >
      <label className="ow-dialog__field">
        <span>{label}</span>
        <input value={value} onChange={(e) => (setValue(e.target.value), setError(null))} />
      </label>
      {error && <p className="ow-dialog__error" role="alert">{error}</p>}
    </Dialog>
  );
}

type Question =
  | { kind: 'confirm'; title: string; text: string; confirm: string; danger?: boolean | undefined; answer(ok: boolean): void }
  | { kind: 'prompt'; title: string; label: string; initial?: string | undefined; confirm?: string | undefined; answer(value: string | null): void };

export interface Ask {
  /** Render this where the dialog should appear (inside the window). */
  dialog: ReactNode;
  confirm(q: { title: string; text: string; confirm: string; danger?: boolean | undefined }): Promise<boolean>;
  /** The typed text, or null when cancelled. */
  prompt(q: { title: string; label: string; initial?: string | undefined; confirm?: string | undefined }): Promise<string | null>;
}

/** Questions asked from event handlers that wait for the answer, one at a time. */
export function useAsk(): Ask {
  const [question, setQuestion] = useState<Question | null>(null);
  const ask = useMemo(
    () => ({
      confirm: (q: { title: string; text: string; confirm: string; danger?: boolean | undefined }) =>
        new Promise<boolean>((resolve) => setQuestion({ kind: 'confirm', ...q, answer: resolve })),
      prompt: (q: { title: string; label: string; initial?: string | undefined; confirm?: string | undefined }) =>
        new Promise<string | null>((resolve) => setQuestion({ kind: 'prompt', ...q, answer: resolve })),
    }),
    [],
  );
  let dialog: ReactNode = null;
  if (question?.kind === 'confirm') {
    let answered = false;
    dialog = (
      <ConfirmDialog
        title={question.title}
        text={question.text}
        confirm={question.confirm}
        danger={question.danger}
        onConfirm={() => ((answered = true), question.answer(true))}
        onClose={() => (setQuestion(null), queueMicrotask(() => answered || question.answer(false)))}
      />
    );
  } else if (question?.kind === 'prompt') {
    let answered = false;
    dialog = (
      <PromptDialog
        title={question.title}
        label={question.label}
        initial={question.initial}
        confirm={question.confirm}
        onConfirm={(value) => ((answered = true), question.answer(value))}
        onClose={() => (setQuestion(null), queueMicrotask(() => answered || question.answer(null)))}
      />
    );
  }
  return { dialog, ...ask };
}
