import { describe, expect, it } from 'vitest';
import { cropWithMargin } from './drawing';
import { imageFormatOf, MAX_SAVED_SIGNATURES, parseSavedSignatures, withSignature, type SavedSignature } from './signatures';

const sig = (id: string, dataUrl = `data:image/png;base64,${id}`): SavedSignature => ({ id, dataUrl, format: 'png', width: 10, height: 5 });

describe('saved signatures', () => {
  it.each<[string, unknown, string[]]>([
    ['not a list', { a: 1 }, []],
    ['a good entry', [sig('a')], ['a']],
    ['a missing field', [{ id: 'a', dataUrl: 'data:image/png;base64,x', format: 'png', width: 1 }], []],
    ['another format', [{ ...sig('a'), format: 'gif' }], []],
    ['data that is not an image of its format', [{ ...sig('a'), dataUrl: 'javascript:alert(1)' }], []],
    ['a JPEG claiming PNG', [{ ...sig('a'), dataUrl: 'data:image/jpeg;base64,x' }], []],
    ['a zero size', [{ ...sig('a'), width: 0 }], []],
    ['a mix', [sig('a'), null, 'x', sig('b')], ['a', 'b']],
  ])('reading %s', (_name, value, ids) => {
    expect(parseSavedSignatures(value).map((s) => s.id)).toEqual(ids);
  });

  it('puts a new one first, replaces an equal image and keeps at most twelve', () => {
    const list = Array.from({ length: MAX_SAVED_SIGNATURES }, (_, i) => sig(`s${i}`));
    expect(withSignature(list, sig('new')).map((s) => s.id)).toEqual(['new', ...list.slice(0, 11).map((s) => s.id)]);
    expect(withSignature(list, sig('again', list[5]!.dataUrl)).map((s) => s.id)).toEqual(['again', 's0', 's1', 's2', 's3', 's4', 's6', 's7', 's8', 's9', 's10', 's11']);
  });

  it.each<[string, number[], string | null]>([
    ['PNG', [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0], 'png'],
    ['JPEG', [0xff, 0xd8, 0xff, 0xe0], 'jpg'],
    ['GIF', [0x47, 0x49, 0x46, 0x38], null],
    ['too short', [0x89, 0x50], null],
  ])('telling %s by its bytes', (_name, bytes, format) => {
    expect(imageFormatOf(Uint8Array.from(bytes))).toBe(format);
  });
});

describe('cropping a drawing', () => {
  it.each([
    ['inside the canvas', { left: 100, top: 60, right: 400, bottom: 120 }, { x: 88, y: 48, width: 324, height: 84 }],
    ['at the edges', { left: 3, top: 2, right: 598, bottom: 199 }, { x: 0, y: 0, width: 600, height: 200 }],
    ['a dot', { left: 50, top: 50, right: 50, bottom: 50 }, { x: 38, y: 38, width: 24, height: 24 }],
  ])('%s', (_name, bounds, crop) => {
    expect(cropWithMargin(bounds, 12, 600, 200)).toEqual(crop);
  });
});
