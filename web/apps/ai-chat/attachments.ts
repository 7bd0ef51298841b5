// Files given to the Assistant as context: what kind each is by its extension,
// how its text is cut, and how it goes into the prompt.
export const MAX_ATTACHMENT_CHARS = 60000;
/** Images are scaled so that neither side exceeds this many pixels. */
export const MAX_IMAGE_SIDE = 1568;

const IMAGE = ['png', 'jpg', 'jpeg', 'gif', 'webp', 'bmp', 'tif', 'tiff'];
const OFFICE = ['doc', 'docx', 'odt', 'rtf', 'xls', 'xlsx', 'ods', 'ppt', 'pptx', 'odp'];
const TEXT = [
  'txt', 'md', 'markdown', 'csv', 'tsv', 'json', 'jsonl', 'log', 'xml', 'yaml', 'yml', 'html', 'htm', 'ini', 'conf', 'toml', 'env',
  'js', 'jsx', 'ts', 'tsx', 'py', 'rb', 'go', 'rs', 'java', 'c', 'h', 'cpp', 'cc', 'cs', 'php', 'sh', 'bash', 'sql', 'css', 'scss',
];

export type AttachmentKind = 'image' | 'pdf' | 'office' | 'text';

export function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 || dot === name.length - 1 ? '' : name.slice(dot + 1).toLowerCase();
}

export function kindOf(name: string): AttachmentKind | null {
  const ext = extensionOf(name);
  if (IMAGE.includes(ext)) return 'image';
  if (ext === 'pdf') return 'pdf';
  if (OFFICE.includes(ext)) return 'office';
  if (TEXT.includes(ext)) return 'text';
  return null;
}

export function unsupportedMessage(name: string): string {
  return `Unsupported file type: .${extensionOf(name) || '?'}`;
}

export interface TextAttachment {
  name: string;
  text: string;
  truncated: boolean;
}

export function cutText(name: string, text: string): TextAttachment {
  return text.length > MAX_ATTACHMENT_CHARS ? { name, text: text.slice(0, MAX_ATTACHMENT_CHARS), truncated: true } : { name, text, truncated: false };
}

/** The user's turn: the attached files' text first, then what they typed. */
export function promptWithFiles(userText: string, files: readonly TextAttachment[]): string {
  if (!files.length) return userText;
  const parts = files.map((f) => `--- file: ${f.name}${f.truncated ? ' (truncated)' : ''} ---\n${f.text}`);
  return `The user attached the following file(s) for context:\n\n${parts.join('\n\n')}\n\n${userText}`;
}

/** The size an image is drawn at before sending: within the bound, aspect kept, never enlarged. */
export function scaledSize(width: number, height: number, max: number = MAX_IMAGE_SIDE): { width: number; height: number } {
  const factor = Math.min(1, max / Math.max(width, height, 1));
  return { width: Math.max(1, Math.round(width * factor)), height: Math.max(1, Math.round(height * factor)) };
}
