// The desktop's start: the look, the shell mode and the session are settled,
// then the desktop renders. The entry loads this module once the app records
// are in the registry.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { forgetAssistantHistoryAtSignOut } from './ai/assistantHistory';
import { App } from './App';
import { getRuntimeMode, resolveShellMode } from './bridge';
import { startIncomingCalls } from './notifications/incomingCalls';
import { applyReduceEffects } from './theme/reducedEffects';
import { startTheme } from './theme/theme';
import './theme/theme.css';
import './shell.css';

const root = document.getElementById('root');
if (!root) throw new Error('missing #root element');

// Local mode decides which apps exist, so it is settled before the first
// render; a shell that never answers must not keep the desktop from starting.
// The question goes out first, so that its answer travels while the look is
// settled.
const SHELL_MODE_WAIT_MS = 5000;
const shellMode = resolveShellMode().catch(() => undefined);

// The look is settled before anything paints.
startTheme();
applyReduceEffects();

await Promise.race([shellMode, new Promise((resolve) => setTimeout(resolve, SHELL_MODE_WAIT_MS))]);
document.documentElement.dataset.runtime = getRuntimeMode();

// The Assistant's history leaves with its user; calls ring on any screen.
forgetAssistantHistoryAtSignOut();
startIncomingCalls();

createRoot(root).render(
  <StrictMode>
    <App />
  </StrictMode>,
);

// Installed web apps join the launcher once their store has loaded; the
// desktop does not wait for them.
void import('./webapps/installedApps').then((m) => m.startWebApps());
