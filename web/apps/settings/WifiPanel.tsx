import { useCallback, useEffect, useState } from 'react';
import { nativeBridge, type WifiStatus } from '../../shell/bridge';
import { Outcome } from './Outcome';
import { needsPassword, parseNetworks, type WifiNetwork } from './wifi';

export default function WifiPanel() {
  const [status, setStatus] = useState<WifiStatus | null>(null);
  const [networks, setNetworks] = useState<WifiNetwork[]>([]);
  const [scanning, setScanning] = useState(true);
  const [asking, setAsking] = useState<WifiNetwork | null>(null);
  const [password, setPassword] = useState('');
  const [message, setMessage] = useState<{ ok: boolean; text: string } | null>(null);
  const [joining, setJoining] = useState<string | null>(null);

  const refresh = useCallback(async () => {
    setScanning(true);
    const [nextStatus, list] = await Promise.all([nativeBridge.wifiStatus(), nativeBridge.scanWifi()]);
    setStatus(nextStatus);
    setNetworks(parseNetworks(list));
    setScanning(false);
  }, []);
  useEffect(() => {
    void refresh();
  }, [refresh]);

  const join = async (network: WifiNetwork, key: string | null) => {
    setJoining(network.ssid);
    setAsking(null);
    setPassword('');
    try {
      await nativeBridge.connectWifi(network.ssid, key, network.security);
      setMessage({ ok: true, text: `Connected to ${network.ssid}.` });
    } catch {
      setMessage({ ok: false, text: `Could not connect to ${network.ssid}.` });
    }
    setJoining(null);
    await refresh();
  };

  const pick = (network: WifiNetwork) => {
    if (network.active) return;
    if (needsPassword(network)) {
      setAsking(network);
      setPassword('');
    } else void join(network, null);
  };

  let header: string;
  if (!status) header = 'Checking Wi-Fi…';
  else if (!status.available) header = 'Wi-Fi isn’t available on this device.';
  else if (!status.enabled) header = 'Wi-Fi is off';
  else header = status.connected && status.ssid ? `Connected to ${status.ssid}` : 'Not connected';

  return (
    <section>
      <h2>Wi-Fi</h2>
      <div className="ow-settings__row">
        <span data-testid="wifi-status">{header}</span>
        <button type="button" className="ow-settings__choice" disabled={scanning} onClick={() => void refresh()}>
          {scanning ? 'Scanning…' : 'Rescan'}
        </button>
      </div>
      {status?.available && status.enabled && (
        <>
          {!scanning && networks.length === 0 && <p className="ow-settings__status">No networks found.</p>}
          <ul className="ow-settings__list-items" data-testid="wifi-networks">
            {networks.map((n) => (
              <li key={n.ssid}>
                <button type="button" className="ow-settings__item" aria-current={n.active} disabled={joining !== null} onClick={() => pick(n)}>
                  <span className="ow-settings__item-main">{n.ssid}</span>
                  <span className="ow-settings__item-side">
                    {n.security && n.security !== '--' ? '🔒 ' : ''}
                    {n.signal}%
                  </span>
                </button>
                {asking?.ssid === n.ssid && (
                  <form
                    className="ow-settings__field"
                    onSubmit={(e) => {
                      e.preventDefault();
                      void join(n, password);
                    }}
                  >
                    <input type="password" autoFocus aria-label={`Password for ${n.ssid}`} placeholder={`Password for ${n.ssid}`} value={password} onChange={(e) => setPassword(e.target.value)} />
                    <button type="submit" className="ow-settings__primary">
                      Connect
                    </button>
                  </form>
                )}
              </li>
            ))}
          </ul>
        </>
      )}
      <Outcome outcome={message} />
    </section>
  );
}
