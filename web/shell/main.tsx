import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import { getRuntimeMode, resolveShellMode } from './bridge';
import './shell.css';

const root = document.getElementById('root');
if (!root) throw new Error('missing #root element');

// Local mode decides which apps exist, so it is settled before the first render.
await resolveShellMode().catch(() => undefined);
document.documentElement.dataset.runtime = getRuntimeMode();

createRoot(root).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
