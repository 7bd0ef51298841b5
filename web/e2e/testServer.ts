// A workspace server stand-in on loopback: each test registers the endpoints
// it needs (method, path, answer), and reads back the requests it received.
import { createServer, type IncomingHttpHeaders, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { compilePath } from '../../tests/fixtures/workspace/paths.mjs';

export interface RecordedRequest {
  method: string;
  path: string;
  query: URLSearchParams;
  headers: IncomingHttpHeaders;
  body: string;
  json(): unknown;
}

export interface Reply {
  status?: number;
  /** Sent as JSON unless it is a string or bytes. */
  body?: unknown;
  headers?: Record<string, string>;
}

export type Route = (req: RecordedRequest, params: Record<string, string>) => Reply | Promise<Reply>;

interface Entry {
  method: string;
  pattern: RegExp;
  names: string[];
  route: Route;
}

export interface TestServer {
  origin: string;
  requests: RecordedRequest[];
  /** Path patterns may hold ":name" segments, matched against the still-encoded path. */
  on(method: string, path: string, route: Route | Reply): void;
  close(): Promise<void>;
}

export async function startTestServer(): Promise<TestServer> {
  const routes: Entry[] = [];
  const requests: RecordedRequest[] = [];
  const server: Server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on('data', (c: Buffer) => chunks.push(c));
    req.on('end', async () => {
      const url = new URL(req.url ?? '/', 'http://x');
      const body = Buffer.concat(chunks).toString('utf8');
      const recorded: RecordedRequest = {
        method: req.method ?? 'GET',
        path: url.pathname,
        query: url.searchParams,
        headers: req.headers,
        body,
        json: () => JSON.parse(body),
      };
      const cors = {
        'access-control-allow-origin': req.headers.origin ?? '*',
        'access-control-allow-headers': 'authorization, content-type, x-session-device-id',
        'access-control-allow-methods': 'GET, POST, PUT, PATCH, DELETE',
      };
      if (recorded.method === 'OPTIONS') {
        res.writeHead(204, cors).end();
        return;
      }
      requests.push(recorded);
      const entry = routes.find((r) => r.method === recorded.method && r.pattern.test(recorded.path));
      if (!entry) {
        res.writeHead(404, { ...cors, 'content-type': 'application/json' }).end('{"error":"not found"}');
        return;
      }
      const match = entry.pattern.exec(recorded.path)!;
      const params = Object.fromEntries(entry.names.map((n, i) => [n, decodeURIComponent(match[i + 1]!)]));
      try {
        const reply = await entry.route(recorded, params);
        const isBytes = reply.body instanceof Uint8Array;
        const isText = typeof reply.body === 'string' || reply.body === undefined || isBytes;
        const payload = reply.body === undefined ? '' : isBytes ? (reply.body as Uint8Array) : isText ? (reply.body as string) : JSON.stringify(reply.body);
        res.writeHead(reply.status ?? 200, {
          ...cors,
          ...(isText ? {} : { 'content-type': 'application/json' }),
          ...reply.headers,
        });
        res.end(payload);
      } catch (error) {
        res.writeHead(500, cors).end(String(error));
      }
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    requests,
    on(method, path, route) {
      const { pattern, names } = compilePath(path);
      routes.unshift({ method: method.toUpperCase(), pattern, names, route: typeof route === 'function' ? route : () => route });
    },
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections?.();
        server.close(() => resolve());
      }),
  };
}

/**
 * The workspace's file routes over a tree of text files (path → text, or
 * null for a folder), read through `tree()` on each request: reading a file
 * or listing a folder, and saving a text file.
 */
export function serveTextTree(server: TestServer, tree: () => Map<string, string | null>): void {
  server.on('GET', '/api/files/:path', (_req, { path }) => {
    const p = decodeURIComponent(path!);
    if (!tree().has(p)) return { status: 404, body: 'no such file' };
    const text = tree().get(p);
    if (text !== null && text !== undefined) return { body: { kind: 'file', content: text } };
    const prefix = `${p}/`;
    const entries = [...tree()]
      .filter(([q]) => q.startsWith(prefix) && !q.slice(prefix.length).includes('/'))
      .map(([q, t]) => ({ name: q.slice(prefix.length), kind: t === null ? 'folder' : 'file', size: t?.length ?? 0, modified: '2026-02-01T10:00:00Z' }));
    return { body: { kind: 'folder', entries } };
  });
  server.on('POST', '/api/files/text/save', (req) => {
    const { path, content } = req.json() as { path: string; content: string };
    tree().set(path, content);
    return { body: { path } };
  });
}
