// Builds a small page of its own from e2e/fixtures/<name>/ (index.html and its
// scripts, importing the shell's modules) for tests of a single component.
import react from '@vitejs/plugin-react';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { serveDist, type StaticServer } from './staticServer';

export async function serveFixture(name: string): Promise<StaticServer> {
  const root = fileURLToPath(new URL(`./fixtures/${name}/`, import.meta.url));
  const outDir = mkdtempSync(join(tmpdir(), `orlinde-fixture-${name}-`));
  await build({ root, configFile: false, logLevel: 'warn', plugins: [react()], build: { outDir, emptyOutDir: true, target: 'es2022' } });
  const server = await serveDist(outDir);
  return {
    origin: server.origin,
    setBackend: server.setBackend,
    async close() {
      await server.close();
      rmSync(outDir, { recursive: true, force: true });
    },
  };
}
