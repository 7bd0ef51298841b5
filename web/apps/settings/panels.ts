// Which panels a user sees, and which one opens first. The desktop's mode
// decides: hardware panels belong to the Linux program, Accounts to local mode,
// Server to the program in either mode.
export type PanelId = 'general' | 'appearance' | 'display' | 'wifi' | 'accounts' | 'ai' | 'server' | 'network' | 'security' | 'about';

export interface PanelContext {
  /** 'browser', or the program's mode. */
  shellMode: 'browser' | 'local' | 'server';
  platform: string | null;
}

interface PanelSpec {
  id: PanelId;
  label: string;
  shown(ctx: PanelContext): boolean;
}

const always = () => true;
const nativeLinux = (ctx: PanelContext) => ctx.shellMode !== 'browser' && ctx.platform === 'linux';

export const PANELS: readonly PanelSpec[] = [
  { id: 'general', label: 'General', shown: always },
  { id: 'appearance', label: 'Appearance', shown: always },
  { id: 'display', label: 'Display', shown: nativeLinux },
  { id: 'wifi', label: 'Wi-Fi', shown: nativeLinux },
  { id: 'accounts', label: 'Accounts', shown: (ctx) => ctx.shellMode === 'local' },
  { id: 'ai', label: 'AI', shown: always },
  { id: 'server', label: 'Server', shown: (ctx) => ctx.shellMode !== 'browser' },
  { id: 'network', label: 'Network', shown: always },
  { id: 'security', label: 'Security', shown: always },
  { id: 'about', label: 'About', shown: always },
];

export function visiblePanels(ctx: PanelContext): { id: PanelId; label: string }[] {
  return PANELS.filter((p) => p.shown(ctx)).map(({ id, label }) => ({ id, label }));
}

/** The visible panel a requested name means, or null when it names none. */
export function visiblePanel(requested: unknown, visible: readonly { id: PanelId }[]): PanelId | null {
  if (typeof requested !== 'string') return null;
  return visible.find((p) => p.id === requested)?.id ?? null;
}
