import { useEffect, useState } from 'react';
import { isLocalMode } from '../../shell/bridge';
import { davRequest } from '../../shell/accounts';
import { disconnectServer, joinServer, readJoinedServerUrl, shellJoinIo } from '../../shell/auth/joinServer';
import { useDeviceSession } from '../../shell/session/deviceSession';
import { ConfirmDialog } from '../../shell/ui/Dialog';
import { checkServer, normaliseServerAddress, type ServerCheck } from './serverAddress';

function ConnectedServer() {
  const [url, setUrl] = useState<string | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const connection = useDeviceSession((s) => s.connectionState);
  const blocked = useDeviceSession((s) => s.isSessionBlocked);
  useEffect(() => {
    void readJoinedServerUrl()
      .then(setUrl)
      .catch(() => setUrl(null));
  }, []);
  const state = blocked
    ? { ok: false, text: 'Active on another device' }
    : connection === 'offline'
      ? { ok: false, text: 'Offline — changes wait until the server is reachable' }
      : connection === 'syncing'
        ? { ok: true, text: 'Syncing…' }
        : { ok: true, text: '✓ Connected' };
  const disconnect = async () => {
    setBusy(true);
    setError(null);
    try {
      await disconnectServer(shellJoinIo);
    } catch (e) {
      setError(e instanceof Error && e.message ? e.message : 'Could not disconnect.');
      setBusy(false);
    }
  };
  return (
    <>
      <p className={state.ok ? 'ow-settings__ok' : 'ow-settings__error'} data-testid="server-state">
        {state.text}
      </p>
      <p>Server: {url ?? '—'}</p>
      <button type="button" className="ow-settings__choice" disabled={busy} onClick={() => setConfirming(true)}>
        {busy ? 'Disconnecting…' : 'Disconnect from server'}
      </button>
      {confirming && (
        <ConfirmDialog
          title="Disconnect from server"
          text="Disconnect and return to local mode?"
          confirm="Disconnect"
          danger
          onConfirm={() => void disconnect()}
          onClose={() => setConfirming(false)}
        />
      )}
      {error && (
        <p className="ow-settings__error" role="alert">
          {error}
        </p>
      )}
    </>
  );
}

type JoinStep = 'idle' | 'waiting' | 'signed-in';

function JoinServer() {
  const [address, setAddress] = useState('');
  const [checking, setChecking] = useState(false);
  const [result, setResult] = useState<ServerCheck | { kind: 'invalid'; message: string } | null>(null);
  const [step, setStep] = useState<JoinStep>('idle');
  const [joinError, setJoinError] = useState<string | null>(null);

  const check = async () => {
    const normalised = normaliseServerAddress(address);
    if (!normalised.ok) {
      setResult({ kind: 'invalid', message: normalised.error });
      return;
    }
    setChecking(true);
    setResult(null);
    setJoinError(null);
    setResult(await checkServer(normalised.origin, async (url, headers) => davRequest('GET', url, headers)));
    setChecking(false);
  };

  const join = async (origin: string) => {
    setJoinError(null);
    setStep('waiting');
    try {
      const outcome = await joinServer({ ...shellJoinIo, reload: () => {
        setStep('signed-in');
        shellJoinIo.reload();
      } }, origin);
      if (!outcome.ok) {
        setJoinError(outcome.error);
        setStep('idle');
      }
    } catch {
      setJoinError('Sign-in failed.');
      setStep('idle');
    }
  };

  return (
    <>
      <h3>Connect to your workspace</h3>
      <form
        className="ow-settings__field"
        onSubmit={(e) => {
          e.preventDefault();
          void check();
        }}
      >
        <input type="text" aria-label="Server address" placeholder="workspace.example.com" value={address} onChange={(e) => setAddress(e.target.value)} data-testid="server-address" />
        <button type="submit" className="ow-settings__choice" disabled={checking || step !== 'idle'}>
          {checking ? 'Checking…' : 'Check server'}
        </button>
      </form>
      {result && result.kind !== 'found' && (
        <p className="ow-settings__error" role="alert" data-testid="server-check">
          {result.message}
        </p>
      )}
      {result?.kind === 'found' && (
        <div data-testid="server-check">
          <p className="ow-settings__ok">✓ Orlinde Razadozaz server found</p>
          <p>{result.origin}</p>
          {result.oidcEnabled ? (
            <>
              <p>Sign-in: single sign-on{result.providerName ? ` via ${result.providerName}` : ''}</p>
              <button type="button" className="ow-settings__primary" disabled={step !== 'idle'} onClick={() => void join(result.origin)}>
                Connect &amp; sign in →
              </button>
            </>
          ) : (
            <p className="ow-settings__note">This server doesn't have single sign-on enabled, so joining isn't supported yet.</p>
          )}
        </div>
      )}
      {step === 'waiting' && (
        <>
          <p className="ow-settings__status">Waiting for sign-in…</p>
          <p className="ow-settings__note">A browser window has opened — sign in there, then return here.</p>
        </>
      )}
      {step === 'signed-in' && <p className="ow-settings__ok">✓ Signed in — connecting this device to the server…</p>}
      {joinError && (
        <p className="ow-settings__error" role="alert">
          {joinError}
        </p>
      )}
    </>
  );
}

export default function ServerPanel() {
  return (
    <section>
      <h2>Server</h2>
      {isLocalMode() ? <JoinServer /> : <ConnectedServer />}
    </section>
  );
}
