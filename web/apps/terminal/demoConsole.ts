// The line-oriented console a Terminal window shows in a plain browser, where
// there is no shell: a handful of commands over the demonstration file tree.
import { joinPath, parentPath } from '../../shell/paths';

export interface ConsoleState {
  lines: string[];
  input: string;
  /** Newest first. */
  history: string[];
  /** Position in the history while walking it; -1 when not walking. */
  historyIndex: number;
  cwd: string;
}

export interface DemoEntry {
  name: string;
  folder: boolean;
}

/** The file tree the console walks; null where there is no such folder or file. */
export interface DemoTree {
  list(path: string): DemoEntry[] | null;
  read(path: string): string | null;
}

export const HOME = '/home/user';

export const INTRO_LINES = ['Orlinde Razadozaz Terminal 1.0.0', 'Type "help" for available commands.', ''];

export function initialConsole(): ConsoleState {
  return { lines: [...INTRO_LINES], input: '', history: [], historyIndex: -1, cwd: HOME };
}

export function prompt(cwd: string): string {
  const shown = cwd === HOME || cwd.startsWith(`${HOME}/`) ? `~${cwd.slice(HOME.length)}` : cwd;
  return `user@orlinde:${shown}$`;
}


/** An argument as an absolute path: "~", ".", ".." and relative names resolved against the folder. */
function resolve(cwd: string, arg: string): string {
  let path = arg.startsWith('/') ? '/' : arg === '~' || arg.startsWith('~/') ? HOME : cwd;
  const rest = arg.startsWith('~') ? arg.slice(1) : arg;
  for (const part of rest.split('/')) {
    if (part === '' || part === '.') continue;
    path = part === '..' ? parentPath(path) : joinPath(path, part);
  }
  return path;
}

const NEOFETCH_ART = [' ██████  ██     ██', '██    ██ ██     ██', '██    ██ ██  █  ██', '██    ██ ██ ███ ██', ' ██████   ███ ███ '];
const NEOFETCH_INFO = ['user@orlinde', '────────────', 'OS: Orlinde Razadozaz (browser)', 'Kernel: demo 1.0.0', 'Shell: demo console'];

function neofetch(): string[] {
  return NEOFETCH_ART.map((art, i) => `${art}   ${NEOFETCH_INFO[i] ?? ''}`);
}

/** What one command prints, and the folder afterwards; null output empties the screen. */
export function runCommand(line: string, cwd: string, tree: DemoTree, now: Date = new Date()): { output: string[] | null; cwd: string } {
  const [command = '', ...args] = line.trim().split(/\s+/);
  switch (command) {
    case 'help':
      return { output: ['Available commands: help whoami date pwd ls cd cat echo neofetch clear'], cwd };
    case 'whoami':
      return { output: ['user'], cwd };
    case 'date':
      return { output: [now.toString()], cwd };
    case 'pwd':
      return { output: [cwd], cwd };
    case 'ls': {
      const entries = tree.list(cwd) ?? [];
      return { output: [entries.map((e) => (e.folder ? `${e.name}/` : e.name)).join('  ')], cwd };
    }
    case 'cd': {
      const target = args[0];
      if (target === undefined || target === '~') return { output: [], cwd: HOME };
      if (target === '..') return { output: [], cwd: parentPath(cwd) };
      const isFolder = tree.list(cwd)?.some((e) => e.folder && e.name === target) ?? false;
      if (!isFolder) return { output: [`cd: ${target}: No such file or directory`], cwd };
      return { output: [], cwd: joinPath(cwd, target) };
    }
    case 'cat': {
      const file = args[0];
      if (file === undefined) return { output: ['cat: missing file operand'], cwd };
      const text = tree.read(resolve(cwd, file));
      if (text === null) return { output: [`cat: ${file}: No such file or directory`], cwd };
      return { output: text.replace(/\n$/, '').split('\n'), cwd };
    }
    case 'echo':
      return { output: [args.join(' ')], cwd };
    case 'neofetch':
      return { output: neofetch(), cwd };
    case 'clear':
      return { output: null, cwd };
    default:
      return { output: [`command not found: ${command}`], cwd };
  }
}

/** Enter: echo the prompt and the command, run it, remember it. */
export function submit(state: ConsoleState, tree: DemoTree, now?: Date): ConsoleState {
  const line = state.input;
  const echoed = [...state.lines, `${prompt(state.cwd)} ${line}`];
  if (line.trim() === '') return { ...state, lines: echoed, input: '', historyIndex: -1 };
  const result = runCommand(line, state.cwd, tree, now);
  return {
    ...state,
    lines: result.output === null ? [] : [...echoed, ...result.output],
    input: '',
    history: [line, ...state.history],
    historyIndex: -1,
    cwd: result.cwd,
  };
}

export function historyUp(state: ConsoleState): ConsoleState {
  const index = state.historyIndex + 1;
  if (index >= state.history.length) return state;
  return { ...state, historyIndex: index, input: state.history[index] ?? '' };
}

export function historyDown(state: ConsoleState): ConsoleState {
  if (state.historyIndex < 0) return state;
  const index = state.historyIndex - 1;
  return { ...state, historyIndex: index, input: index < 0 ? '' : (state.history[index] ?? '') };
}
