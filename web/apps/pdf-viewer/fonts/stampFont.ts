// The face free-text stamps are saved in. Fetched the first time a stamp is
// saved; the file travels as an asset of its own, so the app's code stays
// small and the face can come from wherever the desktop keeps its fonts.
let pending: Promise<Uint8Array> | null = null;

export function loadStampFont(): Promise<Uint8Array> {
  pending ??= import('./LiberationSans-Regular.ttf?url')
    .then(({ default: url }) => fetch(url))
    .then(async (response) => {
      if (!response.ok) throw new Error(`Could not load the stamp font (${response.status}).`);
      return new Uint8Array(await response.arrayBuffer());
    })
    .catch((error: unknown) => {
      pending = null;
      throw error;
    });
  return pending;
}
