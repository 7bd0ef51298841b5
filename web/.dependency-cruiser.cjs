// The import rules of the web desktop (npm run check:imports, which names
// every source file: the checker lists only the file kinds that it can read
// itself). Apps reach the desktop only through its public modules and never
// reach each other; inside the desktop, the pieces that were untangled stay so.

/** What an app may import from the desktop. */
const PUBLIC_FOR_APPS = [
  '^shell/(ui|sdk|accounts|calendar|office|fonts)/',
  '^shell/bridge/index\\.ts$',
  '^shell/server/serverClient\\.ts$',
  // The server file client: Mail, Calendar, the Text Editor, the office hosts and Settings use it too.
  '^shell/server/files\\.ts$',
  '^shell/storage\\.ts$',
  // The people directory: Contacts shows it, Files suggests share recipients from it.
  '^shell/contacts/',
  '^shell/apps/(appRecord|handover)\\.ts$',
  // The registry's records: "Open with" lists the apps whose file types hold an extension.
  '^shell/apps/builtInApps\\.ts$',
  // The in-page file-drag format, written by Files and read by Sheets and Mail, and the drop resolution.
  '^shell/apps/fileRouting\\.ts$',
  '^shell/NativeWebviewHost\\.tsx$',
  // The desktop's own settings, which the Settings app edits: theme, wallpaper,
  // effects, the dock's edge and size, and the signed-in session and server.
  '^shell/theme/(theme|wallpaper|reducedEffects)\\.ts$',
  '^shell/workArea/(dockPlacement|workArea)\\.ts$',
  '^shell/session/(sessionUser|deviceSession)\\.ts$',
  '^shell/auth/(joinServer|providers|gateState)\\.ts$',
  // The stand-in view of apps that are not built yet.
  '^shell/apps/AppUnavailable\\.tsx$',
];

const TESTS = '\\.test\\.tsx?$';

/** One forbidden kind of import: from files matching `from` to files matching `to`. */
function rule(name, comment, from, to) {
  return { name, comment, severity: 'error', from, to };
}

module.exports = {
  forbidden: [
    rule(
      'app-to-other-app',
      'Apps talk through hand-over channels, the SDK and the desktop events, never by importing each other.',
      { path: '^apps/([^/]+)/' },
      { path: '^apps/', pathNot: '^apps/$1/' },
    ),
    rule(
      'app-to-private-desktop',
      'An app may import only the public modules of the desktop.',
      { path: '^apps/' },
      { path: '^shell/', pathNot: [...PUBLIC_FOR_APPS, '^shell/testing/'] },
    ),
    rule(
      'app-to-test-helpers',
      'The memory storage and fake page are for tests only.',
      { path: '^apps/', pathNot: TESTS },
      { path: '^shell/testing/' },
    ),
    rule(
      'windows-to-dock',
      'The window manager reads the work area from its owner, not from the dock.',
      { path: '^shell/windows/' },
      { path: '^shell/dock/' },
    ),
    rule(
      'dock-to-desktop',
      'The desktop renders the dock and hands it what it needs; the dock does not reach back.',
      { path: '^shell/dock/' },
      { path: '^shell/desktop/' },
    ),
    rule(
      'work-area-owner-upwards',
      'The work area is the one owner of the dock edge and size: it depends on nobody who reads it.',
      { path: '^shell/workArea/' },
      { path: '^shell/(windows|dock|desktop)/' },
    ),
    rule(
      'ui-upwards',
      'Shared building blocks sit below the desktop, the dock and the window manager that use them.',
      { path: '^shell/ui/' },
      { path: '^shell/(desktop|dock|windows)/' },
    ),
    rule(
      'theme-upwards',
      'The theme holds the look only; preference sync, which reads the dock, lives apart.',
      { path: '^shell/theme/' },
      { path: '^shell/(desktop|dock|windows)/' },
    ),
  ],
  options: {
    // The checker cannot use the compiler of TypeScript 7; Babel reads the
    // sources for it.
    babelConfig: { fileName: '.dependency-cruiser.babel.cjs' },
    enhancedResolveOptions: { extensions: ['.ts', '.tsx', '.js'] },
    doNotFollow: { path: 'node_modules' },
    exclude: { path: '^(e2e|dist|node_modules)/' },
  },
};
