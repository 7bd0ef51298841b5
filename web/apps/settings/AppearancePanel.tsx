import { useState } from 'react';
import { useTheme } from '../../shell/theme/theme';
import { detectSoftwareRendering, readReduceEffects, writeReduceEffects, type ReduceEffects } from '../../shell/theme/reducedEffects';
import { imageUrlWallpaper, useWallpaper, WALLPAPER_PRESETS } from '../../shell/theme/wallpaper';
import { useDockPlacement } from '../../shell/workArea/dockPlacement';
import type { DockPosition } from '../../shell/workArea/workArea';

const EFFECTS: { value: ReduceEffects; label: string }[] = [
  { value: 'auto', label: 'Automatic (recommended)' },
  { value: 'off', label: 'Full — frosted-glass blur' },
  { value: 'on', label: 'Reduced — smoother on slow graphics / VMs' },
];

const POSITIONS: { value: DockPosition; label: string }[] = [
  { value: 'top', label: 'Top' },
  { value: 'bottom', label: 'Bottom' },
  { value: 'left', label: 'Left' },
  { value: 'right', label: 'Right' },
];

function ImageUrlField({ placeholder, onApply, testId }: { placeholder: string; onApply: (value: string) => void; testId: string }) {
  const [text, setText] = useState('');
  const [error, setError] = useState<string | null>(null);
  const apply = () => {
    const result = imageUrlWallpaper(text);
    if (!result.ok) {
      setError(result.error);
      return;
    }
    setError(null);
    onApply(result.value);
  };
  return (
    <>
      <div className="ow-settings__field">
        <input
          type="url"
          value={text}
          placeholder={placeholder}
          aria-label={placeholder}
          data-testid={testId}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => e.key === 'Enter' && apply()}
        />
        <button type="button" className="ow-settings__choice" onClick={apply}>
          Apply
        </button>
      </div>
      {error && (
        <p className="ow-settings__error" role="alert">
          {error}
        </p>
      )}
    </>
  );
}

function PresetGrid({ selected, dark, onPick, label }: { selected: string; dark: boolean; onPick: (id: string) => void; label: string }) {
  return (
    <div className="ow-settings__wallpapers" role="group" aria-label={label}>
      {WALLPAPER_PRESETS.map((p) => {
        const value = dark ? p.dark : p.light;
        return (
          <button key={p.id} type="button" className="ow-settings__wallpaper" style={{ background: value }} aria-pressed={value === selected} onClick={() => onPick(p.id)}>
            {p.name}
          </button>
        );
      })}
    </div>
  );
}

function Wallpapers() {
  const { lightWallpaper, darkWallpaper, setLightWallpaper, setDarkWallpaper, setWallpaperPair } = useWallpaper();
  const isDark = useTheme((s) => s.isDark);
  const [same, setSame] = useState(false);
  const preset = (id: string) => WALLPAPER_PRESETS.find((p) => p.id === id)!;
  return (
    <>
      <h3>Wallpaper</h3>
      <div className="ow-settings__row">
        <label>
          Use Same for Both Modes
          <input type="checkbox" role="switch" checked={same} style={{ float: 'right' }} onChange={(e) => setSame(e.target.checked)} />
        </label>
      </div>
      {same ? (
        <>
          <p>Choose Wallpaper</p>
          <PresetGrid
            label="Choose Wallpaper"
            selected={isDark ? darkWallpaper : lightWallpaper}
            dark={isDark}
            onPick={(id) => setWallpaperPair(preset(id).light, preset(id).dark)}
          />
          <ImageUrlField placeholder="Image URL for both modes..." testId="wallpaper-url-both" onApply={(v) => setWallpaperPair(v, v)} />
        </>
      ) : (
        <>
          <p>☀️ Light Mode</p>
          <PresetGrid label="Light Mode wallpaper" selected={lightWallpaper} dark={false} onPick={(id) => setLightWallpaper(preset(id).light)} />
          <ImageUrlField placeholder="Image URL for light mode..." testId="wallpaper-url-light" onApply={setLightWallpaper} />
          <p>🌙 Dark Mode</p>
          <PresetGrid label="Dark Mode wallpaper" selected={darkWallpaper} dark onPick={(id) => setDarkWallpaper(preset(id).dark)} />
          <ImageUrlField placeholder="Image URL for dark mode..." testId="wallpaper-url-dark" onApply={setDarkWallpaper} />
        </>
      )}
    </>
  );
}

export function AppearancePanel() {
  const { isDark, toggle } = useTheme();
  const [effects, setEffects] = useState(readReduceEffects);
  const { position, iconSize, setPosition, setIconSize } = useDockPlacement();
  const detected = detectSoftwareRendering();
  return (
    <section>
      <h2>Appearance</h2>
      <div className="ow-settings__row">
        <label>
          Dark Mode
          <input type="checkbox" role="switch" checked={isDark} style={{ float: 'right' }} onChange={toggle} data-testid="dark-mode" />
        </label>
      </div>
      <h3>Visual Effects</h3>
      <div className="ow-settings__field">
        <select
          aria-label="Visual effects"
          value={effects}
          onChange={(e) => {
            const value = e.target.value as ReduceEffects;
            setEffects(value);
            writeReduceEffects(value);
          }}
        >
          {EFFECTS.map((o) => (
            <option key={o.value} value={o.value}>
              {o.label}
            </option>
          ))}
        </select>
      </div>
      <p className="ow-settings__note">
        Blur effects look great with a GPU but are slow to draw without one, so windows drag laggily on VMs. “Automatic” keeps the full look on real graphics and reduces it only when
        software rendering is detected{detected ? ' (detected on this device)' : ''}
      </p>
      <Wallpapers />
      <h3>Dock</h3>
      <div className="ow-settings__buttons" role="group" aria-label="Dock position">
        {POSITIONS.map((p) => (
          <button key={p.value} type="button" className="ow-settings__choice" aria-pressed={position === p.value} onClick={() => setPosition(p.value)}>
            {p.label}
          </button>
        ))}
      </div>
      <label className="ow-settings__field">
        {`Dock Icon Size — ${iconSize}px`}
        <input type="range" min={32} max={64} step={2} value={iconSize} onChange={(e) => setIconSize(Number(e.target.value))} />
      </label>
    </section>
  );
}
