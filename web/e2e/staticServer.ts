// Serves the built desktop (dist/) on loopback the way the native shell does:
// a path that names no file gets the entry page, a missing asset is a 404.
import { createServer, type Server } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { AddressInfo } from 'node:net';

export const DIST_DIR = fileURLToPath(new URL('../../dist', import.meta.url));

const TYPES: Record<string, string> = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.json': 'application/json',
  '.ttf': 'application/font-sfnt',
};

export interface StaticServer {
  origin: string;
  close(): Promise<void>;
}

async function isFile(path: string): Promise<boolean> {
  try {
    return (await stat(path)).isFile();
  } catch {
    return false;
  }
}

export async function serveDist(root = DIST_DIR): Promise<StaticServer> {
  if (!(await isFile(join(root, 'index.html')))) {
    throw new Error(`${root}/index.html is missing: run "npm run build" first`);
  }
  const server: Server = createServer(async (req, res) => {
    let path: string;
    try {
      path = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    const safe = normalize(path).replace(/^([/\\])+/, '');
    if (safe.split(sep).includes('..')) {
      res.writeHead(403).end();
      return;
    }
    const candidates = [safe, `${safe}.html`, join(safe, 'index.html')].map((p) => join(root, p));
    let file: string | undefined;
    for (const c of candidates) if (safe && (await isFile(c))) { file = c; break; }
    if (!file) {
      if (safe.startsWith('assets')) {
        res.writeHead(404).end();
        return;
      }
      file = join(root, 'index.html');
    }
    const body = await readFile(file);
    res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream', 'cache-control': 'no-store' });
    res.end(body);
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    close: () => new Promise<void>((resolve) => server.close(() => resolve())),
  };
}
