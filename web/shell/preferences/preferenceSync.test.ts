import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakePage, type FakePage } from '../testing/memoryStorage';
import { DEFAULT_DARK_WALLPAPER, WALLPAPER_PRESETS } from '../theme/wallpaper';

const OCEAN = WALLPAPER_PRESETS.find((p) => p.id === 'ocean')!;

describe('preference snapshot and server preferences', () => {
  let page: FakePage;
  beforeEach(() => {
    vi.resetModules();
    page = installFakePage();
  });
  afterEach(() => vi.unstubAllGlobals());

  async function load() {
    const sync = await import('./preferenceSync');
    const { useDockStore } = await import('../dock/dockStore');
    const { useDockPlacement } = await import('../workArea/dockPlacement');
    const { useWallpaper } = await import('../theme/wallpaper');
    return { ...sync, useDockStore, useDockPlacement, useWallpaper };
  }

  it('takes booleans only from "true" or "false" and keeps the field order', async () => {
    page.storage.setItem('orlinde-workspace-dark-mode', 'true');
    page.storage.setItem('orlinde-workspace-text-editor-word-wrap', 'yes');
    page.storage.setItem('orlinde-workspace-text-editor-auto-save', 'false');
    const { buildSnapshot } = await load();
    const snapshot = buildSnapshot();
    expect(Object.keys(snapshot)).toEqual(['darkMode', 'wallpaperLight', 'wallpaperDark', 'dockPosition', 'dockIconSize', 'dockApps', 'textEditorAutoSave']);
    expect(snapshot).toMatchObject({ darkMode: true, dockPosition: 'bottom', dockIconSize: 48, textEditorAutoSave: false });
  });

  it('applies what the server holds and leaves values of the wrong form alone', async () => {
    const { applyServerPreferences, useDockStore, useDockPlacement, useWallpaper } = await load();
    applyServerPreferences({
      darkMode: true,
      wallpaperLight: OCEAN.light,
      wallpaperDark: 'url(javascript:alert(1))',
      dockPosition: 'sideways',
      dockIconSize: 40,
      dockApps: ['files', 'chat'],
      textEditorWordWrap: false,
      textEditorAutoSave: 'yes',
    });
    expect(page.storage.getItem('orlinde-workspace-dark-mode')).toBe('true');
    expect(useWallpaper.getState()).toMatchObject({ lightWallpaper: OCEAN.light, darkWallpaper: DEFAULT_DARK_WALLPAPER });
    expect(useDockPlacement.getState()).toMatchObject({ position: 'bottom', iconSize: 40 });
    expect(useDockStore.getState().dockApps).toEqual(['files', 'chat']);
    expect(page.storage.getItem('orlinde-workspace-text-editor-word-wrap')).toBe('false');
    expect(page.storage.getItem('orlinde-workspace-text-editor-auto-save')).toBeNull();
  });
});
