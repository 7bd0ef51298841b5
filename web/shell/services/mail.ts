// Mail's door to the shell's IMAP and SMTP commands, typed by the command map.
// Logins come from the accounts and the keyring; this module only carries the
// calls.
import type { CommandArgs, CommandName, CommandResult, InvokeArgs } from '../bridge';
import { invoke } from '../bridge/invoke';

export type MailCommand = Extract<CommandName, `native_imap_${string}` | 'native_smtp_send'>;

/** Every mail command takes arguments, so they are not optional here. */
export type MailInvoke = <N extends MailCommand>(command: N, args: CommandArgs<N>) => Promise<CommandResult<N>>;

export function mailInvoke<N extends MailCommand>(command: N, args: CommandArgs<N>): Promise<CommandResult<N>> {
  // The one-element list is the whole argument list: no mail command's arguments are optional.
  return invoke(command, ...([args] as InvokeArgs<N>));
}
