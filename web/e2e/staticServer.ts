// Serves the built desktop (dist/) on loopback the way the native shell does:
// a path that names no file gets the entry page, a missing asset is a 404.
import { createServer, request, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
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
  /**
   * Sends the workspace server's paths ("/api/...", "/policy/...") on to a
   * loopback test server, as a deployment serves both from one origin; null
   * answers them as before.
   */
  setBackend(origin: string | null): void;
  close(): Promise<void>;
}

const BACKEND_PATHS = /^\/(api|policy)\//;

function forward(req: IncomingMessage, res: ServerResponse, backend: string): void {
  const target = new URL(req.url ?? '/', backend);
  const upstream = request(
    target,
    { method: req.method, headers: { ...req.headers, host: target.host } },
    (answer) => {
      res.writeHead(answer.statusCode ?? 502, answer.headers);
      answer.pipe(res);
    },
  );
  upstream.on('error', () => res.writeHead(502).end());
  req.pipe(upstream);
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
  let backend: string | null = null;
  const server: Server = createServer(async (req, res) => {
    if (backend && BACKEND_PATHS.test(req.url ?? '')) {
      forward(req, res, backend);
      return;
    }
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
    setBackend(origin) {
      backend = origin;
    },
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections?.();
        server.close(() => resolve());
      }),
  };
}
