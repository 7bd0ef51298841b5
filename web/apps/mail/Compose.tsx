// The compose dialog: identity, recipients, subject, body and attachment
// chips, over whichever source the app uses.
import { useEffect, useRef, useState, type DragEvent } from 'react';
import { isLocalMode } from '../../shell/bridge';
import { fs } from '../../shell/sdk';
import { bytesOfSizeText, readResourceFromServer } from '../../shell/server/files';
import { Dialog } from '../../shell/ui/Dialog';
import { FilePicker } from '../../shell/widgets/filePicker';
import type { MailSource, OutgoingMessage } from './localSource';
import {
  ATTACHMENT_LIMIT,
  attachmentIdentity,
  attachmentLimitError,
  formatAddressList,
  formatSize,
  parseAddressList,
  partFileName,
  type Address,
  type ComposePrefill,
} from './mailModel';
import { DRAFT_DELAY_MS, DRAFT_NEEDS_RECIPIENT, draftKey, hasRecipients, shouldAutosave } from './drafts';
import { autoInsertSignature, emptySignatureSettings, insertSignature, type SignatureSettings } from './signatures';
import { AiDraft } from './MailAi';
import { carriesFiles, droppedPaths, lookupWorkspaceFile, type FolderEntry, type WorkspaceFile } from './workspaceAttachments';

/** A desktop file, or a workspace file (in local mode its bytes are read at once). */
type Attachment =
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

function readLocalBytes(path: string): Promise<Uint8Array> {
  return fs.readFileBytes(path, APP_ID);
}

const APP_ID = 'mail';

const TITLES = { new: 'New Message', reply: 'Reply', replyAll: 'Reply All', forward: 'Forward' } as const;

export interface ComposeProps {
  source: MailSource;
  identity: Address | null;
  prefill: ComposePrefill;
  onClose: () => void;
  onSent: () => void;
  signatures?: SignatureSettings;
  /** Whether the AI client has a model for Mail. */
  aiAvailable?: boolean;
}

// Used when no identity is known: a reserved name that no one receives mail for.
const PLACEHOLDER_SENDER = 'no-reply@invalid';

function plural(n: number, one: string, many: string): string {
  return `${n} ${n === 1 ? one : many}`;
}

export function Compose({ source, identity, prefill, onClose, onSent, signatures = emptySignatureSettings(), aiAvailable = false }: ComposeProps) {
  const [to, setTo] = useState(formatAddressList(prefill.to));
  const [cc, setCc] = useState(formatAddressList(prefill.cc));
  const [bcc, setBcc] = useState(formatAddressList(prefill.bcc));
  const [showCc, setShowCc] = useState(prefill.cc.length > 0 || prefill.bcc.length > 0);
  const [subject, setSubject] = useState(prefill.subject);
  const [autoBody] = useState(() => autoInsertSignature(prefill.body, signatures));
  const [body, setBody] = useState(autoBody);
  const [draftSavedAt, setDraftSavedAt] = useState<Date | null>(null);
  const lastDraft = useRef<string | null>(null);
  const openedKey = useRef<string | null>(null);
  const [signatureId, setSignatureId] = useState(signatures.defaultId ?? signatures.signatures[0]?.id ?? '');
  const chosenSignature = signatures.signatures.find((sig) => sig.id === signatureId);
  const [attachments, setAttachments] = useState<Attachment[]>([]);
  const [pending, setPending] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [status, setStatus] = useState<'idle' | 'sending' | 'sent'>('idle');
  const [askSubject, setAskSubject] = useState(false);
  const [dropping, setDropping] = useState(false);
  const toRef = useRef<HTMLInputElement>(null);
  const fileRef = useRef<HTMLInputElement>(null);
  const sizeRef = useRef(0);
  const [picking, setPicking] = useState(false);
  const local = isLocalMode();

  useEffect(() => toRef.current?.focus(), []);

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
  }

  function addFiles(files: readonly File[]) {
    admit(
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
          admit([{ id, kind: 'workspace', name: ref.name, size: ref.size, file: null, ref }]);
          continue;
        }
        const bytes = await readLocalBytes(path);
        const file = new File([bytes as BlobPart], ref.name, { type: ref.contentType });
        admit([{ id, kind: 'workspace', name: ref.name, size: file.size, file, ref: { ...ref, size: file.size } }]);
      } catch (e) {
        setError(e instanceof Error ? e.message : String(e));
      }
    }
  }

  /** Files that go beside the message: desktop files, and in local mode the workspace files read. */
  const filesOf = (list: readonly Attachment[]) => list.flatMap((a) => (a.file ? [a.file] : []));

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
      addFiles(files);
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

  function outgoing(): OutgoingMessage {
    const workspace = attachments.flatMap((a) => (a.kind === 'workspace' && !a.file ? [a.ref] : []));
    return {
      from: identity ?? { name: '', email: PLACEHOLDER_SENDER },
      to: parseAddressList(to),
      cc: parseAddressList(cc),
      bcc: parseAddressList(bcc),
      subject: subject.trim(),
      textBody: body,
      ...(prefill.inReplyTo ? { inReplyTo: prefill.inReplyTo } : {}),
      ...(prefill.references ? { references: prefill.references } : {}),
      ...(workspace.length > 0
        ? { attachments: workspace.map((w) => ({ filename: w.name, contentType: w.contentType, url: w.path })) }
        : {}),
    };
  }

  async function saveDraft(manual: boolean) {
    const fields = { to, cc, bcc, subject, body };
    if (!hasRecipients(fields)) {
      if (manual) setError(DRAFT_NEEDS_RECIPIENT);
      return;
    }
    const key = draftKey(fields);
    try {
      await source.saveDraft(outgoing(), filesOf(attachments));
      lastDraft.current = key;
      setDraftSavedAt(new Date());
    } catch (e) {
      if (manual) setError(e instanceof Error ? e.message : String(e));
    }
  }

  // Autosave: a moment after the last change, where the source can keep drafts.
  useEffect(() => {
    const fields = { to, cc, bcc, subject, body };
    // The fields as the dialog opened are no change.
    openedKey.current ??= draftKey(fields);
    if (lastDraft.current === null && draftKey(fields) === openedKey.current) return;
    if (!source.canSaveDrafts || status !== 'idle') return;
    if (!shouldAutosave(fields, lastDraft.current, autoBody)) return;
    const timer = window.setTimeout(() => void saveDraft(false), DRAFT_DELAY_MS);
    return () => window.clearTimeout(timer);
    // Keyed to the fields; the save reads the latest of them.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [to, cc, bcc, subject, body]);

  async function send(confirmedEmptySubject = false) {
    setError(null);
    const message = outgoing();
    if (message.to.length + message.cc.length + message.bcc.length === 0) {
      setError('Add at least one recipient.');
      return;
    }
    if (!message.subject && !confirmedEmptySubject) {
      setAskSubject(true);
      return;
    }
    setAskSubject(false);
    if (sizeRef.current > ATTACHMENT_LIMIT) {
      setError('Attachments exceed the 25 MB per-message limit.');
      return;
    }
    setStatus('sending');
    try {
      await source.sendMessage(message, filesOf(attachments));
      setStatus('sent');
      window.setTimeout(() => {
        onSent();
        onClose();
      }, 600);
    } catch (e) {
      setStatus('idle');
      setError(e instanceof Error ? e.message : String(e));
    }
  }

  function onDrop(e: DragEvent) {
    e.preventDefault();
    setDropping(false);
    const paths = droppedPaths(e.dataTransfer, local ? 'local' : 'workspace');
    if (paths.length > 0) void addWorkspacePaths(paths);
    else addFiles(Array.from(e.dataTransfer.files));
  }

  const footer = (
    <footer className="ow-mail__compose-foot">
      <input
        ref={fileRef}
        type="file"
        multiple
        hidden
        onChange={(e) => {
          addFiles(Array.from(e.target.files ?? []));
          e.target.value = '';
        }}
      />
      <button type="button" onClick={() => fileRef.current?.click()}>
        Attach…
      </button>
      <button type="button" onClick={() => setPicking(true)}>
        From workspace…
      </button>
      {signatures.signatures.length > 0 && (
        <span className="ow-mail__signature-pick">
          {signatures.signatures.length > 1 && (
            <select aria-label="Signature" value={signatureId} onChange={(e) => setSignatureId(e.target.value)}>
              {signatures.signatures.map((sig) => (
                <option key={sig.id} value={sig.id}>
                  {sig.name || 'Signature'}
                </option>
              ))}
            </select>
          )}
          <button
            type="button"
            disabled={!chosenSignature || chosenSignature.text.trim() === ''}
            onClick={() => chosenSignature && setBody((b) => insertSignature(b, chosenSignature.text))}
          >
            Insert signature
          </button>
        </span>
      )}
      <button type="button" onClick={() => void saveDraft(true)}>
        Save draft
      </button>
      <span className="ow-mail__hint">
        {pending > 0
          ? `Waiting for ${plural(pending, 'forwarded attachment…', 'forwarded attachments…')}`
          : !source.canSaveDrafts
            ? ''
            : draftSavedAt
              ? `Draft saved ${draftSavedAt.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' })}`
              : 'Drafts autosave every 3s'}
      </span>
      {status === 'sent' ? (
        <span className="ow-mail__sent">✓ Sent</span>
      ) : (
        <button
          type="button"
          className="ow-mail__primary"
          disabled={status === 'sending' || pending > 0}
          onClick={() => void send()}
        >
          Send
        </button>
      )}
    </footer>
  );

  return (
    <>
      <Dialog
        title={TITLES[prefill.mode]}
        onClose={onClose}
        closeButton
        className="ow-mail__compose"
        bodyClassName="ow-mail__compose-fields"
        testId="mail-compose"
        escapeDisabled={picking}
        cardEvents={{
          onDragOver: (e) => {
            if (carriesFiles(e.dataTransfer)) {
              e.preventDefault();
              setDropping(true);
            }
          },
          onDragLeave: () => setDropping(false),
          onDrop,
          onPaste: (e) => {
            if (e.clipboardData.files.length > 0) {
              e.preventDefault();
              addFiles(Array.from(e.clipboardData.files));
            }
          },
        }}
        cover={dropping && <div className="ow-mail__drop">Drop files to attach</div>}
        buttons={footer}
      >
        <label className="ow-mail__field">
          <span>From</span>
          <span className="ow-mail__identity">
            {identity ? formatAddressList([identity]) : '(no identity)'}
          </span>
        </label>
        <label className="ow-mail__field">
          <span>To</span>
          <input ref={toRef} value={to} onChange={(e) => setTo(e.target.value)} aria-label="To" />
        </label>
        {showCc ? (
          <>
            <label className="ow-mail__field">
              <span>Cc</span>
              <input value={cc} onChange={(e) => setCc(e.target.value)} aria-label="Cc" />
            </label>
            <label className="ow-mail__field">
              <span>Bcc</span>
              <input value={bcc} onChange={(e) => setBcc(e.target.value)} aria-label="Bcc" />
            </label>
          </>
        ) : (
          <button type="button" className="ow-mail__link" onClick={() => setShowCc(true)}>
            + Add Cc / Bcc
          </button>
        )}
        <label className="ow-mail__field">
          <span>Subject</span>
          <input value={subject} onChange={(e) => setSubject(e.target.value)} aria-label="Subject" />
        </label>
        <textarea
          className="ow-mail__compose-body"
          value={body}
          onChange={(e) => setBody(e.target.value)}
          aria-label="Message"
        />
        {aiAvailable && <AiDraft context={{ subject, to, answering: prefill.answering }} body={body} onBody={setBody} />}
        {attachments.length > 0 && (
          <ul className="ow-mail__chips" aria-label="Attachments">
            {attachments.map((a) => (
              <li key={a.id} className="ow-mail__chip" title={a.kind === 'workspace' ? a.ref.path : undefined}>
                {a.kind === 'workspace' && (
                  <span className="ow-mail__cloud" aria-label="Workspace file">
                    ☁︎{' '}
                  </span>
                )}
                {a.name} · {formatSize(a.size)}
                <button
                  type="button"
                  aria-label={`Remove ${a.name}`}
                  onClick={() => {
                    sizeRef.current -= a.size;
                    attachmentsRef.current = attachmentsRef.current.filter((x) => x.id !== a.id);
                    setAttachments(attachmentsRef.current);
                  }}
                >
                  ✕
                </button>
              </li>
            ))}
          </ul>
        )}
        {error && (
          <p className="ow-mail__error" role="alert">
            {error}
          </p>
        )}
        {askSubject && (
          <p className="ow-mail__confirm">
            Send without a subject?{' '}
            <button type="button" onClick={() => void send(true)}>
              Send
            </button>
            <button type="button" onClick={() => setAskSubject(false)}>
              Cancel
            </button>
          </p>
        )}
      </Dialog>
      {picking && (
        <FilePicker
          mode="open"
          stateKey="mail-compose"
          title="Attach from workspace"
          onCancel={() => setPicking(false)}
          onConfirm={(path) => {
            setPicking(false);
            void addWorkspacePaths([path]);
          }}
        />
      )}
    </>
  );
}
