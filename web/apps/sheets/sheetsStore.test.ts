import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakePage } from '../../shell/testing/memoryStorage';

const DRAFT = 'orlinde-workspace-sheets-v1';

/** A fresh store over a page whose storage holds `draft`. */
async function freshStore(draft?: unknown) {
  vi.resetModules();
  const page = installFakePage();
  if (draft !== undefined) page.storage.setItem(DRAFT, JSON.stringify(draft));
  const { useSheetsStore } = await import('./sheetsStore');
  return { page, store: useSheetsStore };
}

function type(store: Awaited<ReturnType<typeof freshStore>>['store'], row: number, col: number, text: string) {
  store.getState().select({ row, col });
  store.getState().beginEdit(text, { byTyping: true, place: 'cell' });
  store.getState().commitEdit('down');
}

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

// Each test imports the store afresh (it reads the draft when created); the import
// of its module graph can take a few seconds on a busy machine.
describe('the Sheets document', { timeout: 30_000 }, () => {
  it('starts from the draft, keeping its name only with a source', async () => {
    const { store } = await freshStore({
      workbook: { sheets: [{ id: 'a', name: 'Kept', cells: { A1: { raw: '=2*21' } } }], activeId: 'a' },
      filename: 'Plan.owsheet',
      sourcePath: '/w/Plan.owsheet',
    });
    const s = store.getState();
    expect([s.filename, s.sourcePath, s.changed]).toEqual(['Plan.owsheet', '/w/Plan.owsheet', false]);
    expect(s.result.display('a', 0, 0)).toBe('42');
  });

  it('recalculates on every edit, marks the document changed and writes the draft', async () => {
    vi.useFakeTimers();
    const { page, store } = await freshStore();
    type(store, 0, 0, '20');
    type(store, 1, 0, '=A1+A1');
    const s = store.getState();
    expect(s.result.display(s.workbook.activeId, 1, 0)).toBe('40');
    expect(s.selection).toEqual({ row: 2, col: 0 });
    expect(s.changed).toBe(true);
    expect(page.storage.getItem(DRAFT)).toBeNull();
    vi.runAllTimers();
    const draft = JSON.parse(page.storage.getItem(DRAFT)!);
    expect(draft).toMatchObject({ filename: 'Untitled.owsheet', sourcePath: null });
    expect(draft.workbook.sheets[0].cells).toEqual({ A1: { raw: '20' }, A2: { raw: '=A1+A1' } });
  });

  it('undoes and redoes edits, but not switching sheets', async () => {
    const { store } = await freshStore();
    type(store, 0, 0, '1');
    store.getState().addSheet();
    const [first, second] = store.getState().workbook.sheets;
    expect(second!.name).toBe('Sheet2');
    store.getState().activateSheet(first!.id);
    expect(store.getState().undoStack).toHaveLength(2);
    store.getState().undo();
    expect(store.getState().workbook.sheets).toHaveLength(1);
    store.getState().undo();
    expect(store.getState().workbook.sheets[0]!.cells).toEqual({});
    store.getState().redo();
    expect(store.getState().workbook.sheets[0]!.cells).toEqual({ A1: { raw: '1' } });
    // A new edit empties the redo list.
    type(store, 0, 1, '2');
    expect(store.getState().redoStack).toHaveLength(0);
  });

  it('keeps a formula edit open across sheets and writes the other sheet into it', async () => {
    const { store } = await freshStore();
    store.getState().addSheet();
    const [one, two] = store.getState().workbook.sheets;
    store.getState().activateSheet(one!.id);
    store.getState().beginEdit('=', { byTyping: true, place: 'cell' });
    store.getState().activateSheet(two!.id);
    expect(store.getState().edit?.sheetId).toBe(one!.id);
    store.getState().setEditText('=Sheet2!B2*2');
    store.getState().commitEdit('none');
    expect(store.getState().workbook.activeId).toBe(one!.id);
    expect(store.getState().workbook.sheets[0]!.cells.A1).toEqual({ raw: '=Sheet2!B2*2' });
  });

  it('starts a new document clean, at A1, without history', async () => {
    const { store } = await freshStore();
    type(store, 3, 3, 'x');
    store.getState().newDocument();
    const s = store.getState();
    expect([s.changed, s.selection, s.undoStack.length, s.info, s.filename]).toEqual([
      false, { row: 0, col: 0 }, 0, 'Started a new spreadsheet.', 'Untitled.owsheet',
    ]);
  });

  it('undoes typed cells written in place between whole-workbook edits, and recalculates each step', async () => {
    const { store } = await freshStore();
    const id = store.getState().workbook.activeId;
    const shown = () => [0, 1, 2].map((r) => store.getState().result.display(id, r, 0));
    type(store, 0, 0, '2');
    type(store, 1, 0, '=A1*3');
    // A command that copies the sheet, then more typing into the copy.
    const { workbook } = store.getState();
    const sheet = workbook.sheets[0]!;
    store.getState().commit({ ...workbook, sheets: [{ ...sheet, cells: { ...sheet.cells, A3: { raw: 'x', bold: true } } }] });
    type(store, 0, 0, '5');
    type(store, 2, 0, '');
    expect(shown()).toEqual(['5', '15', '']);
    const states: string[][] = [];
    while (store.getState().undoStack.length) {
      store.getState().undo();
      states.push(shown());
    }
    expect(states).toEqual([['5', '15', 'x'], ['2', '6', 'x'], ['2', '6', ''], ['2', '', ''], ['', '', '']]);
    expect(store.getState().workbook.sheets[0]!.cells).toEqual({});
    const redone: string[][] = [];
    while (store.getState().redoStack.length) {
      store.getState().redo();
      redone.push(shown());
    }
    expect(redone).toEqual([['2', '', ''], ['2', '6', ''], ['2', '6', 'x'], ['5', '15', 'x'], ['5', '15', '']]);
    expect(store.getState().workbook.sheets[0]!.cells).toEqual({ A1: { raw: '5' }, A2: { raw: '=A1*3' }, A3: { raw: '', bold: true } });
  });
});
