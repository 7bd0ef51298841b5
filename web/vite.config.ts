import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';
import { liberationFonts } from './shell/fonts/liberationFontsPlugin';

// The native program embeds whatever lands in <repo>/dist.
const outDir = fileURLToPath(new URL('../dist', import.meta.url));

export default defineConfig({
  plugins: [react(), liberationFonts()],
  build: {
    outDir,
    emptyOutDir: true,
    target: 'es2022',
    rolldownOptions: {
      input: {
        index: fileURLToPath(new URL('./index.html', import.meta.url)),
        // The call service worker sits at the site root under a fixed name,
        // so that the page can register it with a scope that covers itself.
        'call-sw': fileURLToPath(new URL('./shell/chat/callServiceWorker.ts', import.meta.url)),
      },
      output: {
        entryFileNames: (chunk) => (chunk.name === 'call-sw' ? 'call-sw.js' : 'assets/[name]-[hash].js'),
      },
    },
  },
  server: {
    port: 5173,
    strictPort: true,
  },
  test: {
    include: ['shell/**/*.test.{ts,tsx}', 'apps/**/*.test.{ts,tsx}', 'tests/**/*.test.ts'],
    // The entry's hand-over of the app records, which the desktop's modules read as they load.
    setupFiles: ['tests/registeredApps.ts'],
    environment: 'node',
    // Key derivation and first imports take seconds on a loaded machine.
    testTimeout: 30_000,
  },
});
