// Which app opens a file: the user's association for its extension, else the
// built-in routes by extension; and what each hand-over carries.
import { HANDOVER, type HandoverChannel } from '../../shell/apps/handover';
import { extensionOf } from '../../shell/paths';
import { OFFICE_EXTENSIONS } from './naming';

export type OpenTarget =
  | { kind: 'handover'; channel: HandoverChannel; app: string; needsServer: string | null }
  | { kind: 'image'; channel: HandoverChannel }
  | { kind: 'calendar-ics' }
  | { kind: 'office' };

export const IMAGE_EXTENSIONS: readonly string[] = ['jpg', 'jpeg', 'png', 'gif', 'webp', 'svg', 'bmp', 'ico'];
const TEXT_EXTENSIONS = ['txt', 'md', 'log', 'json', 'csv'];
const PDF_EXTENSIONS = ['pdf'];
const VIDEO_EXTENSIONS = ['mp4', 'webm', 'ogg', 'mov', 'mkv', 'avi'];
const AUDIO_EXTENSIONS = ['mp3', 'wav', 'flac', 'aac', 'm4a', 'opus', 'oga', 'weba', 'wma'];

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

function byExtension(ext: string): string | undefined {
  if (TEXT_EXTENSIONS.includes(ext)) return 'text-editor';
  if (IMAGE_EXTENSIONS.includes(ext)) return 'image-viewer';
  if (PDF_EXTENSIONS.includes(ext)) return 'pdf-viewer';
  if (VIDEO_EXTENSIONS.includes(ext)) return 'video-player';
  if (AUDIO_EXTENSIONS.includes(ext)) return 'music-player';
  if (OFFICE_EXTENSIONS.includes(ext)) return 'collabora';
  return undefined;
}

/** The app that opens the file (association first), and how. */
export function openTargetFor(name: string, associations: Readonly<Record<string, string>>): { appId: string; target: OpenTarget } | null {
  const ext = extensionOf(name);
  if (!ext) return null;
  const associated = associations[ext];
  const appId = associated && BY_APP[associated] ? associated : byExtension(ext);
  if (!appId) return null;
  return { appId, target: BY_APP[appId]! };
}

/** The apps that list the extension, for "Open with". */
export function appsForExtension<T extends { id: string; fileTypes?: readonly string[] }>(apps: readonly T[], ext: string): T[] {
  return apps.filter((a) => a.fileTypes?.includes(ext));
}

/** The user's association, else the first app listing the extension. */
export function defaultAppFor<T extends { id: string; fileTypes?: readonly string[] }>(apps: readonly T[], ext: string, associations: Readonly<Record<string, string>>): string | undefined {
  return associations[ext] ?? appsForExtension(apps, ext)[0]?.id;
}

export function isImage(name: string): boolean {
  return IMAGE_EXTENSIONS.includes(extensionOf(name));
}
