// The capabilities an app can hold, in their canonical order, and what the
// built-in apps hold until someone changes it. An app without an entry holds
// nothing: installed web apps start there.

export const CAPABILITIES = [
  'fs.read',
  'fs.write',
  'ipc.send',
  'ipc.receive',
  'notifications.show',
  'windows.open',
  'windows.list',
  'windows.manage',
  'ai.chat',
  'ai.summarize',
  'ai.draft',
  'ai.translate',
  'ai.admin',
] as const;

export type Capability = (typeof CAPABILITIES)[number];

export const CAPABILITY_DESCRIPTIONS: Readonly<Record<Capability, string>> = {
  'fs.read': 'Read from the workspace virtual filesystem',
  'fs.write': 'Write files and folders in the workspace virtual filesystem',
  'ipc.send': 'Send messages to other apps',
  'ipc.receive': 'Receive messages addressed to this app',
  'notifications.show': 'Emit workspace notifications',
  'windows.open': 'Open/focus other app windows',
  'windows.list': 'List current workspace windows',
  'windows.manage': 'Focus/minimize/maximize/close windows',
  'ai.chat': 'Send chat messages to the AI gateway',
  'ai.summarize': 'Request AI summarisation',
  'ai.draft': 'Request AI drafting / completion',
  'ai.translate': 'Request AI translation',
  'ai.admin': 'Manage AI-gateway settings and quotas',
};

/** Administration of the gateway is not something an app can be granted. */
export const GRANTABLE_CAPABILITIES: readonly Capability[] = CAPABILITIES.filter((c) => c !== 'ai.admin');

const GRANTABLE_SET = new Set<string>(GRANTABLE_CAPABILITIES);

export function isGrantable(value: unknown): value is Capability {
  return typeof value === 'string' && GRANTABLE_SET.has(value);
}

export function isCapability(value: unknown): value is Capability {
  return typeof value === 'string' && (CAPABILITIES as readonly string[]).includes(value);
}

export interface GrantEntry {
  appId: string;
  capabilities: Capability[];
}

export const DEFAULT_GRANTS: readonly GrantEntry[] = [
  { appId: 'files', capabilities: ['fs.read', 'fs.write', 'windows.open', 'windows.list', 'notifications.show'] },
  {
    appId: 'hello-workspace',
    capabilities: ['fs.read', 'fs.write', 'ipc.send', 'ipc.receive', 'notifications.show', 'windows.open', 'windows.list', 'windows.manage'],
  },
  { appId: 'ipc-lab', capabilities: ['ipc.send', 'ipc.receive', 'notifications.show'] },
  { appId: 'admin-console', capabilities: ['notifications.show'] },
  { appId: 'text-editor', capabilities: ['fs.read', 'fs.write', 'notifications.show'] },
  { appId: 'letters', capabilities: ['fs.read', 'fs.write', 'ai.chat', 'ai.draft', 'ai.translate'] },
  { appId: 'sheets', capabilities: ['fs.read', 'fs.write'] },
  { appId: 'photos', capabilities: ['fs.read'] },
  // Keeps its captures in the home folder in local mode, and opens them in the Image Viewer.
  { appId: 'screenshots', capabilities: ['fs.read', 'fs.write', 'windows.open'] },
  { appId: 'paint', capabilities: ['fs.read', 'fs.write'] },
  { appId: 'pdf-viewer', capabilities: ['fs.read', 'fs.write'] },
  { appId: 'music-player', capabilities: ['fs.read'] },
  // Opens the Admin Console from its Security panel, and the Nextcloud and ONLYOFFICE hosts from its Network panel.
  { appId: 'settings', capabilities: ['windows.open'] },
  { appId: 'slides', capabilities: ['fs.read', 'fs.write'] },
  // Opens Settings on its Server panel when no workspace server is joined.
  { appId: 'tasks', capabilities: ['windows.open'] },
  { appId: 'calendar', capabilities: ['notifications.show'] },
  // Its "Message" button opens Chat.
  { appId: 'contacts', capabilities: ['windows.open'] },
  { appId: 'chat', capabilities: ['notifications.show', 'ai.chat', 'ai.summarize'] },
  // Attaches workspace files, and saves attachments to Downloads.
  { appId: 'mail', capabilities: ['fs.read', 'fs.write', 'ai.chat', 'ai.summarize', 'ai.draft', 'ai.translate'] },
  // Reads drive files attached to a question.
  { appId: 'ai-chat', capabilities: ['fs.read', 'ai.chat', 'ai.summarize', 'ai.draft', 'ai.translate', 'notifications.show'] },
];

/**
 * Pairs added to an app's defaults after tables had been saved with that app
 * in them. A saved table wins over the defaults, so without this list those
 * apps would stay without what a later version needs; reading the table offers
 * each pair once. Add a pair here whenever an existing default entry grows.
 */
export const LATER_DEFAULT_GRANTS: readonly { appId: string; capability: Capability }[] = [
  { appId: 'screenshots', capability: 'fs.read' },
  { appId: 'screenshots', capability: 'fs.write' },
  { appId: 'mail', capability: 'fs.read' },
  { appId: 'mail', capability: 'fs.write' },
  { appId: 'ai-chat', capability: 'fs.read' },
];

/** The capabilities in canonical order, each once. */
export function canonicalOrder(capabilities: Iterable<Capability>): Capability[] {
  const held = new Set(capabilities);
  return CAPABILITIES.filter((c) => held.has(c));
}
