// ID3 tags: version 2.2, 2.3 and 2.4 from the head of a file, version 1 from
// its last 128 bytes.

export interface FoundTags {
  title?: string;
  artist?: string;
  album?: string;
  trackNo?: number;
  year?: number;
}

const latin1 = new TextDecoder('latin1');
const utf8 = new TextDecoder('utf-8');
const utf16le = new TextDecoder('utf-16le');
const utf16be = new TextDecoder('utf-16be');

function synchsafe(b: Uint8Array, at: number): number {
  return ((b[at]! & 0x7f) << 21) | ((b[at + 1]! & 0x7f) << 14) | ((b[at + 2]! & 0x7f) << 7) | (b[at + 3]! & 0x7f);
}

function u32(b: Uint8Array, at: number): number {
  return ((b[at]! << 24) >>> 0) + (b[at + 1]! << 16) + (b[at + 2]! << 8) + b[at + 3]!;
}

/** Drops the 0x00 that unsynchronisation put after every 0xFF. */
export function resynchronise(b: Uint8Array): Uint8Array {
  const out = new Uint8Array(b.length);
  let n = 0;
  for (let i = 0; i < b.length; i++) {
    out[n++] = b[i]!;
    if (b[i] === 0xff && b[i + 1] === 0x00) i++;
  }
  return out.subarray(0, n);
}

function cleanText(text: string): string {
  return text.replace(/\0+$/, '').split('\0')[0]!.trim();
}

export function decodeTextFrame(body: Uint8Array): string {
  if (body.length === 0) return '';
  const data = body.subarray(1);
  switch (body[0]) {
    case 1: {
      // UTF-16 with a byte-order mark (little-endian without one).
      if (data[0] === 0xfe && data[1] === 0xff) return cleanText(utf16be.decode(data.subarray(2)));
      if (data[0] === 0xff && data[1] === 0xfe) return cleanText(utf16le.decode(data.subarray(2)));
      return cleanText(utf16le.decode(data));
    }
    case 2:
      return cleanText(utf16be.decode(data));
    case 3:
      return cleanText(utf8.decode(data));
    default:
      return cleanText(latin1.decode(data));
  }
}

const FRAME_FIELDS: Record<string, keyof FoundTags> = {
  TIT2: 'title', TT2: 'title',
  TPE1: 'artist', TP1: 'artist',
  TALB: 'album', TAL: 'album',
  TRCK: 'trackNo', TRK: 'trackNo',
  TYER: 'year', TDRC: 'year', TYE: 'year',
};

function setField(tags: FoundTags, field: keyof FoundTags, text: string): void {
  if (field === 'trackNo') {
    const n = Number.parseInt(text.split('/')[0]!.trim(), 10);
    if (Number.isFinite(n)) tags.trackNo = n;
  } else if (field === 'year') {
    const n = Number.parseInt(text.slice(0, 4), 10);
    if (Number.isFinite(n)) tags.year = n;
  } else if (text) {
    tags[field] = text;
  }
}

/** The tags of an ID3v2 tag at the start of `data`; nothing when there is none. */
export function parseId3v2(data: Uint8Array): FoundTags | null {
  if (data.length < 10 || data[0] !== 0x49 || data[1] !== 0x44 || data[2] !== 0x33) return null;
  const major = data[3]!;
  if (major < 2 || major > 4) return null;
  const flags = data[5]!;
  const size = synchsafe(data, 6);
  let body = data.subarray(10, Math.min(data.length, 10 + size));
  // Tag-wide unsynchronisation (v2.2 and v2.3); v2.4 marks it per frame.
  if (flags & 0x80 && major < 4) body = resynchronise(body);
  let pos = 0;
  if (flags & 0x40 && major >= 3) {
    // An extended header: v2.3 gives its size without itself, v2.4 with (synchsafe).
    if (body.length < 4) return {};
    pos = major === 3 ? 4 + u32(body, 0) : synchsafe(body, 0);
  }
  const idLength = major === 2 ? 3 : 4;
  const headerLength = major === 2 ? 6 : 10;
  const tags: FoundTags = {};
  while (pos + headerLength <= body.length) {
    const id = latin1.decode(body.subarray(pos, pos + idLength));
    if (!/^[A-Z0-9]+$/.test(id) || id.length < idLength) break;
    const frameSize =
      major === 2
        ? (body[pos + 3]! << 16) | (body[pos + 4]! << 8) | body[pos + 5]!
        : major === 3
          ? u32(body, pos + 4)
          : synchsafe(body, pos + 4);
    if (frameSize === 0 || pos + headerLength + frameSize > body.length) break;
    let frame = body.subarray(pos + headerLength, pos + headerLength + frameSize);
    if (major === 4) {
      const formatFlags = body[pos + 9]!;
      if (formatFlags & 0x01) frame = frame.subarray(4); // a data-length indicator goes first
      if (formatFlags & 0x02) frame = resynchronise(frame);
    } else if (major === 3 && body[pos + 9]! & 0x80) {
      frame = new Uint8Array(); // compressed: not text we can read
    }
    const field = FRAME_FIELDS[id];
    if (field) setField(tags, field, decodeTextFrame(frame));
    pos += headerLength + frameSize;
  }
  return tags;
}

function v1Text(b: Uint8Array, from: number, length: number): string {
  const raw = b.subarray(from, from + length);
  const nul = raw.indexOf(0);
  return latin1.decode(nul >= 0 ? raw.subarray(0, nul) : raw).trim();
}

/** The tags of an ID3v1 tag in the last 128 bytes of a file. */
export function parseId3v1(tail: Uint8Array): FoundTags | null {
  if (tail.length < 128) return null;
  const b = tail.subarray(tail.length - 128);
  if (b[0] !== 0x54 || b[1] !== 0x41 || b[2] !== 0x47) return null;
  const tags: FoundTags = {};
  const title = v1Text(b, 3, 30), artist = v1Text(b, 33, 30), album = v1Text(b, 63, 30), year = v1Text(b, 93, 4);
  if (title) tags.title = title;
  if (artist) tags.artist = artist;
  if (album) tags.album = album;
  const y = Number.parseInt(year, 10);
  if (Number.isFinite(y)) tags.year = y;
  if (b[125] === 0 && b[126] !== 0) tags.trackNo = b[126]!;
  return tags;
}

export function hasNamingTags(tags: FoundTags | null): boolean {
  return !!tags && !!(tags.title || tags.artist || tags.album);
}
