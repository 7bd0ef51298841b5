// Test helper: the shell's configuration-file and credential-store commands
// over in-memory maps, installed as the page's bridge.
import { installFakePage, type FakePage } from '../../../shell/testing/memoryStorage';

export interface FakeShell extends FakePage {
  files: Map<string, string>;
  secrets: Map<string, string>;
  calls: Array<{ command: string; args: Record<string, unknown> }>;
  /** Milliseconds each configuration-file read waits before answering. */
  readDelayMs: number;
}

const tick = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export function installFakeShell(extra: Record<string, unknown> = {}): FakeShell {
  const files = new Map<string, string>();
  const secrets = new Map<string, string>();
  const calls: FakeShell['calls'] = [];
  const shell = { files, secrets, calls, readDelayMs: 0 } as FakeShell;
  const bridge = {
    async invoke(command: string, args: Record<string, unknown> = {}) {
      calls.push({ command, args });
      const name = String(args.name);
      const account = String(args.account);
      switch (command) {
        case 'native_read_config_file': {
          const text = files.get(name) ?? null;
          if (shell.readDelayMs) await tick(shell.readDelayMs);
          return text;
        }
        case 'native_write_config_file':
          files.set(name, String(args.content));
          return null;
        case 'native_secret_get':
          return secrets.get(account) ?? null;
        case 'native_secret_set':
          secrets.set(account, String(args.secret));
          return null;
        case 'native_secret_delete':
          secrets.delete(account);
          return null;
        default:
          throw `Command ${command} not found`;
      }
    },
    listen: async () => () => {},
    convertFileSrc: (path: string) => path,
  };
  Object.assign(shell, installFakePage({ __ORLINDE__: bridge, ...extra }));
  return shell;
}
