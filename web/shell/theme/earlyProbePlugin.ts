// Build step: the start-up probe (earlyProbe.ts) is bundled on its own as a
// classic script, emitted as a hashed asset and loaded by a plain <script src>
// at the end of the body. A classic script there runs while the module scripts
// and their preloads, requested from the head, are still on their way; the
// desktop's module code only runs after it (module scripts wait for the
// document's parsing).
import { createHash } from 'node:crypto';
import { fileURLToPath } from 'node:url';
import { build, type Plugin, type Rolldown } from 'vite';

const ENTRY = fileURLToPath(new URL('./earlyProbe.ts', import.meta.url));
const DEV_PATH = '/@orlinde/early-probe.js';

async function bundleProbe(): Promise<string> {
  const result = await build({
    configFile: false,
    logLevel: 'warn',
    publicDir: false,
    build: {
      write: false,
      target: 'es2022',
      minify: true,
      emptyOutDir: false,
      lib: { entry: ENTRY, formats: ['iife'], name: 'orlindeEarlyProbe', fileName: () => 'early-probe.js' },
    },
  });
  const outputs = (Array.isArray(result) ? result : [result]) as Rolldown.RolldownOutput[];
  const chunk = outputs.flatMap((o) => o.output).find((o) => o.type === 'chunk');
  if (!chunk || chunk.type !== 'chunk') throw new Error('the start-up probe was not built');
  return chunk.code;
}

export function earlyProbe(): Plugin {
  let fileName = '';
  return {
    name: 'orlinde-early-probe',
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        if (req.url !== DEV_PATH) return next();
        bundleProbe().then(
          (code) => {
            res.setHeader('content-type', 'text/javascript');
            res.end(code);
          },
          (error: unknown) => next(error),
        );
      });
    },
    async buildStart() {
      if (this.meta.watchMode) return;
      const code = await bundleProbe();
      fileName = `assets/early-probe-${createHash('sha256').update(code).digest('base64url').slice(0, 8)}.js`;
      this.emitFile({ type: 'asset', fileName, source: code });
    },
    transformIndexHtml: {
      order: 'post',
      handler(_html, ctx) {
        const src = ctx.server ? DEV_PATH : `/${fileName}`;
        return [{ tag: 'script', attrs: { src }, injectTo: 'body' }];
      },
    },
  };
}
