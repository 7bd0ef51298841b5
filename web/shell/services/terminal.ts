// The Terminal's door to the shell's terminal sessions: the five session
// commands and nothing else, typed by the command map.
import type { CommandName, CommandResult, InvokeArgs } from '../bridge';
import { invoke } from '../bridge/invoke';

export type TerminalCommand = Extract<CommandName, `native_terminal_${string}`>;

export type TerminalInvoke = <N extends TerminalCommand>(command: N, ...args: InvokeArgs<N>) => Promise<CommandResult<N>>;

export const terminalInvoke: TerminalInvoke = invoke;
