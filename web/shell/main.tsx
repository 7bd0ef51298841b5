import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import { getRuntimeMode, resolveShellMode } from './bridge';
import './shell.css';

const root = document.getElementById('root');
if (!root) throw new Error('missing #root element');

// Local mode decides which apps exist, so it is settled before the first
// render; a shell that never answers must not keep the desktop from starting.
const SHELL_MODE_WAIT_MS = 5000;
await Promise.race([
  resolveShellMode().catch(() => undefined),
  new Promise((resolve) => setTimeout(resolve, SHELL_MODE_WAIT_MS)),
]);
document.documentElement.dataset.runtime = getRuntimeMode();

createRoot(root).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
