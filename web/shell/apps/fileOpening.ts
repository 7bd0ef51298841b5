// Which app opens a file: the one table behind Files' "Open" and "Open with",
// the files the operating system hands the program and the files dropped on
// its window. It is derived from the app records' file types, in registry
// order, and the user's associations; nothing else lists extensions by app.
import type { AppRecord } from './appRecord';
import { appRecords } from './appRegistry';

/** The user's choice of app by lower-case extension. */
export type FileAssociations = Readonly<Record<string, string>>;

/** The apps whose records list the extension, in registry order: the choices of "Open with". */
export function appsForExtension(extension: string, records: readonly AppRecord[] = appRecords()): AppRecord[] {
  const ext = extension.toLowerCase();
  return records.filter((r) => r.fileTypes?.includes(ext));
}

/** The first app in registry order that lists the extension. */
export function defaultAppForExtension(extension: string, records: readonly AppRecord[] = appRecords()): string | undefined {
  return appsForExtension(extension, records)[0]?.id;
}

/**
 * The app that opens files with the extension: the user's association when it
 * names an app that exists, else the registry's default; undefined when no app
 * lists it.
 */
export function openingAppFor(
  extension: string,
  associations: FileAssociations = {},
  records: readonly AppRecord[] = appRecords(),
): string | undefined {
  const ext = extension.toLowerCase();
  const chosen = Object.hasOwn(associations, ext) ? associations[ext] : undefined;
  if (chosen && records.some((r) => r.id === chosen)) return chosen;
  return defaultAppForExtension(ext, records);
}
