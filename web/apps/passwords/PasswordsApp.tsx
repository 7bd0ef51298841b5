// The Passwords app: an end-to-end encrypted vault of logins and notes.
import { useEffect } from 'react';
import type { AppViewProps } from '../../shell/apps/appRecord';
import { CreateVault, UnlockVault } from './LockScreens';
import { usePasswords } from './passwordsState';
import { VaultView } from './VaultView';
import './passwords.css';

export default function PasswordsApp(_props: AppViewProps) {
  const phase = usePasswords((s) => s.phase);
  useEffect(() => {
    void usePasswords.getState().start();
  }, []);
  return (
    <div className="pw-app" data-testid="passwords-app" data-phase={phase}>
      {phase === 'loading' && <p className="pw-loading">Loading…</p>}
      {phase === 'create' && <CreateVault />}
      {phase === 'unlock' && <UnlockVault />}
      {phase === 'ready' && <VaultView />}
    </div>
  );
}
