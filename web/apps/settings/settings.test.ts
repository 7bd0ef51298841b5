import { describe, expect, it } from 'vitest';
import { parseOutputs, primaryOutput, resolutionChoices } from './display';
import { visiblePanel, visiblePanels, type PanelContext } from './panels';
import { needsPassword, parseNetworks } from './wifi';

describe('panel visibility', () => {
  const ids = (ctx: PanelContext) => visiblePanels(ctx).map((p) => p.id);
  it.each<[string, PanelContext, string[]]>([
    ['a browser', { shellMode: 'browser', platform: null }, ['general', 'appearance', 'ai', 'network', 'security', 'about']],
    ['local mode on Linux', { shellMode: 'local', platform: 'linux' }, ['general', 'appearance', 'display', 'wifi', 'accounts', 'ai', 'server', 'network', 'security', 'about']],
    ['server mode on Linux', { shellMode: 'server', platform: 'linux' }, ['general', 'appearance', 'display', 'wifi', 'ai', 'server', 'network', 'security', 'about']],
    ['local mode elsewhere', { shellMode: 'local', platform: 'macos' }, ['general', 'appearance', 'accounts', 'ai', 'server', 'network', 'security', 'about']],
  ])('%s', (_name, ctx, expected) => {
    expect(ids(ctx)).toEqual(expected);
  });

  it.each<[unknown, PanelContext, string | null]>([
    ['display', { shellMode: 'browser', platform: null }, null],
    ['display', { shellMode: 'local', platform: 'linux' }, 'display'],
    ['accounts', { shellMode: 'server', platform: 'linux' }, null],
    ['about', { shellMode: 'browser', platform: null }, 'about'],
    ['About', { shellMode: 'browser', platform: null }, null],
    [{ tab: 'about' }, { shellMode: 'browser', platform: null }, null],
  ])('a request for %j resolves to %j', (requested, ctx, expected) => {
    expect(visiblePanel(requested, visiblePanels(ctx))).toBe(expected);
  });
});

describe('resolutions', () => {
  const mode = (width: number, height: number, current = false, refresh: number | null = 60) => ({ width, height, refresh, current, preferred: false });

  it('uses the first output with modes, merges equal sizes and sorts by area', () => {
    const outputs = parseOutputs([
      { name: 'Virtual-0', modes: [] },
      {
        name: 'Virtual-1',
        modes: [mode(1280, 800), mode(1920, 1080, false, 60), mode(1024, 768), mode(1920, 1080, true, 30), mode(1280, 800, false, 75), mode(1600, 1200)],
      },
      { name: 'Virtual-2', modes: [mode(3840, 2160, true)] },
    ]);
    const output = primaryOutput(outputs)!;
    expect(output.name).toBe('Virtual-1');
    expect(resolutionChoices(output)).toEqual([
      { width: 1920, height: 1080, current: true },
      { width: 1600, height: 1200, current: false },
      { width: 1280, height: 800, current: false },
      { width: 1024, height: 768, current: false },
    ]);
  });

  it('drops malformed outputs and modes, and has no output without modes', () => {
    const outputs = parseOutputs([null, { name: '' }, { name: 'A', modes: [{ width: -1, height: 10 }, { width: 'x' }, null] }, 'junk']);
    expect(outputs).toEqual([{ name: 'A', modes: [] }]);
    expect(primaryOutput(outputs)).toBeNull();
    expect(parseOutputs({})).toEqual([]);
  });
});

describe('wifi networks', () => {
  const net = (over: Record<string, unknown>) => parseNetworks([{ ssid: 'Cafe', signal: 50, security: 'WPA2', active: false, saved: false, ...over }])[0]!;
  it.each([
    ['a new secured network', {}, true],
    ['an open network', { security: '' }, false],
    ['a network marked "--"', { security: '--' }, false],
    ['a saved secured network', { saved: true }, false],
    ['the active network', { active: true }, false],
  ])('%s asks for a key: %s', (_name, over, expected) => {
    expect(needsPassword(net(over))).toBe(expected);
  });

  it('skips entries without a name', () => {
    expect(parseNetworks([{ ssid: '' }, null, { ssid: 'A' }]).map((n) => n.ssid)).toEqual(['A']);
  });
});
