// The pixel type and the tile size that the tile text library and every
// tool share; the tile itself is in tile.h.
#pragma once

struct pixel {
    unsigned char r, g, b;  // 0 .. 255 each; three bytes, no gaps
};

// Whether two pixels show the same colour.
constexpr bool same(const pixel &a, const pixel &b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

constexpr int TILE_X = 16;  // tiles are always 16 x 16 pixels
constexpr int TILE_Y = 16;
constexpr int TILE_PIXELS = TILE_X * TILE_Y;
