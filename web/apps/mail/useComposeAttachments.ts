// The compose dialog's attachments: desktop files, workspace files, and a
// forward's parts, under the per-message size limit and without repeats.
import { useEffect, useRef, useState } from 'react';
import { fs } from '../../shell/sdk';
import { bytesOfSizeText, readResourceFromServer } from '../../shell/server/files';
import type { MailSource } from './localSource';
import { attachmentIdentity, attachmentLimitError, partFileName, type ComposePrefill } from './mailModel';
import { lookupWorkspaceFile, type FolderEntry, type WorkspaceFile } from './workspaceAttachments';

const APP_ID = 'mail';

/** A desktop file, or a workspace file (in local mode its bytes are read at once). */
export type Attachment =
  | { id: string; kind: 'local'; name: string; size: number; file: File }
  | { id: string; kind: 'workspace'; name: string; size: number; file: File | null; ref: WorkspaceFile };

async function listFolder(folder: string, local: boolean): Promise<FolderEntry[]> {
  if (local) {
    const entries = await fs.readDir(folder, APP_ID);
    return entries.map((e) => ({ name: e.name, kind: e.type, size: bytesOfSizeText(e.size) }));
  }
  const resource = await readResourceFromServer(folder);
  if (resource.kind !== 'folder') throw new Error(`${folder} is not a folder`);
  return resource.entries;
}

export function plural(n: number, one: string, many: string): string {
  return `${n} ${n === 1 ? one : many}`;
}

/** Files that go beside the message: desktop files, and in local mode the workspace files read. */
export const filesOf = (list: readonly Attachment[]) => list.flatMap((a) => (a.file ? [a.file] : []));

export function useComposeAttachments(source: MailSource, prefill: ComposePrefill, local: boolean, setError: (text: string) => void) {
  const [attachments, setAttachments] = useState<Attachment[]>([]);
  const [pending, setPending] = useState(0);
  const sizeRef = useRef(0);
  // The user's own additions and removals, which a forward's parts are not.
  const [changes, setChanges] = useState(0);
  const attachmentsRef = useRef<Attachment[]>([]);
  attachmentsRef.current = attachments;

  /** Adds what is new and fits; the identities and the running total refuse the rest. */
  function admit(candidates: readonly Attachment[]) {
    const next: Attachment[] = [];
    let total = sizeRef.current;
    for (const a of candidates) {
      if (attachmentsRef.current.some((x) => x.id === a.id) || next.some((x) => x.id === a.id)) continue;
      const refusal = attachmentLimitError(total, a.size);
      if (refusal) {
        setError(refusal);
        continue;
      }
      total += a.size;
      next.push(a);
    }
    sizeRef.current = total;
    if (next.length > 0) {
      attachmentsRef.current = [...attachmentsRef.current, ...next];
      setAttachments(attachmentsRef.current);
    }
    return next.length;
  }

  function addFiles(files: readonly File[], byUser = true) {
    const added = admit(
      files
        .filter((file) => file.size > 0)
        .map((file) => ({
          id: attachmentIdentity({ kind: 'local', name: file.name, size: file.size, lastModified: file.lastModified }),
          kind: 'local' as const,
          name: file.name,
          size: file.size,
          file,
        })),
    );
    if (byUser && added > 0) setChanges((n) => n + 1);
  }

  async function addWorkspacePaths(paths: readonly string[]) {
    for (const path of paths) {
      const id = attachmentIdentity({ kind: 'workspace', path });
      if (attachmentsRef.current.some((a) => a.id === id)) continue;
      try {
        const ref = await lookupWorkspaceFile(path, (folder) => listFolder(folder, local), (text, cause) => console.warn(text, cause));
        // A file that is plainly too big is refused before its bytes are read.
        const early = attachmentLimitError(sizeRef.current, ref.size);
        if (early) {
          setError(early);
          continue;
        }
        if (!local) {
          if (admit([{ id, kind: 'workspace', name: ref.name, size: ref.size, file: null, ref }]) > 0) setChanges((n) => n + 1);
          continue;
        }
        const bytes = await fs.readFileBytes(path, APP_ID);
        const file = new File([bytes as BlobPart], ref.name, { type: ref.contentType });
        if (admit([{ id, kind: 'workspace', name: ref.name, size: file.size, file, ref: { ...ref, size: file.size } }]) > 0) setChanges((n) => n + 1);
      } catch (e) {
        setError(e instanceof Error ? e.message : String(e));
      }
    }
  }

  function remove(a: Attachment) {
    sizeRef.current -= a.size;
    attachmentsRef.current = attachmentsRef.current.filter((x) => x.id !== a.id);
    setAttachments(attachmentsRef.current);
    setChanges((n) => n + 1);
  }

  // A forward carries the message's attachments with it.
  useEffect(() => {
    const origin = prefill.forwardFrom;
    if (!origin) return;
    let live = true;
    setPending(origin.parts.length);
    void Promise.allSettled(
      origin.parts.map(async (part) => {
        const bytes = await source.getAttachment(origin.mailboxId, origin.uid, part.partId);
        return new File([bytes as BlobPart], partFileName(part), { type: part.contentType || 'application/octet-stream' });
      }),
    ).then((results) => {
      if (!live) return;
      setPending(0);
      const files = results.flatMap((r) => (r.status === 'fulfilled' ? [r.value] : []));
      const failed = results.flatMap((r) => (r.status === 'rejected' ? [r.reason as unknown] : []));
      addFiles(files, false);
      if (failed.length > 0) {
        const first = failed[0] instanceof Error ? failed[0].message : '';
        setError(`Couldn't inline ${plural(failed.length, 'forwarded attachment', 'forwarded attachments')}${first ? `: ${first}` : '.'}`);
      }
    });
    return () => {
      live = false;
    };
    // Runs once for the prefill the dialog opened with.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  return { attachments, pending, changes, totalSize: () => sizeRef.current, addFiles, addWorkspacePaths, remove };
}
