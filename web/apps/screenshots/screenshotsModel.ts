// Screenshots' pure parts: names, day folders, listing order and crop maths.

const pad = (n: number) => String(n).padStart(2, '0');

export function dayFolderName(d: Date): string {
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

/** "screenshot-HHMMSS.png"; a second capture in the same second gets "-2", then "-3"… */
export function screenshotName(d: Date, existing: ReadonlySet<string>): string {
  const base = `screenshot-${pad(d.getHours())}${pad(d.getMinutes())}${pad(d.getSeconds())}`;
  if (!existing.has(`${base}.png`)) return `${base}.png`;
  for (let n = 2; ; n++) if (!existing.has(`${base}-${n}.png`)) return `${base}-${n}.png`;
}

const NAME = /^screenshot-(\d{2})(\d{2})(\d{2})(?:-(\d+))?\.png$/i;

/** "HH:MM:SS" from a capture's file name; null for other names. */
export function timeOfName(name: string): string | null {
  const m = NAME.exec(name);
  return m ? `${m[1]}:${m[2]}:${m[3]}` : null;
}

function orderKey(name: string): [string, number] {
  const m = NAME.exec(name);
  // Other PNGs sort after the captures.
  return m ? [`${m[1]}${m[2]}${m[3]}`, Number(m[4] ?? 1)] : ['', 0];
}

export const isDayFolder = (name: string) => /^\d{4}-\d{2}-\d{2}$/.test(name);
export const isPng = (name: string) => name.toLowerCase().endsWith('.png');

export interface ScreenshotGroup {
  date: string;
  paths: string[];
}

/** Day folders newest first; in each its PNGs newest first; empty days left out. */
export function buildGroups(root: string, days: ReadonlyArray<{ date: string; files: string[] }>): ScreenshotGroup[] {
  return days
    .filter((d) => isDayFolder(d.date))
    .sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0))
    .map((d) => ({
      date: d.date,
      paths: d.files
        .filter(isPng)
        .sort((a, b) => {
          const [ta, na] = orderKey(a), [tb, nb] = orderKey(b);
          return ta !== tb ? (ta < tb ? 1 : -1) : nb - na;
        })
        .map((f) => `${root}/${d.date}/${f}`),
    }))
    .filter((g) => g.paths.length > 0);
}

export function dayHeading(date: string, now: Date, locale?: string): string {
  const today = dayFolderName(now);
  const y = new Date(now);
  y.setDate(y.getDate() - 1);
  if (date === today) return 'Today';
  if (date === dayFolderName(y)) return 'Yesterday';
  const [yy, mm, dd] = date.split('-').map(Number);
  return new Date(yy!, mm! - 1, dd!).toLocaleDateString(locale);
}

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** The on-screen selection in image pixels; null when under 4 pixels either way. */
export function cropInImagePixels(sel: Rect, shown: { w: number; h: number }, natural: { w: number; h: number }): Rect | null {
  const sx = natural.w / shown.w, sy = natural.h / shown.h;
  const x = Math.round(Math.min(sel.x, sel.x + sel.w) * sx), y = Math.round(Math.min(sel.y, sel.y + sel.h) * sy);
  const w = Math.min(natural.w - x, Math.round(Math.abs(sel.w) * sx)), h = Math.min(natural.h - y, Math.round(Math.abs(sel.h) * sy));
  if (w < 4 || h < 4) return null;
  return { x: Math.max(0, x), y: Math.max(0, y), w, h };
}

export function captureError(message: string): 'unsupported' | string {
  return /not supported/i.test(message) ? 'unsupported' : `Screen capture failed: ${message}`;
}

/** What a failed display capture means: the person said no (or closed the
 *  chooser), or the engine has nothing to capture from. WebKitGTK without a
 *  screen-cast portal answers every request with OverconstrainedError. Inside
 *  the desktop program nobody is asked: the program grants the page no screen
 *  sharing, so a refusal there is the engine's, not the person's. */
export function displayCaptureFailure(errorName: string | undefined, insideProgram = false): 'cancelled' | 'unsupported' {
  if (insideProgram) return 'unsupported';
  return errorName === 'NotAllowedError' || errorName === 'AbortError' ? 'cancelled' : 'unsupported';
}

/** Where the header says captures go. */
export function storageLabel(localMode: boolean): string {
  return localMode ? 'Saved to ~/Screenshots' : 'Saved to Nextcloud → Screenshots/';
}

export function deletePrompt(n: number): string {
  return `Delete ${n} screenshot${n === 1 ? '' : 's'}?`;
}
