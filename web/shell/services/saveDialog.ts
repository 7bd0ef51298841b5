// The system's save dialog: the user picks where the text goes, outside the
// workspace if they like, so no app grant stands behind it.
import type { NativeSaveFilter } from '../bridge';
import { invoke } from '../bridge/invoke';

/** The path the text was saved to, or null when the user cancelled. */
export function saveFileDialog(defaultName: string, content: string, filters: readonly NativeSaveFilter[]): Promise<string | null> {
  return invoke('native_save_file_dialog', { defaultName, content, filters });
}
