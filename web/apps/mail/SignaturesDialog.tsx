// "Signatures": several signatures, the default one and automatic insertion.
import { useState } from 'react';
import { MailDialog } from './MailDialog';
import {
  addSignature,
  MAX_SIGNATURE_NAME,
  MAX_SIGNATURE_TEXT,
  MAX_SIGNATURES,
  normaliseSignatureSettings,
  removeSignature,
  type SignatureSettings,
} from './signatures';

export function SignaturesDialog({
  initial,
  onSave,
  onInsert,
  onClose,
}: {
  initial: SignatureSettings;
  onSave: (settings: SignatureSettings) => Promise<void>;
  onInsert?: (text: string) => void;
  onClose: () => void;
}) {
  const [settings, setSettings] = useState(initial);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const update = (id: string, patch: { name?: string; text?: string }) =>
    setSettings((s) => ({ ...s, signatures: s.signatures.map((sig) => (sig.id === id ? { ...sig, ...patch } : sig)) }));

  async function save() {
    setSaving(true);
    setError(null);
    try {
      await onSave(normaliseSignatureSettings(settings));
      onClose();
    } catch {
      setError('Could not save your signatures. Please try again.');
    } finally {
      setSaving(false);
    }
  }

  return (
    <MailDialog title="Signatures" onClose={onClose} testId="mail-signatures">
      <label className="ow-mail__check">
        <input
          type="checkbox"
          checked={settings.autoInsert}
          onChange={(e) => setSettings((s) => ({ ...s, autoInsert: e.target.checked }))}
        />
        Automatically add my default signature to new messages and replies
      </label>
      <div className="ow-mail__cards">
        {settings.signatures.map((sig) => (
          <section key={sig.id} className="ow-mail__card" aria-label={sig.name || 'Signature'}>
            <div className="ow-mail__card-head">
              <label className="ow-mail__check">
                <input
                  type="radio"
                  name="mail-default-signature"
                  checked={settings.defaultId === sig.id}
                  onChange={() => setSettings((s) => ({ ...s, defaultId: sig.id }))}
                />
                Default
              </label>
              <input
                className="ow-mail__input"
                aria-label="Signature name"
                maxLength={MAX_SIGNATURE_NAME}
                value={sig.name}
                onChange={(e) => update(sig.id, { name: e.target.value })}
              />
              {onInsert && (
                <button type="button" disabled={sig.text.trim() === ''} onClick={() => onInsert(sig.text)}>
                  Insert
                </button>
              )}
              <button type="button" aria-label={`Delete ${sig.name}`} onClick={() => setSettings((s) => removeSignature(s, sig.id))}>
                ✕
              </button>
            </div>
            <textarea
              className="ow-mail__input ow-mail__signature-text"
              aria-label="Signature text"
              maxLength={MAX_SIGNATURE_TEXT}
              value={sig.text}
              onChange={(e) => update(sig.id, { text: e.target.value })}
            />
          </section>
        ))}
      </div>
      <button
        type="button"
        className="ow-mail__link"
        disabled={settings.signatures.length >= MAX_SIGNATURES}
        onClick={() => setSettings((s) => addSignature(s))}
      >
        + Add signature
      </button>
      <p className="ow-mail__note">
        Inserted as plain text after the standard “-- ” delimiter. In local mode signatures are stored on this device only.
      </p>
      {error && (
        <p className="ow-mail__error" role="alert">
          {error}
        </p>
      )}
      <footer className="ow-mail__compose-foot">
        <span className="ow-mail__hint" />
        <button type="button" onClick={onClose}>
          Cancel
        </button>
        <button type="button" className="ow-mail__primary" disabled={saving} onClick={() => void save()}>
          Save
        </button>
      </footer>
    </MailDialog>
  );
}
