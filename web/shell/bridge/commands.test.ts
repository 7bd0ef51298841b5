// The page's map of native commands against the shell's own command tables: a
// command added, renamed or given other argument keys on one side only would
// otherwise fail at run time, with "Command ... not found" or a missing field.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { COMMAND_KEYS } from './commands';

const SRC = join(__dirname, '../../../src');

/**
 * A binding's argument list, `("native_name", "key", ...)`, whatever binds it:
 * `cmd::command<fn>`, its deferred and own-thread kinds, or a table's own
 * helper over them.
 */
const BINDING = /\(\s*("native_\w+"(?:\s*,\s*"[^"]*")*)\s*\)/g;

function tableSources(): string[] {
  const files = [join(SRC, 'shell/command_table.cpp')];
  for (const dir of readdirSync(SRC, { withFileTypes: true })) {
    if (!dir.isDirectory()) continue;
    for (const name of readdirSync(join(SRC, dir.name))) {
      if (name.endsWith('_commands.cpp')) files.push(join(SRC, dir.name, name));
    }
  }
  return files;
}

function nativeBindings(source: string): Array<[string, string[]]> {
  return [...source.matchAll(BINDING)].map((m) => {
    const [name, ...keys] = [...m[1]!.matchAll(/"([^"]*)"/g)].map((q) => q[1]!);
    return [name!, keys];
  });
}

function nativeTable(): Map<string, string[]> {
  const table = new Map<string, string[]>();
  for (const file of tableSources()) {
    for (const [name, keys] of nativeBindings(readFileSync(file, 'utf8'))) {
      expect(table.has(name), `${name} is bound twice`).toBe(false);
      table.set(name, keys);
    }
  }
  return table;
}

describe('the command map', () => {
  it('reads bindings written over several lines and of every kind', () => {
    const source = `
      cmd::command<native_a>("native_a"),
      cmd::deferred_command<native_b>("native_b", "method",
                                      "url"),
      cmd::own_thread_command<ns::native_c>("native_c", "startUrl", "timeoutSecs"),
      on_account_lane<native_d>("native_d", "account",
                                "partId"),
    `;
    expect(nativeBindings(source)).toEqual([
      ['native_a', []],
      ['native_b', ['method', 'url']],
      ['native_c', ['startUrl', 'timeoutSecs']],
      ['native_d', ['account', 'partId']],
    ]);
  });

  it('names the same commands as the native tables, with the same argument keys in the same order', () => {
    const native = nativeTable();
    const page = new Map(Object.entries(COMMAND_KEYS).map(([name, keys]) => [name, [...keys] as string[]]));
    expect([...page.keys()].filter((n) => !native.has(n)), 'in the map, not in the shell').toEqual([]);
    expect([...native.keys()].filter((n) => !page.has(n)), 'in the shell, not in the map').toEqual([]);
    for (const [name, keys] of native) expect(page.get(name), name).toEqual(keys);
  });
});
