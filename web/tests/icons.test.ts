// Checks the committed application icons (made by scripts/make_icons.py):
// valid PNG streams of the right size, ICO/ICNS directories that point at
// them, and the picture itself (transparent corners, white glyph, gradient).
import { readFileSync } from 'node:fs';
import { inflateSync, crc32 } from 'node:zlib';
import { describe, expect, it } from 'vitest';

const iconsDir = new URL('../../icons/', import.meta.url);
const read = (name: string) => readFileSync(new URL(name, iconsDir));

interface Image {
  size: number;
  rgba: Uint8Array;
}

function paeth(a: number, b: number, c: number): number {
  const p = a + b - c;
  const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

/** Decodes a square 8-bit RGBA non-interlaced PNG, checking every chunk CRC. */
function decodePng(buf: Buffer): Image {
  expect(buf.subarray(0, 8)).toEqual(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
  let pos = 8;
  let width = 0, height = 0;
  const idat: Buffer[] = [];
  let sawEnd = false;
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos);
    const type = buf.toString('latin1', pos + 4, pos + 8);
    const data = buf.subarray(pos + 8, pos + 8 + len);
    expect(buf.readUInt32BE(pos + 8 + len), `CRC of ${type}`).toBe(crc32(buf.subarray(pos + 4, pos + 8 + len)));
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      // bit depth 8, colour type 6 (RGBA), deflate, standard filters, no interlace
      expect([...data.subarray(8)]).toEqual([8, 6, 0, 0, 0]);
    } else if (type === 'IDAT') {
      idat.push(data);
    } else if (type === 'IEND') {
      sawEnd = true;
    }
    pos += 12 + len;
  }
  expect(sawEnd).toBe(true);
  expect(pos).toBe(buf.length);
  expect(width).toBe(height);

  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * 4;
  expect(raw.length).toBe(height * (stride + 1));
  const rgba = new Uint8Array(height * stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)]!;
    for (let x = 0; x < stride; x++) {
      const v = raw[y * (stride + 1) + 1 + x]!;
      const a = x >= 4 ? rgba[y * stride + x - 4]! : 0;
      const b = y > 0 ? rgba[(y - 1) * stride + x]! : 0;
      const c = x >= 4 && y > 0 ? rgba[(y - 1) * stride + x - 4]! : 0;
      const pred = [0, a, b, (a + b) >> 1, paeth(a, b, c)][filter];
      if (pred === undefined) throw new Error(`bad filter type ${filter} in row ${y}`);
      rgba[y * stride + x] = (v + pred) & 0xff;
    }
  }
  return { size: width, rgba };
}

function pixel(img: Image, x: number, y: number): [number, number, number, number] {
  const i = (y * img.size + x) * 4;
  return [img.rgba[i]!, img.rgba[i + 1]!, img.rgba[i + 2]!, img.rgba[i + 3]!];
}

function expectIconPicture(img: Image): void {
  const s = img.size;
  const last = s - 1;
  for (const [x, y] of [[0, 0], [last, 0], [0, last], [last, last]] as const) {
    expect(pixel(img, x, y)[3], `corner ${x},${y} is transparent`).toBe(0);
  }
  // Edge midpoints are fully inside the rounded square.
  expect(pixel(img, Math.floor(s / 2), 0)[3]).toBe(255);
  expect(pixel(img, 0, Math.floor(s / 2))[3]).toBe(255);

  // White glyph bar just below the top middle; blue in the glyph's hollow.
  expect(pixel(img, Math.floor(s / 2), Math.floor((s * 16) / 64))).toEqual([255, 255, 255, 255]);
  const [r, g, b, a] = pixel(img, Math.floor(s / 2), Math.floor(s / 2));
  expect(a).toBe(255);
  expect(b).toBeGreaterThan(r + 64);
  expect(b).toBeGreaterThan(g);

  // Lighter at the top left than at the bottom right (sampled off the glyph).
  const lum = ([pr, pg, pb]: number[]) => pr! + pg! + pb!;
  const near = Math.floor(s / 8);
  expect(lum(pixel(img, near, Math.floor(s / 2)))).toBeGreaterThan(lum(pixel(img, s / 2, last - near + 1)));
  expect(lum(pixel(img, Math.floor(s / 2), near))).toBeGreaterThan(lum(pixel(img, last - near, Math.floor(s / 2))));
  expect(lum(pixel(img, near, near))).toBeGreaterThan(lum(pixel(img, last - near, last - near)));
}

describe('application icons', () => {
  it.each([
    ['32x32.png', 32],
    ['128x128.png', 128],
    ['128x128@2x.png', 256],
  ])('%s is a %i px RGBA PNG of the icon', (name, size) => {
    const img = decodePng(read(name));
    expect(img.size).toBe(size);
    expectIconPicture(img);
  });

  it('icon.ico directory entries point at PNGs of the sizes they claim', () => {
    const ico = read('icon.ico');
    expect([ico.readUInt16LE(0), ico.readUInt16LE(2)]).toEqual([0, 1]);
    const count = ico.readUInt16LE(4);
    const sizes: number[] = [];
    for (let i = 0; i < count; i++) {
      const e = 6 + 16 * i;
      const size = ico[e] === 0 ? 256 : ico[e]!;
      expect(ico[e + 1] === 0 ? 256 : ico[e + 1]).toBe(size);
      expect(ico.readUInt16LE(e + 6)).toBe(32);
      const len = ico.readUInt32LE(e + 8);
      const offset = ico.readUInt32LE(e + 12);
      expect(offset + len).toBeLessThanOrEqual(ico.length);
      const img = decodePng(ico.subarray(offset, offset + len));
      expect(img.size).toBe(size);
      expectIconPicture(img);
      sizes.push(size);
    }
    expect(sizes).toEqual(expect.arrayContaining([16, 32, 256]));
  });

  it('icon.icns elements tile the file and hold PNGs of their type size', () => {
    const icns = read('icon.icns');
    expect(icns.toString('latin1', 0, 4)).toBe('icns');
    expect(icns.readUInt32BE(4)).toBe(icns.length);
    const typeSize: Record<string, number> = {
      icp4: 16, icp5: 32, icp6: 64, ic07: 128, ic08: 256, ic09: 512, ic10: 1024,
    };
    const seen: string[] = [];
    let pos = 8;
    while (pos < icns.length) {
      const type = icns.toString('latin1', pos, pos + 4);
      const len = icns.readUInt32BE(pos + 4);
      expect(len).toBeGreaterThan(8);
      const img = decodePng(icns.subarray(pos + 8, pos + len));
      expect(img.size, type).toBe(typeSize[type]);
      expectIconPicture(img);
      seen.push(type);
      pos += len;
    }
    expect(pos).toBe(icns.length);
    expect(seen).toEqual(expect.arrayContaining(['ic07', 'ic08']));
  });
});
