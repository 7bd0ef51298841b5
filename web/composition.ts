// The composition root: the one module that knows both the desktop and the
// apps. It hands the app records, and the views that host installed web apps,
// to the desktop's registry; the entry calls it before the desktop loads, and
// every vitest file runs after it.
import { BUILT_IN_RECORDS } from './apps';
import { registerApps } from './shell/apps/appRegistry';

export function composeDesktop(): void {
  registerApps(BUILT_IN_RECORDS, {
    page: () => import('./shell/webapps/PwaHost'),
    diagram: () => import('./shell/webapps/DrawioHost'),
  });
}
