// Copying from the vault. A copied password or one-time code is wiped from
// the clipboard after 20 s, but only once the page has read the clipboard back
// and found the secret still there: whatever the user copied since, here or
// in another program, belongs to them and stays.
//
// Reading the clipboard back is not always allowed when the 20 s are up.
// WebKit lets a page read only inside a user gesture, and then only what the
// page itself put there (another program's text is refused). So when the read
// is refused and the engine has no clipboard permission to ask about, the
// check waits for the next press or key in the page; a refusal then means
// another program owns the clipboard. An engine that would have to ask the
// user (the permission is "prompt" or "denied") is not asked: a permission
// prompt out of nowhere is worse than a secret left in place.

export const CLEAR_AFTER_MS = 20_000;

export interface ClipboardAccess {
  writeText(text: string): Promise<void>;
  readText(): Promise<string>;
}

export type ReadPermission = 'granted' | 'denied' | 'prompt' | 'unknown';

export interface ClipboardEnvironment {
  clipboard: ClipboardAccess | null;
  readPermission(): Promise<ReadPermission>;
  /** Calls `handler` at the start of the next user gesture in the page, once. */
  onNextGesture(handler: () => void): void;
  setTimer(run: () => void, ms: number): void;
}

async function queryReadPermission(): Promise<ReadPermission> {
  try {
    const status = await navigator.permissions.query({ name: 'clipboard-read' as PermissionName });
    return status.state;
  } catch {
    // The engine knows no such permission (WebKit): reading is decided per gesture.
    return 'unknown';
  }
}

function pageEnvironment(): ClipboardEnvironment {
  return {
    clipboard: typeof navigator !== 'undefined' && navigator.clipboard ? navigator.clipboard : null,
    readPermission: queryReadPermission,
    onNextGesture(handler) {
      const once = () => {
        document.removeEventListener('pointerdown', once, true);
        document.removeEventListener('keydown', once, true);
        handler();
      };
      document.addEventListener('pointerdown', once, true);
      document.addEventListener('keydown', once, true);
    },
    setTimer: (run, ms) => setTimeout(run, ms),
  };
}

/**
 * One clipboard per page: the secrets waiting to be wiped, and a count of
 * copies, so that a wipe decided on an older read never lands after a newer
 * copy.
 */
export function createClipboardKeeper(env: ClipboardEnvironment = pageEnvironment()) {
  let copies = 0;
  let waiting: string[] = [];
  let gestureArmed = false;

  function wipeIfHolds(read: Promise<string>, secrets: string[], copiesAtRead: number): Promise<void> {
    return read.then((current) => {
      if (copies !== copiesAtRead || !secrets.includes(current)) return;
      return env.clipboard!.writeText('');
    });
  }

  function checkAtGesture(): void {
    if (gestureArmed) return;
    gestureArmed = true;
    env.onNextGesture(() => {
      gestureArmed = false;
      const secrets = waiting;
      waiting = [];
      if (secrets.length === 0 || !env.clipboard) return;
      // Read at once, while the gesture lasts.
      void wipeIfHolds(env.clipboard.readText(), secrets, copies).catch(() => undefined);
    });
  }

  async function dueToClear(secret: string): Promise<void> {
    const clipboard = env.clipboard;
    if (!clipboard) return;
    const permission = await env.readPermission();
    if (permission === 'prompt' || permission === 'denied') return;
    try {
      await wipeIfHolds(clipboard.readText(), [secret], copies);
    } catch {
      if (permission !== 'unknown') return;
      waiting.push(secret);
      checkAtGesture();
    }
  }

  return {
    /** Copies the text; a secret is wiped after `CLEAR_AFTER_MS` while the clipboard still holds it. */
    async copy(text: string, secret = false): Promise<void> {
      if (!env.clipboard) throw new Error('The clipboard is not available');
      copies += 1;
      await env.clipboard.writeText(text);
      if (secret) env.setTimer(() => void dueToClear(text), CLEAR_AFTER_MS);
    },
  };
}

let keeper: ReturnType<typeof createClipboardKeeper> | null = null;

export function copyToClipboard(text: string, secret = false): Promise<void> {
  keeper ??= createClipboardKeeper();
  return keeper.copy(text, secret);
}
