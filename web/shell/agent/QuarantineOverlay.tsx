import { isLocalMode, isNativeShell } from '../bridge';
import { useQuarantine } from './quarantine';

export function QuarantineOverlay() {
  const { active, reason } = useQuarantine();
  // Only the program connected to a server is a managed device.
  if (!active || !isNativeShell() || isLocalMode()) return null;
  return (
    <div className="ow-quarantine" role="alertdialog" aria-modal="true" aria-labelledby="ow-quarantine-heading" data-testid="quarantine-overlay">
      <div className="ow-quarantine__card">
        <p className="ow-quarantine__caption">Device Quarantined</p>
        <h1 id="ow-quarantine-heading">This workstation is blocked by policy</h1>
        <p>{reason ?? 'An administrator placed this device into quarantine.'}</p>
      </div>
    </div>
  );
}
