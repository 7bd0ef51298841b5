// Background blur is costly without graphics acceleration: "auto" turns it
// off when the page renders in software.
import { readString, STORAGE_KEYS, writeString } from '../storage';

export type ReduceEffects = 'on' | 'off' | 'auto';

export function readReduceEffects(): ReduceEffects {
  const raw = readString(STORAGE_KEYS.reduceEffects);
  return raw === 'on' || raw === 'off' ? raw : 'auto';
}

const SOFTWARE_RENDERERS = /llvmpipe|swrast|softpipe|software|microsoft basic render|apple software/i;

/** Whether a WebGL renderer name is a software rasteriser's. */
export function isSoftwareRenderer(name: string): boolean {
  return SOFTWARE_RENDERERS.test(name);
}

let detected: boolean | undefined;

/** No WebGL context, or a software renderer, means software rendering; no answer means not. */
export function detectSoftwareRendering(): boolean {
  if (detected !== undefined) return detected;
  try {
    // Only the answer is wanted: on a 1×1 canvas the context's drawing
    // buffers (colour, depth, multisampling) take next to no memory.
    const canvas = document.createElement('canvas');
    canvas.width = 1;
    canvas.height = 1;
    const gl = (canvas.getContext('webgl') ?? canvas.getContext('experimental-webgl')) as WebGLRenderingContext | null;
    if (!gl) {
      detected = true;
    } else {
      const ext = gl.getExtension('WEBGL_debug_renderer_info');
      detected = ext ? isSoftwareRenderer(String(gl.getParameter(ext.UNMASKED_RENDERER_WEBGL) ?? '')) : false;
    }
  } catch {
    detected = false;
  }
  return detected;
}

export function shouldReduce(setting: ReduceEffects, software: () => boolean): boolean {
  if (setting === 'on') return true;
  if (setting === 'off') return false;
  return software();
}

export function applyReduceEffects(setting: ReduceEffects = readReduceEffects()): void {
  if (typeof document === 'undefined') return;
  if (shouldReduce(setting, detectSoftwareRendering)) document.documentElement.setAttribute('data-reduced-effects', 'true');
  else document.documentElement.removeAttribute('data-reduced-effects');
}

export function writeReduceEffects(setting: ReduceEffects): void {
  writeString(STORAGE_KEYS.reduceEffects, setting);
  applyReduceEffects(setting);
}
