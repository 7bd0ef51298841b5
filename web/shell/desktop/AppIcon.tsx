// App icons: small drawings on a 32 × 32 grid with rounded corners, one per
// built-in app; installed web apps show their own picture on their colour.
import { useState } from 'react';
import { getApp } from '../apps/appRegistry';

// [background, glyph drawn in white]
const ICONS: Record<string, [string, string]> = {
  files: ['#3b82f6', 'M7 10h7l2 2h9v11H7z'],
  terminal: ['#1f2937', 'M8 11l5 5-5 5M15 22h9'],
  calendar: ['#ef4444', 'M8 10h16v14H8zM8 14h16M12 7v5M20 7v5'],
  contacts: ['#f59e0b', 'M16 9a4 4 0 110 8 4 4 0 010-8zM9 25c1-4 4-6 7-6s6 2 7 6'],
  tasks: ['#10b981', 'M9 16l4 4 10-10'],
  mail: ['#0ea5e9', 'M7 10h18v12H7zM7 10l9 7 9-7'],
  chat: ['#8b5cf6', 'M8 9h16v11H14l-5 4v-4H8z'],
  'text-editor': ['#64748b', 'M10 7h9l4 4v14H10zM13 14h7M13 18h7M13 22h5'],
  letters: ['#2563eb', 'M10 7h12v18H10zM13 12h6M13 16h6M13 20h4'],
  sheets: ['#16a34a', 'M8 8h16v16H8zM8 13h16M8 18h16M14 8v16'],
  slides: ['#ea580c', 'M7 9h18v12H7zM16 21v4M12 25h8'],
  photos: ['#ec4899', 'M7 9h18v14H7zM7 20l6-6 5 5 3-3 4 4'],
  passwords: ['#0f766e', 'M10 15h12v10H10zM12 15v-3a4 4 0 018 0v3'],
  'music-player': ['#db2777', 'M13 22V10l10-2v12M13 22a2 2 0 11-4 0 2 2 0 014 0zM23 20a2 2 0 11-4 0 2 2 0 014 0z'],
  paint: ['#f97316', 'M9 23c3 0 4-2 4-4l9-9-2-2-9 9c-2 0-4 1-4 4z'],
  calculator: ['#475569', 'M10 7h12v18H10zM12 10h8v4h-8zM13 18h1M18 18h1M13 22h1M18 22h1'],
  'pdf-viewer': ['#dc2626', 'M10 7h9l4 4v14H10zM13 18h7M13 22h4'],
  screenshots: ['#0891b2', 'M8 12V8h4M20 8h4v4M24 20v4h-4M12 24H8v-4'],
  browser: ['#0284c7', 'M16 7a9 9 0 110 18 9 9 0 010-18zM7 16h18M16 7c-4 5-4 13 0 18M16 7c4 5 4 13 0 18'],
  settings: ['#6b7280', 'M16 11a5 5 0 110 10 5 5 0 010-10zM16 6v3M16 23v3M6 16h3M23 16h3M9 9l2 2M21 21l2 2M9 23l2-2M21 11l2-2'],
  'app-store': ['#2563eb', 'M9 12h14l-2 12H11zM13 12a3 3 0 016 0'],
  'hello-workspace': ['#7c3aed', 'M11 9v14M21 9v14M11 16h10'],
  'ipc-lab': ['#0d9488', 'M13 7v7l-5 10h16l-5-10V7M11 7h10'],
  'admin-console': ['#334155', 'M16 7l8 3v6c0 5-4 8-8 9-4-1-8-4-8-9v-6z'],
  'ai-chat': ['#9333ea', 'M16 7l2 6 6 2-6 2-2 6-2-6-6-2 6-2z'],
};

const FOLDER = 'M5 10h8l2 2h12v12H5z';
const FALLBACK_THEME = '#64748b';

/** A web app's theme colour reaches CSS only as a plain colour. */
export function safeThemeColor(value: string | undefined): string {
  const v = (value ?? '').trim();
  return /^#[0-9a-f]{3,8}$/i.test(v) || /^(rgb|hsl)a?\([\d\s.,%/-]+\)$/i.test(v) || /^[a-z]{3,20}$/i.test(v) ? v : FALLBACK_THEME;
}

export function iconAppIds(): string[] {
  return Object.keys(ICONS);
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

function WebAppIcon({ size, iconUrl, themeColor, title }: { size: number; iconUrl: string | undefined; themeColor: string; title: string }) {
  const [failed, setFailed] = useState(!iconUrl);
  if (failed) {
    return (
      <span
        className="ow-app-icon ow-app-icon--letter"
        style={{ width: size, height: size, borderRadius: 7, background: themeColor, fontSize: size * 0.4 }}
        aria-hidden="true"
      >
        {(title.trim().charAt(0) || '?').toUpperCase()}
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
  const drawn = ICONS[appId];
  if (folder || !drawn) {
    const app = getApp(appId);
    if (!folder && app?.isPwa) {
      return <WebAppIcon size={size} iconUrl={app.iconUrl} themeColor={safeThemeColor(app.themeColor)} title={app.title} />;
    }
    return <FolderIcon size={size} />;
  }
  return (
    <svg width={size} height={size} viewBox="0 0 32 32" aria-hidden="true">
      <rect width="32" height="32" rx="7" fill={drawn[0]} />
      <path d={drawn[1]} fill="none" stroke="#fff" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}
