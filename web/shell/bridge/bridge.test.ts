import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  batteryPercentage,
  getPlatform,
  isLocalMode,
  listen,
  localMediaUrl,
  nativeBridge as b,
  resolveShellMode,
  type OrlindeBridge,
} from './index';
import { invoke } from './invoke';

type Handler = (command: string, args?: object) => unknown;

function inShell(handler: Handler = () => null) {
  const calls: Array<[string, unknown]> = [];
  const bridge: OrlindeBridge = {
    invoke: vi.fn(async (command: string, args?: object) => {
      calls.push([command, args]);
      return handler(command, args);
    }),
    listen: vi.fn(async () => undefined),
    convertFileSrc: (path) => `orlinde-file://localhost/${encodeURIComponent(path)}`,
  };
  vi.stubGlobal('window', { __ORLINDE__: bridge, open: vi.fn() });
  return { bridge, calls };
}

function inBrowser(extra: Record<string, unknown> = {}) {
  const open = vi.fn(() => null);
  vi.stubGlobal('window', { open, ...extra });
  return { open };
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('invoke and listen', () => {
  it('fail with the name outside the shell', async () => {
    inBrowser();
    // @ts-expect-error: not a command name, which the map refuses to compile
    await expect(invoke('native_x')).rejects.toThrow('Native runtime is unavailable for command "native_x"');
    await expect(listen('ev', () => {})).rejects.toThrow('Native event runtime is unavailable for event "ev"');
    expect(() => localMediaUrl('/home/a.png')).toThrow('Local file URLs are unavailable when not running in the native shell');
  });

  it('pass the command error text on as the message', async () => {
    inShell(() => {
      throw 'Command native_nope not found';
    });
    // @ts-expect-error: not a command name
    await expect(invoke('native_nope')).rejects.toThrow('Command native_nope not found');
  });

  it('hand the handler the payload and give a no-op unsubscribe when the framework returns none', async () => {
    const { bridge } = inShell();
    const seen: unknown[] = [];
    const unlisten = await listen('e', (p) => seen.push(p));
    const handler = vi.mocked(bridge.listen).mock.calls[0]![1];
    handler({ event: 'e', payload: { a: 1 } });
    expect(seen).toEqual([{ a: 1 }]);
    expect(() => unlisten()).not.toThrow();
  });

  it('converts local paths inside the shell', () => {
    inShell();
    expect(localMediaUrl('/home/a b.png')).toBe('orlinde-file://localhost/%2Fhome%2Fa%20b.png');
  });

  it('sends audio and video through the media listener when the shell has one, everything else through the file scheme', () => {
    const { bridge } = inShell();
    expect(localMediaUrl('/home/song.mp3')).toBe('orlinde-file://localhost/%2Fhome%2Fsong.mp3');
    vi.stubGlobal('window', {
      __ORLINDE__: { ...bridge, convertMediaSrc: (p: string) => `http://127.0.0.1:9/tok/${encodeURIComponent(p)}` },
    });
    const cases: Array<[string, string]> = [
      ['/home/a b.MP3', 'http://127.0.0.1:9/tok/%2Fhome%2Fa%20b.MP3'],
      ['/home/clip.webm', 'http://127.0.0.1:9/tok/%2Fhome%2Fclip.webm'],
      ['/home/x.wav', 'http://127.0.0.1:9/tok/%2Fhome%2Fx.wav'],
      ['/home/pic.png', 'orlinde-file://localhost/%2Fhome%2Fpic.png'],
      ['/home/doc.pdf', 'orlinde-file://localhost/%2Fhome%2Fdoc.pdf'],
      ['/home/mp3', 'orlinde-file://localhost/%2Fhome%2Fmp3'],
    ];
    for (const [path, url] of cases) expect(localMediaUrl(path)).toBe(url);
  });
});

describe('shell mode', () => {
  it.each([
    ['local', { shellMode: 'local', platform: 'linux' }, 'local', true, 'linux'],
    ['server', { shellMode: 'server', platform: 'linux' }, 'server', false, 'linux'],
    ['missing mode', { platform: 'linux' }, 'server', false, 'linux'],
    ['odd record', 'local', 'server', false, null],
  ])('runtime context %s', async (_name, context, mode, local, platform) => {
    inShell(() => context);
    await expect(resolveShellMode()).resolves.toBe(mode);
    expect(isLocalMode()).toBe(local);
    expect(getPlatform()).toBe(platform);
  });

  it('a failing context means server mode and clears local mode', async () => {
    inShell(() => ({ shellMode: 'local' }));
    await resolveShellMode();
    expect(isLocalMode()).toBe(true);
    inShell(() => {
      throw 'Command native_get_runtime_context not found';
    });
    await expect(resolveShellMode()).resolves.toBe('server');
    expect(isLocalMode()).toBe(false);
  });

  it('a plain browser is "browser" without any call', async () => {
    inBrowser();
    await expect(resolveShellMode()).resolves.toBe('browser');
    await expect(b.getRuntimeContext()).resolves.toEqual({
      mode: 'browser', homeDirectory: null, platform: null, hostname: null, userName: null, shellMode: null,
    });
    expect(b.getRuntimeMode()).toBe('browser');
    await expect(b.getMainWindowInsets()).resolves.toEqual({ left: 0, top: 0 });
  });

  it('getRuntimeContext passes failures on', async () => {
    inShell(() => {
      throw 'boom';
    });
    await expect(b.getRuntimeContext()).rejects.toThrow('boom');
  });
});

describe('validation before anything is sent', () => {
  const cases: Array<[string, () => Promise<unknown>, string]> = [
    ['setDisplayMode blank output', () => b.setDisplayMode('  ', 1920, 1080), 'Output name is required'],
    ['setDisplayMode zero width', () => b.setDisplayMode('HDMI-1', 0, 1080), 'Invalid resolution'],
    ['setDisplayMode NaN height', () => b.setDisplayMode('HDMI-1', 1920, NaN), 'Invalid resolution'],
    ['setDisplayMode infinite width', () => b.setDisplayMode('HDMI-1', Infinity, 1080), 'Invalid resolution'],
    ['connectWifi blank ssid', () => b.connectWifi(' ', 'pw', null), 'Network name is required'],
    ['openExternalUrl blank', () => b.openExternalUrl('  '), 'URL is required'],
    ['openExternalUrl file scheme', () => b.openExternalUrl('file:///etc/passwd'), 'Only http, https and mailto URLs can be opened'],
    ['openExternalUrl javascript', () => b.openExternalUrl('javascript:alert(1)'), 'Only http, https and mailto URLs can be opened'],
    ['openExternalUrl not a URL', () => b.openExternalUrl('example.org'), 'Only http, https and mailto URLs can be opened'],
    ['openCollaboraWindow blank', () => b.openCollaboraWindow(''), 'URL is required'],
    ['showEmbeddedWebview blank id', () => b.showEmbeddedWebview(' ', 'https://x', { x: 0, y: 0, width: 1, height: 1 }), 'Embedded webview id is required'],
    ['showEmbeddedWebview blank url', () => b.showEmbeddedWebview('v', ' ', { x: 0, y: 0, width: 1, height: 1 }), 'URL is required'],
    ['updateEmbeddedWebviewBounds blank id', () => b.updateEmbeddedWebviewBounds('', { x: 0, y: 0, width: 1, height: 1 }), 'Embedded webview id is required'],
    ['hideEmbeddedWebview blank id', () => b.hideEmbeddedWebview(' '), 'Embedded webview id is required'],
    ['closeEmbeddedWebview blank id', () => b.closeEmbeddedWebview(''), 'Embedded webview id is required'],
    ['navEmbeddedWebview blank id', () => b.navEmbeddedWebview('', 'back'), 'Embedded webview id is required'],
    ['pwaBridgePostToWebview blank id', () => b.pwaBridgePostToWebview('', {}), 'Embedded webview id is required'],
  ];
  it.each(cases)('%s', async (_name, call, message) => {
    const { calls } = inShell();
    await expect(call()).rejects.toThrow(message);
    expect(calls).toEqual([]);
  });

  it.each([
    ['setDisplayMode', () => b.setDisplayMode('HDMI-1', 1920, 1080), 'Display settings are only available in the native shell'],
    ['connectWifi', () => b.connectWifi('home', 'pw'), 'Wi-Fi settings are only available in the native shell'],
  ])('%s refuses outside the shell', async (_name, call, message) => {
    inBrowser();
    await expect(call()).rejects.toThrow(message);
  });
});

describe('arguments sent', () => {
  it.each<[string, () => Promise<unknown>, string, unknown]>([
    ['rounded resolution, trimmed output', () => b.setDisplayMode(' HDMI-1 ', 1919.6, 1080.4), 'native_set_display_mode', { output: 'HDMI-1', width: 1920, height: 1080 }],
    ['empty password as null', () => b.connectWifi(' home ', '', undefined), 'native_wifi_connect', { ssid: 'home', password: null, security: null }],
    ['password and security as given', () => b.connectWifi('home', ' pw ', 'wpa-psk'), 'native_wifi_connect', { ssid: 'home', password: ' pw ', security: 'wpa-psk' }],
    ['trimmed external URL', () => b.openExternalUrl(' mailto:a@b.c '), 'native_open_external_url', { url: 'mailto:a@b.c' }],
    ['collabora window', () => b.openCollaboraWindow(' https://c.example/x '), 'native_open_collabora_window', { url: 'https://c.example/x' }],
    ['show keeps the id as given', () => b.showEmbeddedWebview(' v1 ', ' https://x.example ', { x: 1, y: 2, width: 3, height: 4 }), 'native_show_embedded_webview', { viewId: ' v1 ', url: 'https://x.example', bounds: { x: 1, y: 2, width: 3, height: 4 } }],
    ['update trims the id', () => b.updateEmbeddedWebviewBounds(' v1 ', { x: 1, y: 2, width: 3, height: 4 }), 'native_update_embedded_webview_bounds', { viewId: 'v1', bounds: { x: 1, y: 2, width: 3, height: 4 } }],
    ['nav', () => b.navEmbeddedWebview(' v1', 'reload'), 'native_embedded_webview_nav', { viewId: 'v1', action: 'reload' }],
    ['bridge post', () => b.pwaBridgePostToWebview('v1', { a: [1] }), 'native_pwa_bridge_post', { viewId: 'v1', message: { a: [1] } }],
    ['collabora view', () => b.hideEmbeddedCollabora(), 'native_hide_embedded_webview', { viewId: 'collabora' }],
  ])('%s', async (_name, call, command, args) => {
    const { calls } = inShell();
    await call();
    expect(calls).toEqual([[command, args]]);
  });
});

describe('status queries never fail', () => {
  it.each<[string, Handler, unknown]>([
    ['display modes on failure', () => { throw 'x'; }, []],
    ['display modes on a non-list', () => ({ a: 1 }), []],
  ])('%s', async (_name, handler, expected) => {
    inShell(handler);
    await expect(b.listDisplayModes()).resolves.toEqual(expected);
    await expect(b.scanWifi()).resolves.toEqual(expected);
  });

  it('coerces Wi-Fi flags and answers defaults on failure', async () => {
    inShell(() => ({ available: 1, enabled: 0, connected: 'yes', ssid: 5 }));
    await expect(b.wifiStatus()).resolves.toEqual({ available: true, enabled: false, connected: true, ssid: null });
    inShell(() => { throw 'x'; });
    await expect(b.wifiStatus()).resolves.toEqual({ available: false, enabled: false, connected: false, ssid: null });
  });

  it.each<[string, unknown, unknown]>([
    ['no battery', { present: false, percentage: null, charging: false }, null],
    ['null percentage', { present: true, percentage: null, charging: true }, null],
    ['a battery', { present: true, percentage: 57, charging: true }, { percentage: 57, charging: true }],
    ['over full', { present: true, percentage: 180, charging: false }, { percentage: 100, charging: false }],
  ])('battery: %s', async (_name, record, expected) => {
    inShell(() => record);
    await expect(b.getBatteryInfo()).resolves.toEqual(expected);
  });

  it('battery outside the shell comes from the browser', async () => {
    inBrowser();
    vi.stubGlobal('navigator', { getBattery: async () => ({ level: 0.426, charging: false }) });
    await expect(b.getBatteryInfo()).resolves.toEqual({ percentage: 43, charging: false });
    vi.stubGlobal('navigator', {});
    await expect(b.getBatteryInfo()).resolves.toBeNull();
  });

  it.each([[42.5, 43], [-3, 0], [101, 100], [NaN, 0], [Infinity, 0], ['50', 0]])('battery percentage %s → %s', (v, expected) => {
    expect(batteryPercentage(v)).toBe(expected);
  });
});

describe('browser fallbacks', () => {
  it('opens external URLs and embedded views in a new tab', async () => {
    const { open } = inBrowser();
    await b.openExternalUrl(' https://example.org ');
    await b.showEmbeddedWebview('v', 'https://example.org/app', { x: 0, y: 0, width: 1, height: 1 });
    await b.openCollaboraWindow('https://office.example/');
    expect(open.mock.calls).toEqual([
      ['https://example.org', '_blank', 'noopener,noreferrer'],
      ['https://example.org/app', '_blank', 'noopener,noreferrer'],
      ['https://office.example/', '_blank', 'noopener,noreferrer'],
    ]);
  });

  it('reports when the page cannot open tabs', async () => {
    vi.stubGlobal('window', {});
    await expect(b.openExternalUrl('https://example.org')).rejects.toThrow('External URL open is unavailable');
  });

  it('webview operations do nothing outside the shell', async () => {
    inBrowser();
    await expect(b.hideEmbeddedWebview('v')).resolves.toBeUndefined();
    await expect(b.navEmbeddedWebview('v', 'back')).resolves.toBeUndefined();
  });
});
