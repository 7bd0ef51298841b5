// Background blur is costly without graphics acceleration: "auto" turns it
// off when the page renders in software.
import { readString, STORAGE_KEYS, writeString } from '../storage';
import { probeWebGl, takeEarlyProbe, type WebGlProbe } from './webglProbe';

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

/** No WebGL context, or a software renderer, means software rendering; no answer means not. */
export function isSoftwareProbe(probe: WebGlProbe): boolean {
  if (probe.kind === 'no-context') return true;
  if (probe.kind === 'failed' || probe.renderer === null) return false;
  return isSoftwareRenderer(probe.renderer);
}

let detected: boolean | undefined;

/** Asked once per page: the start-up script's answer when it left one, else a probe now. */
export function detectSoftwareRendering(): boolean {
  if (detected === undefined) detected = isSoftwareProbe(takeEarlyProbe() ?? probeWebGl());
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
