// The import rules of the web desktop (npm run check:imports, which names
// every source file: the checker lists only the file kinds that it can read
// itself). Imports run one way: the entry and composition root → apps → the
// desktop's public modules → the desktop's layers, from the top down. Apps
// never reach each other, nothing of the desktop imports an app, and no
// module takes part in an import cycle.

/**
 * The desktop's layers, from the bottom up. A module may import its own layer
 * and the layers below it, never one above. The patterns do not overlap: a
 * module sits in exactly one layer.
 */
const LAYERS = [
  {
    name: 'storage and bridge',
    comment: 'Stored keys, path arithmetic, the native bridge, fonts, test pages, and the shapes every side agrees on (app records, hand-over and drag contracts).',
    path: ['^shell/storage(\\.test)?\\.ts$', '^shell/paths(\\.test)?\\.ts$', '^shell/bridge/', '^shell/fonts/', '^shell/testing/', '^shell/apps/(appRecord|contracts)\\.ts$'],
  },
  { name: 'server client', comment: 'Requests to the workspace server; the session hands it its token.', path: ['^shell/server/'] },
  { name: 'session', comment: 'Who is signed in and whether the desktop is locked; sign-out is announced upwards, not carried out here.', path: ['^shell/session/(?!(serverRuntime|ServerSession)\\.tsx$)', '^shell/lockState\\.ts$'] },
  {
    name: 'SDK',
    comment: 'What apps may do, and the narrow typed doors to the shell commands that no SDK module covers (terminals, mail, capture, the save dialog); the window manager and the notification centre above it hand over their operations.',
    path: ['^shell/(sdk|services)/'],
  },
  {
    name: 'shared services',
    comment: "Accounts, calendars, contacts, office documents, the chat service and the Assistant's history, shared by several apps and the desktop.",
    path: ['^shell/(accounts|calendar|contacts|office|chat|ai)/'],
  },
  {
    name: 'registry and desktop stores',
    comment: 'The app registry, hand-over, file table and routing; the work area, the theme and the window store.',
    path: ['^shell/apps/(?!(AppUnavailable|appRecord|contracts)\\.)', '^shell/workArea/', '^shell/theme/', '^shell/windows/(windowModel|windowEvents|windowStore)(\\.test)?\\.ts$'],
  },
  { name: 'building blocks', comment: 'Small components and hooks with no knowledge of files, servers or hosts.', path: ['^shell/ui/'] },
  {
    name: 'widgets',
    comment: 'Larger pieces built from the blocks: the file picker, the embedded-view host, the web-app hosts.',
    path: ['^shell/widgets/', '^shell/webapps/', '^shell/apps/AppUnavailable\\.tsx$'],
  },
  {
    name: 'desktop',
    comment: 'What the user sees around the apps: windows, dock, launcher, top bar, notifications, lock screen.',
    path: [
      '^shell/(App|Desktop|start)\\.tsx$',
      // sign-in's screens and the server loops that run around the signed-in desktop
      '^shell/(auth|sync)/',
      '^shell/session/(serverRuntime|ServerSession)\\.tsx$',
      // the device agent of a managed desktop and its quarantine overlay
      '^shell/agent/',
      '^shell/(desktop|dock|lock|notifications|preferences)/',
      '^shell/windows/(?!(windowModel|windowEvents|windowStore)(\\.test)?\\.ts$)',
    ],
  },
];

/** One rule per layer: nothing in it imports a layer above it. */
function layerRules() {
  return LAYERS.slice(0, -1).map((layer, i) => ({
    name: `layer-${layer.name.replace(/\W+/g, '-')}`,
    comment: `${layer.comment} It imports nothing from the layers above it.`,
    severity: 'error',
    from: { path: layer.path },
    to: { path: LAYERS.slice(i + 1).flatMap((above) => above.path) },
  }));
}

/** What an app may import from the desktop. */
const PUBLIC_FOR_APPS = [
  '^shell/(ui|widgets|sdk|accounts|calendar|office|fonts|chat|ai)/',
  '^shell/bridge/index\\.ts$',
  // Narrow, typed doors to the shell's commands for what no SDK module offers (terminal sessions, mail).
  '^shell/services/',
  '^shell/server/serverClient\\.ts$',
  // The server file client: Mail, Calendar, the Text Editor, the office hosts and Settings use it too.
  '^shell/server/files\\.ts$',
  '^shell/storage\\.ts$',
  // Path arithmetic, pure.
  '^shell/paths\\.ts$',
  // The people directory: Contacts shows it, Files suggests share recipients from it.
  '^shell/contacts/',
  '^shell/apps/(appRecord|contracts|handover)\\.ts$',
  // The file table: Files' "Open" and "Open with".
  '^shell/apps/fileOpening\\.ts$',
  // The drop resolution and path helpers shared with the desktop's own file routing.
  '^shell/apps/fileRouting\\.ts$',
  // Who is signed in, with roles and proven factors: the Admin Console decides its tabs from them.
  '^shell/session/sessionUser\\.ts$',
  // Installed web apps and the catalog: the App Store manages them.
  '^shell/webapps/index\\.ts$',
  // The desktop's own settings, which the Settings app edits: theme, wallpaper,
  // effects, the dock's edge and size, and the signed-in session and server.
  '^shell/theme/(theme|wallpaper|reducedEffects)\\.ts$',
  '^shell/workArea/(dockPlacement|workArea)\\.ts$',
  '^shell/session/(sessionUser|deviceSession)\\.ts$',
  '^shell/auth/(joinServer|providers|gateState)\\.ts$',
  // The built-in apps a managed device reports, pure: the App Store's Managed tab lists them.
  '^shell/agent/reconcile\\.ts$',
  // The stand-in view of apps that are not built yet.
  '^shell/apps/AppUnavailable\\.tsx$',
];

/** The composition root: the entry, the module that hands the records over, the record list and its test. */
const COMPOSITION_ROOT = ['^(main\\.tsx|composition\\.ts)$', '^apps/index(\\.test)?\\.ts$'];

const TESTS = '\\.test\\.tsx?$';

/** One forbidden kind of import: from files matching `from` to files matching `to`. */
function rule(name, comment, from, to) {
  return { name, comment, severity: 'error', from, to };
}

module.exports = {
  forbidden: [
    rule(
      'no-circular',
      // Type-only imports count: a type names another module's idea as surely
      // as a value does, so a lower module that needs an upper one's type is
      // tied to it all the same. Shapes that two layers share live in the lower
      // one (the notification shapes sit in the SDK, the channels in the contracts).
      'No module takes part in an import cycle, through values or types.',
      {},
      { circular: true },
    ),
    rule(
      'desktop-to-app',
      'The desktop never imports an app: the composition root hands it the app records.',
      { path: '^shell/' },
      { path: ['^apps/', ...COMPOSITION_ROOT] },
    ),
    rule(
      'desktop-outside-layers',
      'Every module of the desktop sits in one of its layers.',
      { path: '^shell/', pathNot: LAYERS.flatMap((layer) => layer.path) },
      { path: '^(shell|apps)/' },
    ),
    ...layerRules(),
    rule(
      'app-to-other-app',
      'Apps talk through hand-over channels, the SDK and the desktop events, never by importing each other.',
      { path: '^apps/([^/]+)/' },
      { path: '^apps/', pathNot: '^apps/$1/' },
    ),
    rule(
      'app-to-private-desktop',
      'An app may import only the public modules of the desktop.',
      { path: '^apps/', pathNot: COMPOSITION_ROOT },
      { path: '^shell/', pathNot: [...PUBLIC_FOR_APPS, '^shell/testing/'] },
    ),
    rule(
      'app-to-invoke',
      'Apps never call native commands themselves: they go through the SDK, whose file access checks their grants, or a service in shell/services.',
      { path: '^apps/' },
      { path: '^shell/bridge/(invoke|transport)\\.ts$' },
    ),
    rule(
      'app-to-test-helpers',
      'The memory storage and fake page are for tests only.',
      { path: '^apps/', pathNot: [TESTS, ...COMPOSITION_ROOT] },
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
