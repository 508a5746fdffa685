// The one tile model of the library: 16 x 16 cells, a cell a pixel's RGB
// or a colour index, top row first, each row left to right. The
// library and the tools take the one kind or the other by the same calls.
#pragma once

#include <type_traits>

#include "pixel.h"

template <class cell>
struct tile {
    cell cells[TILE_Y][TILE_X];

    // Row y, so that t[y][x] is the cell at column x of row y.
    cell (&operator[](int y))[TILE_X] { return cells[y]; }
    const cell (&operator[](int y) const)[TILE_X] { return cells[y]; }

    // The rows in order, for a loop over them.
    cell (*begin())[TILE_X] { return cells; }
    cell (*end())[TILE_X] { return cells + TILE_Y; }
    const cell (*begin() const)[TILE_X] { return cells; }
    const cell (*end() const)[TILE_X] { return cells + TILE_Y; }
};

// A tile of pixels: 768 bytes, row r and column c at byte 48 * r + 3 * c.
using tile_pixels = tile<pixel>;

// A tile of colour indexes into a table of up to 256 colours, or of key
// characters: a byte a pixel, row r and column c at byte 16 * r + c.
using tile_indexes = tile<unsigned char>;

// The tiles are copied, spooled and compared as their bytes.
static_assert(sizeof(tile_pixels) == 768, "a tile is 768 bytes of RGB");
static_assert(sizeof(tile_indexes) == 256, "a tile of indexes is a byte a pixel");
static_assert(std::is_trivially_copyable<tile_pixels>::value && std::is_trivially_copyable<tile_indexes>::value,
              "a tile is copied as its bytes");
