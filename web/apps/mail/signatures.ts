// Signatures: the settings as stored, read back sound whatever was stored,
// the block written under a message, and its insertion into a body.
export interface Signature {
  id: string;
  name: string;
  text: string;
}

export interface SignatureSettings {
  signatures: Signature[];
  defaultId: string | null;
  autoInsert: boolean;
}

export const MAX_SIGNATURES = 20;
export const MAX_SIGNATURE_NAME = 60;
export const MAX_SIGNATURE_TEXT = 4000;
export const LEGACY_SIGNATURE_NAME = 'My signature';
export const NEW_SIGNATURE_NAME = 'New signature';

export function emptySignatureSettings(): SignatureSettings {
  return { signatures: [], defaultId: null, autoInsert: false };
}

function isSignature(value: unknown): value is Signature {
  if (typeof value !== 'object' || value === null) return false;
  const v = value as Record<string, unknown>;
  return typeof v.id === 'string' && typeof v.name === 'string' && typeof v.text === 'string';
}

/**
 * Whatever was stored, as sound settings. An empty list falls back to the
 * older single signature when that one has text.
 */
export function normaliseSignatureSettings(stored: unknown, legacy?: unknown): SignatureSettings {
  const raw = typeof stored === 'object' && stored !== null ? (stored as Record<string, unknown>) : {};
  const list = Array.isArray(raw.signatures) ? raw.signatures : [];
  const signatures = list
    .filter(isSignature)
    .slice(0, MAX_SIGNATURES)
    .map(({ id, name, text }) => ({ id, name, text }));
  if (signatures.length === 0 && typeof legacy === 'object' && legacy !== null) {
    const old = legacy as Record<string, unknown>;
    if (typeof old.text === 'string' && old.text.trim() !== '') {
      const id = newSignatureId();
      return {
        signatures: [{ id, name: LEGACY_SIGNATURE_NAME, text: old.text }],
        defaultId: id,
        autoInsert: old.enabled === true,
      };
    }
  }
  const wanted = typeof raw.defaultId === 'string' ? raw.defaultId : null;
  const defaultId = signatures.some((s) => s.id === wanted) ? wanted : (signatures[0]?.id ?? null);
  return { signatures, defaultId, autoInsert: raw.autoInsert === true };
}

let counter = 0;
export function newSignatureId(now = Date.now()): string {
  const uuid = globalThis.crypto?.randomUUID?.();
  if (uuid) return uuid;
  counter += 1;
  return `sig-${now}-${counter}`;
}

export function defaultSignature(settings: SignatureSettings): Signature | null {
  return settings.signatures.find((s) => s.id === settings.defaultId) ?? null;
}

/** "-- ", a line break and the text without its trailing white space; nothing for a blank text. */
export function signatureBlock(text: string): string {
  const trimmed = text.replace(/\s+$/, '');
  return trimmed.trim() === '' ? '' : `-- \n${trimmed}`;
}

/** The body with the block added, unless it already holds it. */
export function insertSignature(body: string, text: string): string {
  const block = signatureBlock(text);
  if (!block || body.includes(block)) return body;
  if (body.trim() === '') return `${block}\n`;
  return `${body.replace(/\s+$/, '')}\n\n${block}\n`;
}

export function addSignature(settings: SignatureSettings, id = newSignatureId()): SignatureSettings {
  const signatures = [...settings.signatures, { id, name: NEW_SIGNATURE_NAME, text: '' }];
  return { ...settings, signatures, defaultId: settings.defaultId ?? id };
}

export function removeSignature(settings: SignatureSettings, id: string): SignatureSettings {
  const signatures = settings.signatures.filter((s) => s.id !== id);
  const defaultId = settings.defaultId === id ? (signatures[0]?.id ?? null) : settings.defaultId;
  return { ...settings, signatures, defaultId };
}

/** A new message's body with the default signature on top, when the settings ask for it. */
export function autoInsertSignature(body: string, settings: SignatureSettings): string {
  const chosen = settings.autoInsert ? defaultSignature(settings) : null;
  const block = chosen ? signatureBlock(chosen.text) : '';
  if (!block) return body;
  return body === '' ? `\n\n${block}` : `\n\n${block}\n\n${body}`;
}
