// Build step: the Liberation faces come from the system's fonts-liberation2
// package (scripts/build installs it) and are copied, with their licence, into
// the built assets under fixed names; the dev server serves them from there too.
import { existsSync, readFileSync } from 'node:fs';
import type { Plugin } from 'vite';
import { LIBERATION_FACES, LIBERATION_LICENSE_ASSET } from './faces';

export const LIBERATION_DIR = '/usr/share/fonts/truetype/liberation2';
const LICENSE_FILE = '/usr/share/doc/fonts-liberation2/copyright';

function sourceOf(asset: string): string | null {
  if (asset === LIBERATION_LICENSE_ASSET) return LICENSE_FILE;
  const face = asset.endsWith('.ttf') ? asset.slice(0, -4) : '';
  return (LIBERATION_FACES as readonly string[]).includes(face) ? `${LIBERATION_DIR}/${asset}` : null;
}

function read(path: string): Buffer {
  if (!existsSync(path)) {
    throw new Error(`${path} is missing: install the Debian package fonts-liberation2 (scripts/build does).`);
  }
  return readFileSync(path);
}

export function liberationFonts(): Plugin {
  const assets = [...LIBERATION_FACES.map((f) => `${f}.ttf`), LIBERATION_LICENSE_ASSET];
  return {
    name: 'orlinde-liberation-fonts',
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const match = /^\/assets\/([^/?#]+)/.exec(req.url ?? '');
        const source = match ? sourceOf(decodeURIComponent(match[1]!)) : null;
        if (!source || !existsSync(source)) return next();
        res.setHeader('content-type', source.endsWith('.ttf') ? 'font/ttf' : 'text/plain; charset=utf-8');
        res.end(readFileSync(source));
      });
    },
    generateBundle() {
      for (const asset of assets) {
        this.emitFile({ type: 'asset', fileName: `assets/${asset}`, source: read(sourceOf(asset)!) });
      }
    },
  };
}
