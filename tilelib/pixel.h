// The pixel and tile types that the tile text library and every tool share.
#pragma once

struct pixel {
    unsigned char r, g, b;  // 0 .. 255 each; three bytes, no gaps
};

// Whether two pixels show the same colour.
constexpr bool same(const pixel &a, const pixel &b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

constexpr int TILE_X = 16;  // tiles are always 16 x 16 pixels
constexpr int TILE_Y = 16;
constexpr int TILE_PIXELS = TILE_X * TILE_Y;

// One tile, top row first, each row left to right: 768 bytes, row r and
// column c at byte 48 * r + 3 * c.
using tile_pixels = pixel[TILE_Y][TILE_X];

static_assert(sizeof(tile_pixels) == 768, "a tile is 768 bytes of RGB");

// One tile as colour indexes into a table of up to 256 colours, or as key
// characters: a byte a pixel, row r and column c at byte 16 * r + c.
using tile_indexes = unsigned char[TILE_Y][TILE_X];
