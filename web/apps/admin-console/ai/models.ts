// The models registered through the console, out of the gateway's model list:
// the list also carries the models its providers offer on their own, which
// have no registration status and nothing the console could change.

export const MODEL_STATUSES = ['approved', 'pending', 'denied'] as const;
export type ModelStatus = (typeof MODEL_STATUSES)[number];

export interface RegisteredModel {
  /** The registration's id, where the server gives one apart from the model id. */
  id: string;
  modelId: string;
  displayName: string;
  provider: string;
  providerClass: string;
  status: ModelStatus;
}

const text = (v: unknown) => (typeof v === 'string' ? v : '');

/** The registered models of an answer of the model list, in its order; anything else is left out. */
export function registeredModels(body: unknown): RegisteredModel[] {
  const list = typeof body === 'object' && body !== null ? (body as { models?: unknown }).models : null;
  if (!Array.isArray(list)) return [];
  const out: RegisteredModel[] = [];
  for (const item of list) {
    if (typeof item !== 'object' || item === null) continue;
    const m = item as Record<string, unknown>;
    const modelId = text(m.modelId);
    if (!modelId || !MODEL_STATUSES.includes(m.status as ModelStatus)) continue;
    out.push({
      id: text(m.id) || modelId,
      modelId,
      displayName: text(m.displayName),
      provider: text(m.provider),
      providerClass: text(m.providerClass),
      status: m.status as ModelStatus,
    });
  }
  return out;
}
