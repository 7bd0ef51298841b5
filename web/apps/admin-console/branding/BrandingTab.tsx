import { useEffect, useState } from 'react';
import { send } from '../api';

const MODES = [
  ['allow_custom', 'Allow Custom — users choose freely'],
  ['corporate_default', 'Corporate Default — corporate wallpaper as default, users can override'],
  ['corporate_enforced', 'Corporate Enforced — users cannot change wallpaper'],
] as const;

export default function BrandingTab() {
  const [mode, setMode] = useState<string>('allow_custom');
  const [light, setLight] = useState('');
  const [dark, setDark] = useState('');
  const [note, setNote] = useState<string | null>(null);
  useEffect(() => {
    send('GET', '/policy/wallpaper', undefined, { base: 'policy' }).then(
      (a) => {
        if (!a.ok || !a.body) return;
        if (typeof a.body.mode === 'string') setMode(a.body.mode);
        setLight(typeof a.body.corporateLight === 'string' ? a.body.corporateLight : '');
        setDark(typeof a.body.corporateDark === 'string' ? a.body.corporateDark : '');
      },
      () => undefined,
    );
  }, []);
  const save = async () => {
    try {
      const a = await send('PUT', '/policy/wallpaper', { mode, corporateLight: light, corporateDark: dark }, { base: 'policy' });
      setNote(a.ok ? 'Wallpaper policy saved.' : 'Failed to save wallpaper policy.');
    } catch {
      setNote('Error saving wallpaper policy.');
    }
  };
  return (
    <section className="ow-admin__panel" aria-label="Branding">
      <fieldset className="ow-admin__form">
        <legend>Wallpaper policy</legend>
        {MODES.map(([v, label]) => (
          <label key={v} className="ow-admin__check">
            <input type="radio" name="wallpaper-mode" checked={mode === v} onChange={() => setMode(v)} />
            {label}
          </label>
        ))}
        <label>
          Corporate wallpaper (light)
          <input value={light} onChange={(e) => setLight(e.target.value)} placeholder="Preset id or image address" />
        </label>
        <label>
          Corporate wallpaper (dark)
          <input value={dark} onChange={(e) => setDark(e.target.value)} placeholder="Preset id or image address" />
        </label>
        <button type="button" className="ow-admin__primary" onClick={() => void save()}>
          Save
        </button>
      </fieldset>
      {note && <p className="ow-admin__note" role="status">{note}</p>}
    </section>
  );
}
