// The resolution list of the Display panel, built from the outputs the
// program reports.
export interface DisplayModeEntry {
  width: number;
  height: number;
  refresh: number | null;
  current: boolean;
  preferred: boolean;
}

export interface DisplayOutput {
  name: string;
  modes: DisplayModeEntry[];
}

export interface Resolution {
  width: number;
  height: number;
  current: boolean;
}

function positive(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? Math.round(value) : null;
}

/** The program's answer, with anything malformed left out. */
export function parseOutputs(raw: unknown): DisplayOutput[] {
  if (!Array.isArray(raw)) return [];
  const outputs: DisplayOutput[] = [];
  for (const item of raw) {
    if (typeof item !== 'object' || item === null) continue;
    const r = item as Record<string, unknown>;
    if (typeof r.name !== 'string' || !r.name.trim()) continue;
    const modes: DisplayModeEntry[] = [];
    for (const m of Array.isArray(r.modes) ? r.modes : []) {
      if (typeof m !== 'object' || m === null) continue;
      const mode = m as Record<string, unknown>;
      const width = positive(mode.width);
      const height = positive(mode.height);
      if (width === null || height === null) continue;
      modes.push({
        width,
        height,
        refresh: typeof mode.refresh === 'number' && Number.isFinite(mode.refresh) ? mode.refresh : null,
        current: mode.current === true,
        preferred: mode.preferred === true,
      });
    }
    outputs.push({ name: r.name, modes });
  }
  return outputs;
}

/** The output the panel works on: the first that has modes. */
export function primaryOutput(outputs: readonly DisplayOutput[]): DisplayOutput | null {
  return outputs.find((o) => o.modes.length > 0) ?? null;
}

/** One entry per size (current when any mode of that size is), largest area first. */
export function resolutionChoices(output: DisplayOutput): Resolution[] {
  const bySize = new Map<string, Resolution>();
  for (const mode of output.modes) {
    const key = `${mode.width}x${mode.height}`;
    const seen = bySize.get(key);
    if (seen) seen.current ||= mode.current;
    else bySize.set(key, { width: mode.width, height: mode.height, current: mode.current });
  }
  return [...bySize.values()].sort((a, b) => b.width * b.height - a.width * a.height || b.width - a.width);
}
