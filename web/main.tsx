// The page's entry. The desktop's modules read the registry as they load, so
// the desktop is loaded only once the app records are in it.
import { composeDesktop } from './composition';

composeDesktop();
await import('./shell/start');
