// How Files hands a file to the app that opens it; which app that is comes
// from the desktop's file table (the user's association, else the registry).
import { openingAppFor, type FileAssociations } from '../../shell/apps/fileOpening';
import { HANDOVER, type HandoverChannel } from '../../shell/apps/handover';
import { extensionOf } from '../../shell/paths';

export type OpenTarget =
  | { kind: 'handover'; channel: HandoverChannel; app: string; needsServer: string | null }
  | { kind: 'image'; channel: HandoverChannel }
  | { kind: 'calendar-ics' }
  | { kind: 'office' };

export const IMAGE_EXTENSIONS: readonly string[] = ['jpg', 'jpeg', 'png', 'gif', 'webp', 'svg', 'bmp', 'ico'];

const NEEDS = 'Enable server-backed file reads to';

const BY_APP: Record<string, OpenTarget> = {
  'text-editor': { kind: 'handover', channel: HANDOVER.textEditor, app: 'text-editor', needsServer: `${NEEDS} open text files from Razadozaz.` },
  letters: { kind: 'handover', channel: HANDOVER.letters, app: 'letters', needsServer: `${NEEDS} open documents in Letters.` },
  sheets: { kind: 'handover', channel: HANDOVER.sheets, app: 'sheets', needsServer: `${NEEDS} open spreadsheets in Sheets.` },
  slides: { kind: 'handover', channel: HANDOVER.slides, app: 'slides', needsServer: `${NEEDS} open presentations in Slides.` },
  'pdf-viewer': { kind: 'handover', channel: HANDOVER.pdfViewer, app: 'pdf-viewer', needsServer: `${NEEDS} view PDFs from Razadozaz.` },
  'video-player': { kind: 'handover', channel: HANDOVER.videoPlayer, app: 'video-player', needsServer: `${NEEDS} play videos from Razadozaz.` },
  'music-player': { kind: 'handover', channel: HANDOVER.musicPlayer, app: 'music-player', needsServer: `${NEEDS} play audio from Razadozaz.` },
  paint: { kind: 'handover', channel: HANDOVER.paint, app: 'paint', needsServer: `${NEEDS} open images in Paint.` },
  'image-viewer': { kind: 'image', channel: HANDOVER.imageViewer },
  calendar: { kind: 'calendar-ics' },
  collabora: { kind: 'office' },
  onlyoffice: { kind: 'office' },
};

/** The app that opens the file (association first), and how; null when no app Files can hand it to opens it. */
export function openTargetFor(name: string, associations: FileAssociations): { appId: string; target: OpenTarget } | null {
  const ext = extensionOf(name);
  if (!ext) return null;
  const chosen = openingAppFor(ext, associations);
  // An association with an app that takes no files from Files falls back to the registry's choice.
  const appId = chosen && BY_APP[chosen] ? chosen : openingAppFor(ext);
  if (!appId || !BY_APP[appId]) return null;
  return { appId, target: BY_APP[appId] };
}

export function isImage(name: string): boolean {
  return IMAGE_EXTENSIONS.includes(extensionOf(name));
}
