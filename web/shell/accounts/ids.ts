// Identifiers of locally kept records (accounts, subscriptions).

function randomUuid(): string | null {
  const c = typeof crypto === 'undefined' ? undefined : crypto;
  return c && typeof c.randomUUID === 'function' ? c.randomUUID() : null;
}

/**
 * "<prefix>-" and a random UUID; pages served over plain http have no UUID
 * generator, and then the time in base 36 and a random number stand in.
 */
export function newLocalId(prefix: string, now: () => number = Date.now): string {
  const uuid = randomUuid();
  if (uuid) return `${prefix}-${uuid}`;
  return `${prefix}-${now().toString(36)}-${Math.floor(Math.random() * 1_000_000_000).toString(36)}`;
}

/** A UUID, or random base-36 characters where the page has no generator. */
export function newUid(): string {
  const uuid = randomUuid();
  if (uuid) return uuid;
  let out = '';
  while (out.length < 24) out += Math.floor(Math.random() * 36 ** 6).toString(36);
  return out.slice(0, 24);
}
