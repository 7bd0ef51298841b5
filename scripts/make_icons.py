#!/usr/bin/env python3
"""Draw the application icons and write them into icons/.

The icon is a blue rounded square with transparent corners, shaded from
lighter at the top left to darker at the bottom right, with a white block
"O" in the middle. Only the Python standard library is used: PNG is written
with zlib/struct, and the ICO and ICNS containers simply wrap PNG images.

Usage: python3 scripts/make_icons.py [OUTPUT_DIR]   (default: <repo>/icons)
"""

import struct
import sys
import zlib
from pathlib import Path

LIGHT = (0x5A, 0xAE, 0xFF)  # top-left colour
DARK = (0x10, 0x3F, 0xB0)  # bottom-right colour
WHITE = (0xFF, 0xFF, 0xFF)
CORNER_RADIUS = 0.22  # of the icon's side
SUPERSAMPLE = 4  # per axis, for the anti-aliased rounded corners

# The block "O" on a 64-unit grid, as (x0, y0, x1, y1) rectangles: four bars
# joined by small stepped corner blocks, the same monogram as the web
# favicon. Every edge is a multiple of 4 units and every size used below is
# a multiple of 16, so the edges fall on whole pixels.
GLYPH_UNITS = 64
GLYPH_RECTS = (
    (20, 12, 44, 20),
    (12, 20, 20, 44),
    (44, 20, 52, 44),
    (20, 44, 44, 52),
    (16, 16, 20, 20),
    (44, 16, 48, 20),
    (16, 44, 20, 48),
    (44, 44, 48, 48),
)

# ICO holds these sizes (256 is stored as 0 in its directory).
ICO_SIZES = (16, 32, 48, 256)
# ICNS element types that hold PNG data, by pixel size.
ICNS_TYPES = (
    (b"icp4", 16),
    (b"icp5", 32),
    (b"icp6", 64),
    (b"ic07", 128),
    (b"ic08", 256),
    (b"ic09", 512),
)


def rounded_square_coverage(size: int, radius: float, px: int, py: int) -> float:
    """Fraction of pixel (px, py) inside the rounded square [0, size]^2."""
    # Only pixels touching a corner box can be partly outside.
    in_corner_x = px < radius or px + 1 > size - radius
    in_corner_y = py < radius or py + 1 > size - radius
    if not (in_corner_x and in_corner_y):
        return 1.0
    cx = radius if px < radius else size - radius
    cy = radius if py < radius else size - radius
    inside = 0
    n = SUPERSAMPLE
    for sy in range(n):
        y = py + (sy + 0.5) / n
        for sx in range(n):
            x = px + (sx + 0.5) / n
            dx = x - cx if (x < radius or x > size - radius) else 0.0
            dy = y - cy if (y < radius or y > size - radius) else 0.0
            if dx * dx + dy * dy <= radius * radius:
                inside += 1
    return inside / (n * n)


def in_glyph(size: int, px: int, py: int) -> bool:
    """Whether the centre of pixel (px, py) lies on the white glyph."""
    gx = (px + 0.5) * GLYPH_UNITS / size
    gy = (py + 0.5) * GLYPH_UNITS / size
    return any(x0 <= gx < x1 and y0 <= gy < y1 for x0, y0, x1, y1 in GLYPH_RECTS)


def render(size: int) -> bytes:
    """Return the icon as rows of straight (non-premultiplied) RGBA bytes."""
    if size % 16:
        raise ValueError(f"icon size {size} is not a multiple of 16")
    radius = CORNER_RADIUS * size
    span = 2 * (size - 1) or 1
    out = bytearray()
    for py in range(size):
        for px in range(size):
            alpha = rounded_square_coverage(size, radius, px, py)
            if alpha <= 0.0:
                out += b"\0\0\0\0"
                continue
            if in_glyph(size, px, py):
                rgb = WHITE
            else:
                t = (px + py) / span
                rgb = tuple(round(a + (b - a) * t) for a, b in zip(LIGHT, DARK))
            out += bytes(rgb) + bytes((round(alpha * 255),))
    return bytes(out)


def _paeth(a: int, b: int, c: int) -> int:
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _filter_rows(rgba: bytes, size: int) -> bytes:
    """Filter each scanline with whichever PNG filter gives the smallest sum."""
    stride = size * 4
    prev = bytes(stride)
    out = bytearray()
    for y in range(size):
        row = rgba[y * stride:(y + 1) * stride]
        left = bytes(4) + row[:-4]
        up_left = bytes(4) + prev[:-4]
        candidates = (
            (0, row),
            (1, bytes((r - a) & 0xFF for r, a in zip(row, left))),
            (2, bytes((r - b) & 0xFF for r, b in zip(row, prev))),
            (3, bytes((r - ((a + b) >> 1)) & 0xFF for r, a, b in zip(row, left, prev))),
            (4, bytes((r - _paeth(a, b, c)) & 0xFF
                      for r, a, b, c in zip(row, left, prev, up_left))),
        )
        kind, data = min(candidates, key=lambda fc: sum(v if v < 128 else 256 - v for v in fc[1]))
        out.append(kind)
        out += data
        prev = row
    return bytes(out)


def _chunk(kind: bytes, data: bytes) -> bytes:
    crc = zlib.crc32(kind + data) & 0xFFFFFFFF
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)


def encode_png(rgba: bytes, size: int) -> bytes:
    """A plain 8-bit RGBA, non-interlaced PNG with one IDAT chunk."""
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    idat = zlib.compress(_filter_rows(rgba, size), 9)
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header)
            + _chunk(b"IDAT", idat) + _chunk(b"IEND", b""))


def encode_ico(pngs: dict) -> bytes:
    sizes = sorted(pngs)
    header = struct.pack("<HHH", 0, 1, len(sizes))
    offset = len(header) + 16 * len(sizes)
    directory = bytearray()
    images = bytearray()
    for size in sizes:
        data = pngs[size]
        dim = 0 if size == 256 else size
        directory += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        images += data
        offset += len(data)
    return header + bytes(directory) + bytes(images)


def encode_icns(pngs: dict) -> bytes:
    body = bytearray()
    for kind, size in ICNS_TYPES:
        data = pngs[size]
        body += kind + struct.pack(">I", 8 + len(data)) + data
    return b"icns" + struct.pack(">I", 8 + len(body)) + bytes(body)


def main(argv: list) -> int:
    root = Path(__file__).resolve().parent.parent
    out_dir = Path(argv[1]) if len(argv) > 1 else root / "icons"
    out_dir.mkdir(parents=True, exist_ok=True)

    needed = set(ICO_SIZES) | {s for _, s in ICNS_TYPES} | {32, 128, 256}
    pngs = {size: encode_png(render(size), size) for size in sorted(needed)}

    files = {
        "32x32.png": pngs[32],
        "128x128.png": pngs[128],
        "128x128@2x.png": pngs[256],
        "icon.ico": encode_ico({s: pngs[s] for s in ICO_SIZES}),
        "icon.icns": encode_icns(pngs),
    }
    for name, data in files.items():
        (out_dir / name).write_bytes(data)
        print(f"{out_dir / name}: {len(data)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
