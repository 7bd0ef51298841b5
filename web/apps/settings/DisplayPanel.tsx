import { useCallback, useEffect, useState } from 'react';
import { nativeBridge } from '../../shell/bridge';
import { Outcome } from './Outcome';
import { parseOutputs, primaryOutput, resolutionChoices, type DisplayOutput } from './display';

function useViewport(): string {
  const read = () => `${window.innerWidth} × ${window.innerHeight}`;
  const [size, setSize] = useState(read);
  useEffect(() => {
    const onResize = () => setSize(read());
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  return size;
}

export default function DisplayPanel() {
  const [output, setOutput] = useState<DisplayOutput | null | undefined>(undefined);
  const [message, setMessage] = useState<{ ok: boolean; text: string } | null>(null);
  const [busy, setBusy] = useState(false);
  const viewport = useViewport();
  const load = useCallback(async () => {
    setOutput(primaryOutput(parseOutputs(await nativeBridge.listDisplayModes())));
  }, []);
  useEffect(() => {
    void load();
  }, [load]);

  const choose = async (name: string, width: number, height: number) => {
    setBusy(true);
    try {
      await nativeBridge.setDisplayMode(name, width, height);
      setMessage({ ok: true, text: `Resolution set to ${width} × ${height}.` });
    } catch {
      setMessage({ ok: false, text: 'Could not change resolution.' });
    }
    await load();
    setBusy(false);
  };

  return (
    <section>
      <h2>Display</h2>
      {output === undefined ? (
        <p className="ow-settings__status">Detecting displays…</p>
      ) : output === null ? (
        <p className="ow-settings__status">Display settings aren’t available on this device.</p>
      ) : (
        <>
          <h3>Resolution — {output.name}</h3>
          <ul className="ow-settings__list-items" data-testid="resolutions">
            {resolutionChoices(output).map((r) => (
              <li key={`${r.width}x${r.height}`}>
                <button type="button" className="ow-settings__item" aria-current={r.current} disabled={busy} onClick={() => void choose(output.name, r.width, r.height)}>
                  <span className="ow-settings__item-main">{`${r.width} × ${r.height}`}</span>
                  {r.current && <span className="ow-settings__item-side">Current</span>}
                </button>
              </li>
            ))}
          </ul>
        </>
      )}
      <Outcome outcome={message} />
      <p className="ow-settings__note">
        Your choice is saved and re-applied on the next boot. In a virtual machine the display won’t follow the window as you drag-resize it — pick a resolution here instead.
      </p>
      <p className="ow-settings__note">Viewport: {viewport}</p>
    </section>
  );
}
