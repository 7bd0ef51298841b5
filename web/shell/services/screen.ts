// The shell's screen capture, for the Screenshots app.
import { invoke } from '../bridge/invoke';

/** PNG bytes of the screen; empty when the user cancelled. Rejects with the shell's reason. */
export async function captureScreen(): Promise<Uint8Array> {
  const raw: unknown = await invoke('native_capture_screen', {});
  return Uint8Array.from(Array.isArray(raw) ? (raw as number[]) : []);
}
