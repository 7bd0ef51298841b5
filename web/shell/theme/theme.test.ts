import { describe, expect, it } from 'vitest';
import { isSoftwareRenderer, shouldReduce } from './reducedEffects';
import {
  DEFAULT_DARK_WALLPAPER,
  DEFAULT_LIGHT_WALLPAPER,
  desktopBackground,
  imageUrlWallpaper,
  isSafeBackground,
  parseWallpaperPair,
  parseWallpaperPolicy,
  presetOf,
  WALLPAPER_PRESETS,
} from './wallpaper';

const OCEAN = WALLPAPER_PRESETS.find((p) => p.id === 'ocean')!;
const CORP_LIGHT = 'linear-gradient(90deg, #000 0%, #fff 100%)';
const CORP_DARK = '#102030';

describe('wallpaper values', () => {
  it.each([
    ...WALLPAPER_PRESETS.flatMap((p) => [p.light, p.dark]),
    '#123456',
    'rgb(1, 2, 3)',
    'url("https://cdn.example/wall.jpg") center / cover',
    "url('https://cdn.example/a.png'), linear-gradient(135deg, #000 0%, #fff 100%)",
    'radial-gradient(circle, hsl(200, 50%, 50%) 0%, rgba(0, 0, 0, 0.5) 100%)',
  ])('accepts %s', (value) => {
    expect(isSafeBackground(value)).toBe(true);
  });

  it.each([
    ['', 'empty'],
    ['   ', 'blank'],
    ['red; position: fixed', 'a second declaration'],
    ['red } body { display: none', 'a new rule'],
    ['url(ftp://files.example/p.gif)', 'an ftp image'],
    ['url(javascript:alert(1))', 'a script URL'],
    ['url(file:///etc/passwd)', 'a local file'],
    ['url("https://x.example/a b.png")', 'a URL with a space inside'],
    ['url(https://x.example/a.png?x=1)"', 'a stray quote'],
    ['expression(alert(1))', 'an unknown function'],
    ['var(--secret)', 'a variable'],
    ['linear-gradient(#000, #fff', 'an unclosed parenthesis'],
    ['#fff !important', 'a priority'],
    ['\\75rl(https://x.example/a.png)', 'an escape'],
    [42, 'a number'],
    [null, 'nothing'],
  ])('refuses %j (%s)', (value, _why) => {
    expect(isSafeBackground(value)).toBe(false);
  });

  it('falls back per field for empty, missing or unsafe stored values', () => {
    expect(parseWallpaperPair(null)).toEqual({ lightWallpaper: DEFAULT_LIGHT_WALLPAPER, darkWallpaper: DEFAULT_DARK_WALLPAPER });
    expect(parseWallpaperPair({ lightWallpaper: OCEAN.light, darkWallpaper: '' })).toEqual({ lightWallpaper: OCEAN.light, darkWallpaper: DEFAULT_DARK_WALLPAPER });
    expect(parseWallpaperPair({ lightWallpaper: 'red;x:y', darkWallpaper: OCEAN.dark })).toEqual({ lightWallpaper: DEFAULT_LIGHT_WALLPAPER, darkWallpaper: OCEAN.dark });
  });

  it('matches stored values back to presets per theme', () => {
    expect(presetOf(OCEAN.light, false)?.id).toBe('ocean');
    expect(presetOf(OCEAN.light, true)).toBeUndefined();
  });
});

describe('wallpaper policy', () => {
  const user = { lightWallpaper: DEFAULT_LIGHT_WALLPAPER, darkWallpaper: DEFAULT_DARK_WALLPAPER };
  const ocean = { lightWallpaper: OCEAN.light, darkWallpaper: OCEAN.dark };
  const policy = (mode: string, light: string | null, dark: string | null) => parseWallpaperPolicy({ mode, corporateLight: light, corporateDark: dark });

  it.each([
    ['no policy', user, false, null, DEFAULT_LIGHT_WALLPAPER],
    ['allow_custom', user, false, policy('allow_custom', CORP_LIGHT, CORP_DARK), DEFAULT_LIGHT_WALLPAPER],
    ['corporate_default while the user keeps the Default', user, false, policy('corporate_default', CORP_LIGHT, null), CORP_LIGHT],
    ['corporate_default after the user picked Ocean', ocean, false, policy('corporate_default', CORP_LIGHT, null), OCEAN.light],
    ['corporate_default without a corporate dark one, in dark', user, true, policy('corporate_default', CORP_LIGHT, null), DEFAULT_DARK_WALLPAPER],
    ['corporate_enforced over the user', ocean, false, policy('corporate_enforced', CORP_LIGHT, CORP_DARK), CORP_LIGHT],
    ['corporate_enforced without a corporate dark one, in dark', ocean, true, policy('corporate_enforced', CORP_LIGHT, null), OCEAN.dark],
    ['corporate_enforced with an unsafe corporate value', ocean, false, policy('corporate_enforced', 'url(file:///tmp/a.png)', null), OCEAN.light],
  ])('%s', (_name, pair, dark, p, shown) => {
    expect(desktopBackground(pair, dark, p)).toBe(shown);
  });

  it.each([[null], ['text'], [{}], [{ mode: 'allow_custom' }], [{ mode: 'strict' }]])('%j is no policy', (body) => {
    expect(parseWallpaperPolicy(body)).toBeNull();
  });
});

describe('reduced effects', () => {
  it.each([
    ['llvmpipe (LLVM 15.0.7, 256 bits)', true],
    ['Mesa OffScreen, SWRAST', true],
    ['softpipe', true],
    ['Microsoft Basic Render Driver', true],
    ['Apple Software Renderer', true],
    ['ANGLE (Intel, Mesa Intel(R) UHD Graphics 620)', false],
    ['NVIDIA GeForce RTX 3060', false],
  ])('renderer %s is software: %s', (name, software) => {
    expect(isSoftwareRenderer(name)).toBe(software);
  });

  it.each([
    ['on', false, true],
    ['off', true, false],
    ['auto', true, true],
    ['auto', false, false],
  ] as const)('%s on a %s software machine reduces: %s', (setting, software, reduce) => {
    expect(shouldReduce(setting, () => software)).toBe(reduce);
  });
});

describe('wallpaper from an image address', () => {
  it.each([
    ['https://cdn.example/wall.jpg', 'url("https://cdn.example/wall.jpg") center/cover no-repeat'],
    ['  https://cdn.example/a b.png  ', 'url("https://cdn.example/a%20b.png") center/cover no-repeat'],
    ['https://x.example/a.png?q=")%3B}body{x:y', 'url("https://x.example/a.png?q=%22%29%3B%7Dbody%7Bx:y") center/cover no-repeat'],
    ["https://x.example/it's(1).png", 'url("https://x.example/it%27s%281%29.png") center/cover no-repeat'],
    ['/wallpapers/dunes.jpg', 'url("/wallpapers/dunes.jpg") center/cover no-repeat'],
    ['data:image/png;base64,iVBORw0KGgo=', 'url("data:image/png;base64,iVBORw0KGgo=") center/cover no-repeat'],
  ])('accepts %j', (input, value) => {
    expect(imageUrlWallpaper(input)).toEqual({ ok: true, value });
    expect(isSafeBackground(value)).toBe(true);
  });

  it.each([
    '',
    'javascript:alert(1)',
    'file:///etc/passwd',
    'ftp://x.example/a.png',
    'http://cdn.example/wall.jpg',
    'data:text/html;base64,PHNjcmlwdD4=',
    'data:image/svg+xml,<svg onload=alert(1)>',
    'https://user:pw@x.example/a.png',
    'cdn.example/wall.jpg',
    '/etc/passwd',
  ])('refuses %j', (input) => {
    expect(imageUrlWallpaper(input).ok).toBe(false);
  });
});
