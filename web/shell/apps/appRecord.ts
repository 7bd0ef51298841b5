// What a built-in app tells the desktop about itself. Each app folder holds one
// record in its `app.ts`; the registry, the launchpad, the dock and
// desktop-icon tables, the icons and the hand-over channels are all derived
// from the records. The record stays free of heavy imports: the view is only
// named here and loaded when a window of the app first renders.
import type { ComponentType } from 'react';
import type { HandoverChannel } from './contracts';

export interface AppViewProps {
  appId: string;
  windowId: number;
}

export interface AppViewModule {
  default: ComponentType<AppViewProps>;
}

/** The app's picture: a rounded square in `background` with `path` stroked in white, on a 32 × 32 grid. */
export interface AppGlyph {
  background: string;
  path: string;
}

/** The desktop's lists of built-in apps, each in an order of its own. */
export type AppList = 'launchpad' | 'dock' | 'desktopIcon';

export interface AppRecord {
  id: string;
  title: string;
  defaultWidth: number;
  defaultHeight: number;
  view: () => Promise<AppViewModule>;
  /** Lower-case extensions the app opens. */
  fileTypes?: readonly string[];
  /** Apps without one show a folder as a desktop shortcut. */
  glyph?: AppGlyph;
  /** The app's place (from 1) in each list it belongs to. */
  places?: Readonly<Partial<Record<AppList, number>>>;
  /** Needs a workspace server: hidden in local shell mode. */
  serverOnly?: boolean;
  /** The channels through which the rest of the page hands values to the app, taken from the contracts. */
  handover?: readonly HandoverChannel[];
}
