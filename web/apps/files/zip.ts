// ZIP archives made and opened in the page. Extraction reads the whole
// directory of the archive first and refuses it before anything is written
// when a name could leave the target folder or when it would unpack too much.
import { unzipSync, zipSync, type Zippable } from 'fflate';

export const ARCHIVE_LIMIT_BYTES = 1024 ** 3;
export const ARCHIVE_ENTRY_LIMIT = 100_000;

/** Sizes in archive messages: B, KB, MB with one decimal, GB with two. */
export function formatArchiveSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 ** 2) return `${(bytes / 1024).toFixed(1)} KB`;
  if (bytes < 1024 ** 3) return `${(bytes / 1024 ** 2).toFixed(1)} MB`;
  return `${(bytes / 1024 ** 3).toFixed(2)} GB`;
}

export interface ArchiveFile {
  /** Path inside the archive, "/"-separated. */
  path: string;
  bytes: Uint8Array;
}

/** A ZIP of the files at compression level 6. */
export function buildArchive(files: readonly ArchiveFile[]): Uint8Array {
  const tree: Zippable = {};
  for (const f of files) tree[f.path] = [f.bytes, { level: 6 }];
  return zipSync(tree);
}

export interface EntryPlan {
  /** Segments below the target folder. */
  segments: string[];
  isFolder: boolean;
  name: string;
}

/**
 * Where an entry lands below the target: "\" counts as a separator, leading
 * separators go, empty segments collapse; "." or ".." anywhere is refused.
 */
export function planEntry(name: string): EntryPlan {
  const unified = name.replace(/\\/g, '/');
  const isFolder = unified.endsWith('/');
  const segments = unified.split('/').filter((s) => s !== '');
  if (segments.some((s) => s === '.' || s === '..')) throw new Error(`Archive contains unsafe path segment: ${name}`);
  // A drive prefix or a NUL would make the joined path mean something else.
  if (segments.some((s) => /^[A-Za-z]:$/.test(s) || s.includes('\0'))) throw new Error(`Archive entry escapes target folder: ${name}`);
  return { segments, isFolder, name };
}

export interface ExtractionPlan {
  /** Folders to create below the target, shortest first. */
  folders: string[];
  files: Array<{ path: string; name: string }>;
  declaredBytes: number;
}

interface CentralEntry {
  name: string;
  originalSize: number;
}

/** Checks every entry of the archive's directory; throws before anything is unpacked. */
export function planExtraction(entries: readonly CentralEntry[]): ExtractionPlan {
  if (entries.length > ARCHIVE_ENTRY_LIMIT) {
    throw new Error(`Archive holds more than ${ARCHIVE_ENTRY_LIMIT.toLocaleString('en-US')} entries. Use a server-side extract.`);
  }
  let declared = 0;
  const folders = new Set<string>();
  const files: ExtractionPlan['files'] = [];
  for (const entry of entries) {
    const plan = planEntry(entry.name);
    if (plan.segments.length === 0) continue;
    declared += Math.max(0, entry.originalSize);
    const dirs = plan.isFolder ? plan.segments : plan.segments.slice(0, -1);
    for (let i = 1; i <= dirs.length; i++) folders.add(dirs.slice(0, i).join('/'));
    if (!plan.isFolder) files.push({ path: plan.segments.join('/'), name: entry.name });
  }
  if (declared > ARCHIVE_LIMIT_BYTES) throw new Error('Archive would unpack to more than 1.00 GB. Use a server-side extract.');
  const ordered = [...folders].sort((a, b) => a.split('/').length - b.split('/').length || (a < b ? -1 : 1));
  return { folders: ordered, files, declaredBytes: declared };
}

/** The archive's directory without inflating anything. */
export function readArchiveDirectory(archive: Uint8Array): CentralEntry[] {
  const entries: CentralEntry[] = [];
  unzipSync(archive, {
    filter(file) {
      entries.push({ name: file.name, originalSize: file.originalSize });
      return false;
    },
  });
  return entries;
}

/** Plans, then inflates: the files of the plan with their contents. */
export function extractArchive(archive: Uint8Array): { plan: ExtractionPlan; contents: Map<string, Uint8Array> } {
  const plan = planExtraction(readArchiveDirectory(archive));
  const wanted = new Set(plan.files.map((f) => f.name));
  const raw = unzipSync(archive, { filter: (file) => wanted.has(file.name) });
  const contents = new Map<string, Uint8Array>();
  for (const f of plan.files) {
    const bytes = raw[f.name];
    if (bytes) contents.set(f.path, bytes);
  }
  return { plan, contents };
}
