// The one way to call a native command. Only the desktop imports this module:
// apps reach the shell through the SDK and the services, so that every call
// they make passes a grant check or a typed, narrow door.
import type { CommandName, CommandResult, InvokeArgs } from './commands';
import { asError, getBridge } from './transport';

/** Calls a native command; its error text becomes the rejection's message. */
export async function invoke<N extends CommandName>(command: N, ...args: InvokeArgs<N>): Promise<CommandResult<N>> {
  const bridge = getBridge();
  if (!bridge || typeof bridge.invoke !== 'function') {
    throw new Error(`Native runtime is unavailable for command "${command}"`);
  }
  try {
    return (await bridge.invoke(command, args[0])) as CommandResult<N>;
  } catch (error) {
    throw asError(error);
  }
}
