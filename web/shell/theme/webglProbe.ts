// What the page's WebGL says about how it is drawn: whether a context can be
// had at all and, if so, the renderer's debug name. The desktop asks once per
// page, before its first render; the classic start-up script (earlyProbe.ts)
// usually has asked already while the desktop's modules were still loading.

export type WebGlProbe =
  | { kind: 'no-context' }
  /** `renderer` is null when the debug renderer extension is not offered. */
  | { kind: 'context'; renderer: string | null }
  | { kind: 'failed' };

declare global {
  interface Window {
    /** Left by the start-up script for the desktop's first render. */
    __orlindeWebGlProbe?: WebGlProbe;
  }
}

export function probeWebGl(doc: Document = document): WebGlProbe {
  try {
    // Only the answer is wanted: a 1×1 canvas keeps the context's drawing
    // buffers (colour, depth, multisampling) from taking memory for nothing.
    const canvas = doc.createElement('canvas');
    canvas.width = 1;
    canvas.height = 1;
    const gl = (canvas.getContext('webgl') ?? canvas.getContext('experimental-webgl')) as WebGLRenderingContext | null;
    if (!gl) return { kind: 'no-context' };
    const ext = gl.getExtension('WEBGL_debug_renderer_info');
    return { kind: 'context', renderer: ext ? String(gl.getParameter(ext.UNMASKED_RENDERER_WEBGL) ?? '') : null };
  } catch {
    return { kind: 'failed' };
  }
}

/** The probe the start-up script left, if it is one; taken once. */
export function takeEarlyProbe(win: Window = window): WebGlProbe | undefined {
  const probe = win.__orlindeWebGlProbe;
  delete win.__orlindeWebGlProbe;
  if (!probe || typeof probe !== 'object') return undefined;
  if (probe.kind === 'no-context' || probe.kind === 'failed') return probe;
  if (probe.kind === 'context' && (probe.renderer === null || typeof probe.renderer === 'string')) return probe;
  return undefined;
}
