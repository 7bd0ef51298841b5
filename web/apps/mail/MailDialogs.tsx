// The Mail window's dialogs over its panes: the message source, compose, and
// the settings (signatures, tags, away reply, rules).
import { useState } from 'react';
import { useStore } from 'zustand';
import { Dialog } from '../../shell/ui/Dialog';
import { AwayDialog } from './AwayDialog';
import { Compose } from './Compose';
import { decodeModifiedUtf7, ROLE_LABELS } from './mailModel';
import type { MailStore } from './mailStore';
import { RulesEditor } from './RulesEditor';
import { SignaturesDialog } from './SignaturesDialog';
import { TagManager } from './TagManager';

function SourceDialog({ store }: { store: MailStore }) {
  const sourceView = useStore(store, (s) => s.sourceView);
  const [copied, setCopied] = useState(false);
  if (!sourceView) return null;
  return (
    <Dialog
      title="Message source"
      onClose={store.getState().closeSource}
      closeButton
      className="ow-mail__source"
      initialFocus=".ow-dialog__close"
      headerExtra={
        <button
          type="button"
          disabled={sourceView.text === null}
          onClick={() => {
            void navigator.clipboard?.writeText(sourceView.text ?? '').then(() => {
              setCopied(true);
              window.setTimeout(() => setCopied(false), 1500);
            });
          }}
        >
          {copied ? 'Copied' : 'Copy'}
        </button>
      }
    >
      {sourceView.error ? (
        <p className="ow-mail__error">{sourceView.error}</p>
      ) : (
        <pre className="ow-mail__source-text">{sourceView.text ?? 'Loading…'}</pre>
      )}
    </Dialog>
  );
}

export function MailDialogs({ store, aiAvailable }: { store: MailStore; aiAvailable: boolean }) {
  const compose = useStore(store, (s) => s.compose);
  const dialog = useStore(store, (s) => s.dialog);
  const identity = useStore(store, (s) => s.identity);
  const signatures = useStore(store, (s) => s.signatures);
  const tags = useStore(store, (s) => s.tags);
  const mailboxes = useStore(store, (s) => s.mailboxes);
  const ruleDraft = useStore(store, (s) => s.ruleDraft);
  const ops = store.getState();
  const { local, api } = ops;
  const close = () => ops.setDialog(null);
  return (
    <>
      <SourceDialog store={store} />
      {compose && (
        <Compose
          source={ops.source}
          identity={identity}
          prefill={compose}
          onClose={() => ops.setCompose(null)}
          onSent={(note) => {
            ops.reload();
            if (note) ops.setNotice(note);
          }}
          signatures={signatures}
          aiAvailable={aiAvailable}
        />
      )}
      {dialog === 'signatures' && <SignaturesDialog initial={signatures} onSave={ops.saveSignatures} onClose={close} />}
      {dialog === 'tags' && <TagManager tags={tags} onCreate={ops.createTag} onUpdate={ops.updateTag} onDelete={ops.deleteTag} onClose={close} />}
      {dialog === 'away' && <AwayDialog load={api.getVacation} save={api.saveVacation} onSaved={ops.setVacation} onClose={close} />}
      {dialog === 'rules' && (
        <RulesEditor
          local={local}
          load={local ? ops.loadRules : api.getRules}
          save={local ? ops.saveRules : api.saveRules}
          draft={ruleDraft}
          folders={mailboxes
            .filter((m) => m.selectable)
            .map((m) => ({ path: m.path, label: m.role === 'user' ? (local ? decodeModifiedUtf7(m.path) : m.path) : ROLE_LABELS[m.role] }))}
          tags={tags}
          {...(local ? { runNow: ops.runRulesNow } : {})}
          onClose={ops.closeRules}
        />
      )}
    </>
  );
}
