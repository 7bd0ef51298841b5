import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakePage } from '../../shell/testing/memoryStorage';

const DRAFT = 'orlinde-workspace-slides-v1';

/** A fresh store over a local-mode page whose files are `files` (path → text). */
async function freshStore(draft?: unknown, files: Record<string, string> = {}) {
  vi.resetModules();
  const writes: Array<{ path: string; content: string }> = [];
  const bridge = {
    invoke: async (command: string, args: { path: string; content: string }) => {
      if (command === 'native_get_runtime_context') return { shellMode: 'local' };
      if (command === 'native_read_text_file') {
        if (!(args.path in files)) throw new Error(`File not found: ${args.path}`);
        return files[args.path];
      }
      if (command === 'native_write_file') {
        writes.push(args);
        return null;
      }
      throw new Error(`unexpected ${command}`);
    },
    listen: async () => () => undefined,
    convertFileSrc: (p: string) => p,
  };
  const page = installFakePage({ __ORLINDE__: bridge });
  if (draft !== undefined) page.storage.setItem(DRAFT, JSON.stringify(draft));
  await (await import('../../shell/bridge')).resolveShellMode();
  const { useSlidesStore } = await import('./slidesStore');
  const model = await import('./model');
  return { page, store: useSlidesStore, writes, model };
}

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});


describe('the Slides document', { timeout: 30_000 }, () => {
  it('starts from the draft and writes it again after changes', async () => {
    vi.useFakeTimers();
    const { page, store, model } = await freshStore({ deck: { slides: [{ id: 'a' }, { id: 'b' }] }, filename: 'Talk.owslide', sourcePath: '/w/Talk.owslide' });
    expect([store.getState().filename, store.getState().deck.slides.map((s) => s.id)]).toEqual(['Talk.owslide', ['a', 'b']]);
    store.getState().addElement(model.newRect());
    expect(store.getState().changed).toBe(true);
    vi.runAllTimers();
    const draft = JSON.parse(page.storage.getItem(DRAFT)!);
    expect(draft).toMatchObject({ filename: 'Talk.owslide', sourcePath: '/w/Talk.owslide' });
    expect(draft.deck.slides[0].elements).toHaveLength(1);
  });

  it('adds, moves and deletes slides, never the last one', async () => {
    const { store } = await freshStore({ deck: { slides: [{ id: 'a' }, { id: 'b' }] } });
    const ids = () => store.getState().deck.slides.map((s) => s.id);
    store.getState().addSlide();
    const added = ids()[1]!;
    expect([ids()[0], ids()[2], store.getState().current]).toEqual(['a', 'b', 1]);
    store.getState().moveSlide(1);
    expect([ids(), store.getState().current]).toEqual([['a', 'b', added], 2]);
    store.getState().moveSlide(1);
    expect(ids()).toEqual(['a', 'b', added]);
    for (let i = 0; i < 3; i += 1) store.getState().deleteSlide();
    expect(ids()).toEqual(['a']);
  });

  it('saves under a completed name and opens again; failures show their message', async () => {
    const { store, writes, model } = await freshStore(undefined, { '/w/bad.owslide': '{not json', '/w/empty.json': '{"slides":[]}' });
    store.getState().addElement(model.newText());
    await store.getState().save('/w/Plan');
    expect(writes.map((w) => w.path)).toEqual(['/w/Plan.owslide']);
    expect(Object.keys(JSON.parse(writes[0]!.content))).toEqual(['slides']);
    expect(store.getState()).toMatchObject({ filename: 'Plan.owslide', sourcePath: '/w/Plan.owslide', changed: false, info: 'Saved Plan.owslide.' });

    await store.getState().open('/w/missing.owslide');
    expect(store.getState().error).toBe('File not found: /w/missing.owslide');
    await store.getState().open('/w/bad.owslide');
    expect(store.getState().error).toBe('“bad.owslide” is not a Slides presentation, or it is damaged.');
    expect(store.getState().filename).toBe('Plan.owslide');

    await store.getState().open('/w/empty.json');
    expect(store.getState()).toMatchObject({ filename: 'empty.json', info: 'Opened empty.json.', changed: false, error: null });
    expect(store.getState().deck.slides).toHaveLength(1);
    expect(store.getState().deck.slides[0]!.elements).toEqual([]);

    store.getState().newDocument();
    expect(store.getState()).toMatchObject({ filename: 'Untitled.owslide', sourcePath: null, changed: false, info: 'Started a new presentation.' });
  });
});
