// This desktop's own device identity, for the Admin Console to know this
// device among the fleet's.
import { isNativeShell } from '../bridge';
import { invoke } from '../bridge/invoke';

/** The program's device id; null in a browser or when the shell cannot say. */
export async function thisDeviceId(): Promise<string | null> {
  if (!isNativeShell()) return null;
  try {
    const identity = await invoke('native_get_or_create_device_identity');
    return typeof identity?.deviceId === 'string' && identity.deviceId ? identity.deviceId : null;
  } catch {
    return null;
  }
}
