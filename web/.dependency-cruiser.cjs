// The import rules of the web desktop (npm run check:imports, which names
// every source file: the checker lists only the file kinds that it can read
// itself). Apps reach the desktop only through its public modules and never
// reach each other; inside the desktop, the pieces that were untangled stay so.

/** What an app may import from the desktop. */
const PUBLIC_FOR_APPS = [
  '^shell/(ui|sdk|accounts|calendar|office)/',
  '^shell/bridge/index\\.ts$',
  '^shell/server/serverClient\\.ts$',
  '^shell/storage\\.ts$',
  '^shell/apps/(appRecord|handover)\\.ts$',
  '^shell/NativeWebviewHost\\.tsx$',
  // The stand-in view of apps that are not built yet.
  '^shell/apps/AppUnavailable\\.tsx$',
];

const TESTS = '\\.test\\.tsx?$';

module.exports = {
  forbidden: [
    {
      name: 'app-to-other-app',
      comment: 'Apps talk through hand-over channels, the SDK and the desktop events, never by importing each other.',
      severity: 'error',
      from: { path: '^apps/([^/]+)/' },
      to: { path: '^apps/', pathNot: '^apps/$1/' },
    },
    {
      name: 'app-to-private-desktop',
      comment: 'An app may import only the public modules of the desktop.',
      severity: 'error',
      from: { path: '^apps/' },
      to: { path: '^shell/', pathNot: [...PUBLIC_FOR_APPS, '^shell/testing/'] },
    },
    {
      name: 'app-to-test-helpers',
      comment: 'The memory storage and fake page are for tests only.',
      severity: 'error',
      from: { path: '^apps/', pathNot: TESTS },
      to: { path: '^shell/testing/' },
    },
    {
      name: 'windows-to-dock',
      comment: 'The window manager reads the work area from its owner, not from the dock.',
      severity: 'error',
      from: { path: '^shell/windows/' },
      to: { path: '^shell/dock/' },
    },
    {
      name: 'dock-to-desktop',
      comment: 'The desktop renders the dock and hands it what it needs; the dock does not reach back.',
      severity: 'error',
      from: { path: '^shell/dock/' },
      to: { path: '^shell/desktop/' },
    },
    {
      name: 'work-area-owner-upwards',
      comment: 'The work area is the one owner of the dock edge and size: it depends on nobody who reads it.',
      severity: 'error',
      from: { path: '^shell/workArea/' },
      to: { path: '^shell/(windows|dock|desktop)/' },
    },
    {
      name: 'ui-upwards',
      comment: 'Shared building blocks sit below the desktop, the dock and the window manager that use them.',
      severity: 'error',
      from: { path: '^shell/ui/' },
      to: { path: '^shell/(desktop|dock|windows)/' },
    },
    {
      name: 'theme-upwards',
      comment: 'The theme holds the look only; preference sync, which reads the dock, lives apart.',
      severity: 'error',
      from: { path: '^shell/theme/' },
      to: { path: '^shell/(desktop|dock|windows)/' },
    },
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
