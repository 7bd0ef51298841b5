// The compose dialog: identity, recipients, subject, body and attachment
// chips, over whichever source the app uses.
import { useEffect, useRef, useState, type DragEvent } from 'react';
import { isLocalMode } from '../../shell/bridge';
import { ConfirmDialog, Dialog } from '../../shell/ui/Dialog';
import { FilePicker } from '../../shell/widgets/filePicker';
import type { MailSource, OutgoingMessage } from './localSource';
import {
  ATTACHMENT_LIMIT,
  formatAddressList,
  formatSize,
  parseAddressList,
  type Address,
  type ComposePrefill,
} from './mailModel';
import { DRAFT_DELAY_MS, DRAFT_NEEDS_RECIPIENT, draftKey, hasRecipients, hasUnsavedWork, shouldAutosave } from './drafts';
import { autoInsertSignature, emptySignatureSettings, insertSignature, type SignatureSettings } from './signatures';
import { AiDraft } from './MailAi';
import { mailErrorText } from './mailErrors';
import { filesOf, plural, useComposeAttachments, type Attachment } from './useComposeAttachments';
import { carriesFiles, droppedPaths } from './workspaceAttachments';
import { plainName } from '../../shell/paths';

const TITLES = { new: 'New Message', reply: 'Reply', replyAll: 'Reply All', forward: 'Forward' } as const;

export interface ComposeProps {
  source: MailSource;
  identity: Address | null;
  prefill: ComposePrefill;
  onClose: () => void;
  /** After a send; the note says what the user should know beside the success. */
  onSent: (note?: string) => void;
  signatures?: SignatureSettings;
  /** Whether the AI client has a model for Mail. */
  aiAvailable?: boolean;
}

export const SENT_WITHOUT_COPY = 'The message was sent, but no copy of it could be kept in Sent';

// Used when no identity is known: a reserved name that no one receives mail for.
const PLACEHOLDER_SENDER = 'no-reply@invalid';

function SignaturePicker({ signatures, onInsert }: { signatures: SignatureSettings; onInsert: (text: string) => void }) {
  const [signatureId, setSignatureId] = useState(signatures.defaultId ?? signatures.signatures[0]?.id ?? '');
  const chosen = signatures.signatures.find((sig) => sig.id === signatureId);
  if (signatures.signatures.length === 0) return null;
  return (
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
      <button type="button" disabled={!chosen || chosen.text.trim() === ''} onClick={() => chosen && onInsert(chosen.text)}>
        Insert signature
      </button>
    </span>
  );
}

function AttachmentChips({ attachments, onRemove }: { attachments: readonly Attachment[]; onRemove: (a: Attachment) => void }) {
  if (attachments.length === 0) return null;
  return (
    <ul className="ow-mail__chips" aria-label="Attachments">
      {attachments.map((a) => (
        <li key={a.id} className="ow-mail__chip" title={a.kind === 'workspace' ? a.ref.path : undefined}>
          {a.kind === 'workspace' && (
            <span className="ow-mail__cloud" aria-label="Workspace file">
              ☁︎{' '}
            </span>
          )}
          {plainName(a.name)} · {formatSize(a.size)}
          <button type="button" aria-label={`Remove ${plainName(a.name)}`} onClick={() => onRemove(a)}>
            ✕
          </button>
        </li>
      ))}
    </ul>
  );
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
  const [error, setError] = useState<string | null>(null);
  const [status, setStatus] = useState<'idle' | 'sending' | 'sent'>('idle');
  const [askSubject, setAskSubject] = useState(false);
  const [dropping, setDropping] = useState(false);
  const toRef = useRef<HTMLInputElement>(null);
  const fileRef = useRef<HTMLInputElement>(null);
  const [picking, setPicking] = useState(false);
  const local = isLocalMode();

  useEffect(() => toRef.current?.focus(), []);
  // After a send the dialog stays a moment to show it; closed sooner by hand (or
  // discarded while sending), it must not close the dialog opened next.
  const closing = useRef<number | undefined>(undefined);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      window.clearTimeout(closing.current);
    };
  }, []);

  const { attachments, pending, changes, totalSize, addFiles, addWorkspacePaths, remove } = useComposeAttachments(
    source,
    prefill,
    local,
    setError,
  );
  // The attachment changes the last saved draft holds.
  const savedChanges = useRef(0);
  const [askingDiscard, setAskingDiscard] = useState(false);

  /** Closes at once unless that would throw away writing that is neither sent nor saved. */
  function requestClose() {
    const fields = { to, cc, bcc, subject, body };
    const opened = openedKey.current ?? draftKey(fields);
    if (status === 'sent' || !hasUnsavedWork(fields, opened, lastDraft.current, changes !== savedChanges.current)) onClose();
    else setAskingDiscard(true);
  }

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
    const attached = changes;
    try {
      await source.saveDraft(outgoing(), filesOf(attachments));
      lastDraft.current = key;
      savedChanges.current = attached;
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
    if (totalSize() > ATTACHMENT_LIMIT) {
      setError('Attachments exceed the 25 MB per-message limit.');
      return;
    }
    setStatus('sending');
    try {
      const outcome = await source.sendMessage(message, filesOf(attachments));
      setStatus('sent');
      // Told at once, so that a dialog closed by hand loses neither the refresh nor the note.
      onSent(outcome.missingCopy ? `${SENT_WITHOUT_COPY}: ${mailErrorText(outcome.missingCopy).replace(/([^.])$/, '$1.')}` : undefined);
      if (mounted.current) closing.current = window.setTimeout(onClose, 600);
    } catch (e) {
      setStatus('idle');
      setError(mailErrorText(e instanceof Error ? e.message : String(e)));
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
      <SignaturePicker signatures={signatures} onInsert={(text) => setBody((b) => insertSignature(b, text))} />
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
        onClose={requestClose}
        closeButton
        className="ow-mail__compose"
        bodyClassName="ow-mail__compose-fields"
        testId="mail-compose"
        escapeDisabled={picking || askingDiscard}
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
        <AttachmentChips attachments={attachments} onRemove={remove} />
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
      {askingDiscard && (
        <ConfirmDialog
          title="Discard message"
          text="Discard this message? It has not been sent, and its text will be lost."
          confirm="Discard"
          danger
          testId="mail-discard"
          onConfirm={onClose}
          onClose={() => setAskingDiscard(false)}
        />
      )}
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
