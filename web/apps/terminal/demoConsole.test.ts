import { describe, expect, it } from 'vitest';
import { historyDown, historyUp, initialConsole, prompt, runCommand, submit, type ConsoleState } from './demoConsole';
import { demoTree } from './demoTree';

function typeLines(lines: string[], from: ConsoleState = initialConsole()): ConsoleState {
  return lines.reduce((state, input) => submit({ ...state, input }, demoTree), from);
}

describe('demonstration console', () => {
  it('opens with the greeting and the home prompt', () => {
    const state = initialConsole();
    expect(state.lines).toEqual(['Orlinde Razadozaz Terminal 1.0.0', 'Type "help" for available commands.', '']);
    expect(prompt(state.cwd)).toBe('user@orlinde:~$');
  });

  it.each<[string, string, string[], string]>([
    ['help', '/home/user', ['Available commands: help whoami date pwd ls cd cat echo neofetch clear'], '/home/user'],
    ['whoami', '/home/user', ['user'], '/home/user'],
    ['pwd', '/home/user/Projects', ['/home/user/Projects'], '/home/user/Projects'],
    ['ls', '/home/user', ['Documents/  Downloads/  Pictures/  Projects/  cloud/  readme.md  notes.txt'], '/home/user'],
    ['ls', '/home/user/Documents', ['meeting-notes.md  proposal.odt  budget.ods'], '/home/user/Documents'],
    ['cd Documents', '/home/user', [], '/home/user/Documents'],
    ['cd Nowhere', '/home/user', ['cd: Nowhere: No such file or directory'], '/home/user'],
    ['cd readme.md', '/home/user', ['cd: readme.md: No such file or directory'], '/home/user'],
    ['cd ..', '/home/user/Projects', [], '/home/user'],
    ['cd ..', '/', [], '/'],
    ['cd', '/home/user/cloud/nextcloud', [], '/home/user'],
    ['cd ~', '/home/user/cloud', [], '/home/user'],
    ['cat notes.txt', '/home/user', ['Things to try:', '- open a file from Files', '- drag files between folders', '- change the wallpaper in Settings'], '/home/user'],
    ['cat ../readme.md', '/home/user/Documents', ['# Welcome to Orlinde Razadozaz', '', 'This is a demonstration folder shown while no workspace server is connected.'], '/home/user/Documents'],
    ['cat', '/home/user', ['cat: missing file operand'], '/home/user'],
    ['cat missing.txt', '/home/user', ['cat: missing.txt: No such file or directory'], '/home/user'],
    ['cat Documents', '/home/user', ['cat: Documents: No such file or directory'], '/home/user'],
    ['echo  hello   world ', '/home/user', ['hello world'], '/home/user'],
    ['rm -rf /', '/home/user', ['command not found: rm'], '/home/user'],
  ])('%s in %s', (line, cwd, output, after) => {
    expect(runCommand(line, cwd, demoTree)).toEqual({ output, cwd: after });
  });

  it('prints the date in the long form and a banner for neofetch', () => {
    const now = new Date(2026, 0, 2, 3, 4, 5);
    expect(runCommand('date', '/home/user', demoTree, now).output).toEqual([now.toString()]);
    const banner = runCommand('neofetch', '/home/user', demoTree).output!;
    expect(banner.some((l) => l.endsWith('user@orlinde'))).toBe(true);
    expect(['OS: ', 'Kernel: ', 'Shell: '].every((k) => banner.some((l) => l.includes(k)))).toBe(true);
  });

  it('echoes prompt and command, and finds Documents by cd and pwd', () => {
    const state = typeLines(['cd Documents', 'pwd', 'cd Nowhere']);
    expect(state.lines.slice(3)).toEqual([
      'user@orlinde:~$ cd Documents',
      'user@orlinde:~/Documents$ pwd',
      '/home/user/Documents',
      'user@orlinde:~/Documents$ cd Nowhere',
      'cd: Nowhere: No such file or directory',
    ]);
    expect(state.cwd).toBe('/home/user/Documents');
  });

  it('clears the screen, and keeps blank lines out of the history', () => {
    const state = typeLines(['whoami', '   ', 'clear']);
    expect(state.lines).toEqual([]);
    expect(state.history).toEqual(['clear', 'whoami']);
  });

  it('walks the history up and down; down past the newest clears the line', () => {
    let state = typeLines(['pwd', 'whoami']);
    state = historyUp(state);
    expect(state.input).toBe('whoami');
    state = historyUp(state);
    expect(state.input).toBe('pwd');
    expect(historyUp(state).input).toBe('pwd');
    state = historyDown(state);
    expect(state.input).toBe('whoami');
    state = historyDown(state);
    expect(state.input).toBe('');
    expect(historyDown({ ...state, input: 'typed' }).input).toBe('typed');
  });
});
