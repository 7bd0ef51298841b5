// App icons: a built-in app's glyph from its record, drawn on a 32 × 32 grid
// with rounded corners; installed web apps show their own picture on their
// colour.
import { useState } from 'react';
import { getApp } from '../apps/appRegistry';

const FOLDER = 'M5 10h8l2 2h12v12H5z';
const FALLBACK_THEME = '#64748b';

/** A web app's theme colour reaches CSS only as a plain colour. */
export function safeThemeColor(value: string | undefined): string {
  const v = (value ?? '').trim();
  return /^#[0-9a-f]{3,8}$/i.test(v) || /^(rgb|hsl)a?\([\d\s.,%/-]+\)$/i.test(v) || /^[a-z]{3,20}$/i.test(v) ? v : FALLBACK_THEME;
}

export interface AppIconProps {
  appId: string;
  size: number;
  /** Desktop shortcuts of apps without their own icon show a folder. */
  folder?: boolean;
}

function FolderIcon({ size }: { size: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 32 32" aria-hidden="true">
      <path d={FOLDER} fill="#64B5F6" />
      <path d="M5 14h22v10H5z" fill="#90CAF9" />
    </svg>
  );
}

/** The name's first character as written (a whole code point), or "?". */
export function firstLetter(title: string): string {
  return Array.from(title.trim())[0] ?? '?';
}

function WebAppIcon({ size, iconUrl, themeColor, title }: { size: number; iconUrl: string | undefined; themeColor: string; title: string }) {
  const [failed, setFailed] = useState(!iconUrl);
  if (failed) {
    return (
      <span
        className="ow-app-icon ow-app-icon--letter"
        style={{ width: size, height: size, borderRadius: 7, background: themeColor, fontSize: size * 0.4 }}
        aria-hidden="true"
      >
        {firstLetter(title)}
      </span>
    );
  }
  return (
    <span className="ow-app-icon" style={{ width: size, height: size, borderRadius: size * 0.22, background: themeColor }} aria-hidden="true">
      <img src={iconUrl} alt="" width={size * 0.75} height={size * 0.75} draggable={false} onError={() => setFailed(true)} />
    </span>
  );
}

export function AppIcon({ appId, size, folder }: AppIconProps) {
  const app = getApp(appId);
  if (!folder && app?.isPwa) {
    return <WebAppIcon size={size} iconUrl={app.iconUrl} themeColor={safeThemeColor(app.themeColor)} title={app.title} />;
  }
  const glyph = app?.glyph;
  if (folder || !glyph) return <FolderIcon size={size} />;
  return (
    <svg width={size} height={size} viewBox="0 0 32 32" aria-hidden="true">
      <rect width="32" height="32" rx="7" fill={glyph.background} />
      <path d={glyph.path} fill="none" stroke="#fff" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}
