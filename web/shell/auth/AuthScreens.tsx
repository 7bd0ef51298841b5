// The screens the gate shows instead of the desktop: starting, the server
// missing, the sign-in form and (inside the program) the reconnect screen.
import { useState, type FormEvent } from 'react';
import { shellJoinIo, disconnectServer, joinServer } from './joinServer';
import { navigateToProvider, signInWithPassword, useAuth } from './authStore';
import { readString, STORAGE_KEYS } from '../storage';
import './auth.css';

function Card({ title, subtitle, children }: { title: string; subtitle?: string; children?: React.ReactNode }) {
  return (
    <div className="ow-auth" role="main">
      <div className="ow-auth__card">
        <h1 className="ow-auth__title">{title}</h1>
        {subtitle && <p className="ow-auth__subtitle">{subtitle}</p>}
        {children}
      </div>
    </div>
  );
}

export function BackendUnavailable() {
  return (
    <Card title="Backend Unavailable" subtitle="Could not connect to the Orlinde Razadozaz backend server. Please make sure the server is running and try again.">
      <button type="button" className="ow-auth__button" onClick={() => window.location.reload()}>
        Retry
      </button>
    </Card>
  );
}

export function LoginForm() {
  const providers = useAuth((s) => s.providers);
  const storedError = useAuth((s) => s.loginError);
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState<'password' | 'oidc' | 'saml' | null>(null);
  const [error, setError] = useState<string | null>(null);
  const external = providers.oidc.enabled || providers.saml.enabled;
  const localLogin = new URLSearchParams(window.location.search).get('local_login') === '1';
  const showPassword = (providers.password.enabled && !external) || localLogin;
  const oidcName = providers.oidc.providerName || 'OIDC';
  const samlName = providers.saml.providerName || 'SAML';
  const badgesOf = providers.oidc.enabled ? providers.oidc : providers.saml.enabled ? providers.saml : null;
  const shownError = error ?? storedError;

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    setBusy('password');
    setError(null);
    try {
      await signInWithPassword(username, password);
    } catch {
      setError('Login failed. Check credentials and auth server status.');
      setBusy(null);
    }
  };

  const redirect = (kind: 'oidc' | 'saml', prompt: boolean, failure: string) => {
    setBusy(kind);
    setError(null);
    try {
      navigateToProvider(kind, prompt ? { prompt: 'login' } : {});
    } catch {
      setError(failure);
      setBusy(null);
    }
  };

  return (
    <Card
      title="Orlinde Razadozaz Login"
      subtitle={showPassword ? 'Sign in to continue to your workspace.' : 'Sign in with your organization account to continue.'}
    >
      {badgesOf && (
        <div className="ow-auth__badges">
          {badgesOf.mfaRequired && <span className="ow-badge ow-badge--amber">MFA required</span>}
          {badgesOf.webauthnEnabled && <span className="ow-badge ow-badge--blue">WebAuthn ready</span>}
          {badgesOf.smartcardEnabled && <span className="ow-badge ow-badge--blue">Smart card ready</span>}
        </div>
      )}
      {showPassword && (
        <form className="ow-auth__form" onSubmit={submit}>
          <label className="ow-auth__label">
            Username
            <input className="ow-auth__input" name="username" autoComplete="username" value={username} onChange={(e) => setUsername(e.target.value)} autoFocus />
          </label>
          <label className="ow-auth__label">
            Password
            <input className="ow-auth__input" name="password" type="password" autoComplete="current-password" value={password} onChange={(e) => setPassword(e.target.value)} />
          </label>
          <button type="submit" className="ow-auth__button" disabled={busy !== null}>
            {busy === 'password' ? 'Signing in...' : 'Sign in'}
          </button>
        </form>
      )}
      {providers.oidc.enabled && (
        <>
          <button type="button" className="ow-auth__button" disabled={busy !== null} onClick={() => redirect('oidc', false, 'OIDC login failed to start. Check auth provider configuration.')}>
            {busy === 'oidc' ? 'Redirecting…' : `Sign in with ${oidcName}`}
          </button>
          <button type="button" className="ow-auth__link" disabled={busy !== null} onClick={() => redirect('oidc', true, 'OIDC account switch failed to start. Check auth provider configuration.')}>
            {`Use different ${oidcName} account`}
          </button>
        </>
      )}
      {!providers.oidc.enabled && providers.saml.enabled && (
        <button type="button" className="ow-auth__button" disabled={busy !== null} onClick={() => redirect('saml', false, 'SAML login failed to start. Check auth provider configuration.')}>
          {busy === 'saml' ? 'Redirecting…' : `Sign in with ${samlName}`}
        </button>
      )}
      {shownError && (
        <p className="ow-auth__error" role="alert">
          {shownError}
        </p>
      )}
    </Card>
  );
}

export function ReconnectScreen() {
  const storedError = useAuth((s) => s.loginError);
  const [waiting, setWaiting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const serverUrl = (readString(STORAGE_KEYS.serverAuthBaseUrl) ?? '').trim();

  const reconnect = async () => {
    setError(null);
    if (!serverUrl) {
      setError('No server is configured for this device.');
      return;
    }
    setWaiting(true);
    const result = await joinServer(shellJoinIo, serverUrl);
    setWaiting(false);
    if (!result.ok) setError(result.error);
  };

  return (
    <Card title="Reconnect to your workspace" subtitle="Your session has expired. Sign in again to reconnect this device.">
      {serverUrl && <p className="ow-auth__server" data-testid="reconnect-server">{serverUrl}</p>}
      <button type="button" className="ow-auth__button" disabled={waiting} onClick={() => void reconnect()}>
        {waiting ? 'Waiting for sign-in…' : 'Sign in again'}
      </button>
      {waiting && <p className="ow-auth__note">A browser window has opened — sign in there, then return here.</p>}
      <button type="button" className="ow-auth__link" disabled={waiting} onClick={() => void disconnectServer(shellJoinIo).catch((e: unknown) => setError(e instanceof Error ? e.message : String(e)))}>
        Disconnect (use this device locally)
      </button>
      {(error ?? storedError) && (
        <p className="ow-auth__error" role="alert">
          {error ?? storedError}
        </p>
      )}
    </Card>
  );
}
