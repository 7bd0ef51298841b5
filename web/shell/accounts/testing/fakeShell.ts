// Test helpers: the page's bridge to a fake shell (configuration files, the
// credential store, the request proxy) and a small in-memory DAV server.
import { vi } from 'vitest';
import { resolveShellMode } from '../../bridge';
import { installFakePage, type FakePage } from '../../testing/memoryStorage';

export interface DavCall {
  method: string;
  url: string;
  headers: Record<string, string> | null;
  body: string | null;
}

export interface DavReply {
  status: number;
  headers?: Array<[string, string]>;
  body?: string;
}

export type DavHandler = (call: DavCall) => DavReply | Promise<DavReply>;

export interface FakeShell {
  page: FakePage;
  files: Map<string, string>;
  secrets: Map<string, string>;
  calls: Array<[string, Record<string, unknown>]>;
  dav: DavCall[];
  /** Commands named here fail with the given text. */
  failing: Map<string, string>;
  setDav(handler: DavHandler): void;
}

export async function installFakeShell(options: { mode?: 'local' | 'server'; dav?: DavHandler } = {}): Promise<FakeShell> {
  let handler: DavHandler = options.dav ?? (() => ({ status: 404, body: '' }));
  const shell: Omit<FakeShell, 'page'> = {
    files: new Map(),
    secrets: new Map(),
    calls: [],
    dav: [],
    failing: new Map(),
    setDav(next) {
      handler = next;
    },
  };
  const invoke = vi.fn(async (command: string, args: Record<string, unknown> = {}) => {
    shell.calls.push([command, args]);
    const failure = shell.failing.get(command);
    if (failure !== undefined) throw failure;
    switch (command) {
      case 'native_get_runtime_context':
        return { homeDirectory: '/home/u', platform: 'linux', hostname: 'h', userName: 'u', shellMode: options.mode ?? 'local' };
      case 'native_read_config_file':
        return shell.files.get(String(args.name)) ?? null;
      case 'native_write_config_file':
        shell.files.set(String(args.name), String(args.content));
        return null;
      case 'native_secret_get':
        return shell.secrets.get(String(args.account)) ?? null;
      case 'native_secret_set':
        shell.secrets.set(String(args.account), String(args.secret));
        return null;
      case 'native_secret_delete':
        shell.secrets.delete(String(args.account));
        return null;
      case 'native_dav_request': {
        const call = args as unknown as DavCall;
        shell.dav.push(call);
        const reply = await handler(call);
        return { status: reply.status, headers: reply.headers ?? [], body: reply.body ?? '' };
      }
      default:
        throw `unknown command ${command}`;
    }
  });
  const page = installFakePage({ __ORLINDE__: { invoke, listen: vi.fn(async () => undefined), convertFileSrc: (p: string) => p } });
  await resolveShellMode();
  return { ...shell, page };
}
