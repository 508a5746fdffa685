#!/usr/bin/env python3
"""Makes one benchmark sheet, the same pixels in three forms.

    gen.py TILES COLOURS ACROSS OUTDIR [art|random]

writes OUTDIR/sheet.ppm (binary PPM, ACROSS tiles across), OUTDIR/tiles.txt
(a tile text file of the same tiles, in reading order) and OUTDIR/sheet.xpm
(XPM3, one character per pixel). TILES must be a multiple of ACROSS so that
the last strip is full and no filler is painted.

The tiles are blocky sprites ("art", the default): 2 x 2 pixel blocks,
mirrored about the tile's middle, drawn from a fixed set of designs whose
colours are rotated per tile; or noise ("random"), every pixel its own
draw, the worst case for a GIF's LZW strings and for runs of one colour.
All comes from one seeded generator, so every run writes the same bytes.
Columns 0 and 1 of every row share a colour: no tile can look like the
filler that ends a sheet, whatever order an encoder gives the colour table.

Standard library only. The sheet is built as one byte per pixel (its key
character) and turned into RGB with translate and strided copies, so that
no Python loop runs per pixel.
"""
import os
import random
import sys

TILE = 16
KEYS = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
DESIGNS = 1024


def palette(colours):
    """`colours` distinct colours, spread over hue and brightness."""
    rng = random.Random(7 * colours)
    seen = set()
    result = []
    while len(result) < colours:
        rgb = (rng.randrange(0, 256, 17), rng.randrange(0, 256, 17), rng.randrange(0, 256, 17))
        if rgb not in seen:
            seen.add(rgb)
            result.append(rgb)
    return result


def design(rng, colours):
    """One tile as 256 key indexes, row by row."""
    background = rng.randrange(colours)
    inks = [rng.randrange(colours) for _ in range(rng.randrange(2, 5))]
    blocks = []  # 8 rows of 4 blocks: the left half
    for by in range(8):
        row = []
        for bx in range(4):
            # Denser towards the middle of the tile, as a sprite is.
            near = (bx + 1) / 4 * (1 - abs(by - 3.5) / 5)
            row.append(rng.choice(inks) if rng.random() < near else background)
        blocks.append(row + row[::-1])
    return [blocks[y // 2][x // 2] for y in range(TILE) for x in range(TILE)]


def main():
    if len(sys.argv) not in (5, 6) or sys.argv[5:] not in ([], ["art"], ["random"]):
        sys.exit("usage: gen.py TILES COLOURS ACROSS OUTDIR [art|random]")
    tiles, colours, across = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    outdir = sys.argv[4]
    noise = sys.argv[5:] == ["random"]
    if across <= 0 or tiles <= 0 or tiles % across:
        sys.exit("gen.py: TILES must be a positive multiple of ACROSS")
    if not 2 <= colours <= len(KEYS):
        sys.exit("gen.py: COLOURS must be 2 to %d" % len(KEYS))
    os.makedirs(outdir, exist_ok=True)

    rng = random.Random(1000003 * tiles + colours)
    designs = [design(rng, colours) for _ in range(DESIGNS)]
    keys = KEYS[:colours]
    # One key-character block per (design, rotation), made on first use.
    blocks = {}

    def block(d, shift):
        b = blocks.get((d, shift))
        if b is None:
            b = bytes(keys[(k + shift) % colours] for k in designs[d])
            blocks[(d, shift)] = b
        return b

    # The first tiles rotate one design through every colour, so that the
    # sheet uses all of them and its GIF gets the full colour table.
    order = [(0, s) for s in range(min(colours, tiles))]
    if noise:
        # A byte's draw modulo the colours (16 and 32 divide 256 evenly);
        # column 1 then copies column 0.
        spread = bytes(keys[b % colours] for b in range(256))
        drawn = bytearray(rng.randbytes(TILE * TILE * (tiles - len(order))).translate(spread))
        for c in range(0, TILE * TILE, TILE):
            drawn[c + 1::TILE * TILE] = drawn[c::TILE * TILE]
        tile_major = b"".join(block(d, s) for d, s in order) + bytes(drawn)
    else:
        order += [(rng.randrange(DESIGNS), rng.randrange(colours)) for _ in range(tiles - len(order))]
        tile_major = b"".join(block(d, s) for d, s in order)

    # Tile-major to raster order. With W = ACROSS * 16 pixels a row, byte
    # (r, c) of tile j of strip s sits at s*16*W + j*256 + r*16 + c in
    # tile_major and at s*16*W + r*W + j*16 + c in the raster: one stride
    # over the strips for each (j, r, c).
    width = across * TILE
    strip = width * TILE
    height = tiles // across * TILE
    raster = bytearray(len(tile_major))
    for j in range(across):
        for r in range(TILE):
            for c in range(TILE):
                raster[r * width + j * TILE + c::strip] = tile_major[j * TILE * TILE + r * TILE + c::strip]
    if len(set(raster)) != colours:
        sys.exit("gen.py: the sheet does not use all %d colours" % colours)

    pal = palette(colours)
    rgb = bytearray(3 * len(raster))
    for channel in range(3):
        table = bytearray(256)
        for i, k in enumerate(keys):
            table[k] = pal[i][channel]
        rgb[channel::3] = raster.translate(table)
    with open(os.path.join(outdir, "sheet.ppm"), "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height))
        f.write(rgb)
    del rgb

    with open(os.path.join(outdir, "tiles.txt"), "wb") as f:
        f.write(b"".join(b"%c = (%d, %d, %d)\n" % (k, *pal[i]) for i, k in enumerate(keys)))
        parts = []
        for n in range(tiles):
            b = tile_major[n * TILE * TILE:(n + 1) * TILE * TILE]
            parts.append(b"# tile %d (unknown)\n{\n" % n)
            parts.append(b"".join(b"  " + b[r * TILE:(r + 1) * TILE] + b"\n" for r in range(TILE)) + b"}\n")
            if len(parts) >= 20000:
                f.write(b"".join(parts))
                parts.clear()
        f.write(b"".join(parts))

    with open(os.path.join(outdir, "sheet.xpm"), "wb") as f:
        f.write(b"/* XPM */\nstatic char *sheet[] = {\n")
        f.write(b'"%d %d %d 1",\n' % (width, height, colours))
        f.write(b"".join(b'"%c c #%02x%02x%02x",\n' % (k, *pal[i]) for i, k in enumerate(keys)))
        rows = [bytes(raster[y * width:(y + 1) * width]) for y in range(height)]
        f.write(b'"' + b'",\n"'.join(rows) + b'"\n};\n')


if __name__ == "__main__":
    main()
