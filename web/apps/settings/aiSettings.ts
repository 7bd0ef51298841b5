// Amounts and the spending limit of the AI panel.
export function formatUsd(amount: number): string {
  const n = Number.isFinite(amount) ? amount : 0;
  return `$${n.toFixed(Math.abs(n) < 1 ? 4 : 2)}`;
}

export type CapInput = { ok: true; cap: number | null } | { ok: false; error: string };

/** Dollars per month; blank means no limit. */
export function parseCap(text: string): CapInput {
  const t = text.trim();
  if (!t) return { ok: true, cap: null };
  const n = Number(t);
  if (!/^\d*\.?\d+$|^\d+\.$/.test(t) || !Number.isFinite(n) || n < 0) return { ok: false, error: 'Enter a positive dollar amount, or leave blank for no cap.' };
  return { ok: true, cap: n };
}
