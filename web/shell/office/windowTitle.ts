// The title of a document app's window: "<name> — <App>", with "● " in front
// while there are unsaved changes.

export function documentWindowTitle(name: string, appTitle: string, changed: boolean): string {
  return `${changed ? '● ' : ''}${name} — ${appTitle}`;
}
