// Small drawn icons for files and folders: no emoji font is needed, and they
// follow the theme through currentColor where it fits.

const KIND_COLOURS: Record<string, string> = {
  image: '#0ea5e9',
  audio: '#a855f7',
  video: '#ef4444',
  archive: '#a16207',
  pdf: '#dc2626',
  document: '#2563eb',
  sheet: '#16a34a',
  slides: '#ea580c',
  file: '#64748b',
};

const KINDS: Array<[string, readonly string[]]> = [
  ['image', ['png', 'jpg', 'jpeg', 'gif', 'webp', 'svg', 'bmp', 'ico']],
  ['audio', ['mp3', 'wav', 'flac', 'aac', 'm4a', 'opus', 'oga', 'weba', 'wma']],
  ['video', ['mp4', 'webm', 'ogg', 'mov', 'mkv', 'avi']],
  ['archive', ['zip', 'gz', 'tar', 'tgz', 'xz', '7z']],
  ['pdf', ['pdf']],
  ['document', ['odt', 'docx', 'owdoc', 'txt', 'md', 'log']],
  ['sheet', ['ods', 'xlsx', 'owsheet', 'csv']],
  ['slides', ['odp', 'pptx', 'owslide']],
];

export function fileKind(name: string): string {
  const dot = name.lastIndexOf('.');
  const ext = dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
  return KINDS.find(([, exts]) => exts.includes(ext))?.[0] ?? 'file';
}

export function FolderIcon({ size = 20 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" aria-hidden="true" focusable="false">
      <path d="M2 6.5A2.5 2.5 0 0 1 4.5 4h4.2l2 2.2h8.8A2.5 2.5 0 0 1 22 8.7v8.8a2.5 2.5 0 0 1-2.5 2.5h-15A2.5 2.5 0 0 1 2 17.5z" fill="#60a5fa" />
      <path d="M2 9h20v8.5a2.5 2.5 0 0 1-2.5 2.5h-15A2.5 2.5 0 0 1 2 17.5z" fill="#3b82f6" />
    </svg>
  );
}

export function FileIcon({ name, size = 20 }: { name: string; size?: number }) {
  const colour = KIND_COLOURS[fileKind(name)] ?? KIND_COLOURS.file;
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" aria-hidden="true" focusable="false">
      <path d="M6 2h8l5 5v13a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2z" fill="#f8fafc" stroke="#94a3b8" strokeWidth="1" />
      <path d="M14 2v5h5" fill="#e2e8f0" stroke="#94a3b8" strokeWidth="1" />
      <rect x="6.5" y="12" width="11" height="6" rx="1.2" fill={colour} />
    </svg>
  );
}

export function EntryIcon({ name, type, size = 20 }: { name: string; type: 'folder' | 'file'; size?: number }) {
  return type === 'folder' ? <FolderIcon size={size} /> : <FileIcon name={name} size={size} />;
}

/** The "show hidden files" switch: an eye, struck through while hidden files stay hidden. */
export function HiddenFilesIcon({ shown }: { shown: boolean }) {
  return (
    <svg width="16" height="16" viewBox="0 0 24 24" aria-hidden="true" focusable="false" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round">
      <path d="M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7S2 12 2 12z" />
      <circle cx="12" cy="12" r="3" />
      {!shown && <path d="M4 4l16 16" />}
    </svg>
  );
}
