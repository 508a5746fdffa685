// How much of a sheet, or of a tile text file, a run takes on: one table
// for every tool, so that sheetpaint never paints a sheet that sheetcut
// refuses, and the manual pages list it as it stands here.
//
// Every buffer whose size the input chooses (a strip, a sheet held whole,
// the tiles of files compared) fits in one memory budget, weighed from the
// header or the command line before anything is allocated: with the
// program, its libraries and the buffers whose bounds are fixed (a 2 MiB
// colour set, at most 16 MiB of a PNG's chunks besides its image), a run
// stays under 300 MiB whatever it is given.
#pragma once

#include <climits>
#include <cstddef>

#include "pixel.h"

constexpr std::size_t MEMORY_BUDGET = std::size_t{256} << 20;

// MiB of `bytes`, rounded up, as a message gives what a buffer needs.
constexpr std::size_t mib_of(std::size_t bytes) { return (bytes + (std::size_t{1} << 20) - 1) >> 20; }

// --- sheets ---------------------------------------------------------------

// Bytes that each pixel of a sheet's width costs, whatever its height, in
// the rows held at once.
//
// sheetpaint's PPM: its strip, 16 rows of RGB.
constexpr std::size_t PPM_COLUMN_BYTES = TILE_Y * 3;
// A PNG's, or a GIF's, in whichever tool needs more. sheetpaint: its strip
// as indexes and as RGB (64), a row of each and a packed one to the
// encoder (5), and the encoder's own three rows of RGB (9): 78. sheetcut:
// its strip of RGB (48), a scanline of 16-bit RGBA (8), libspng's two such
// rows (16) and a row for the rows below the last strip (3): 75. libspng's
// share is as measured with version 0.7.
constexpr std::size_t PNG_COLUMN_BYTES = 80;

// A sheet held whole (an interlaced one, whose passes visit every strip):
// its rows, a byte a pixel of colour indexes or three of RGB, and for a
// PNG the scanlines of the reader and of libspng, 32 bytes a pixel of
// width at 16-bit RGBA.
constexpr std::size_t INDEX_PIXEL_BYTES = 1;
constexpr std::size_t RGB_PIXEL_BYTES = 3;
constexpr std::size_t PNG_WHOLE_COLUMN_BYTES = 32;

// The sides the formats hold: a GIF's are 16-bit fields; a PNG's side past
// 2^24 pixels libspng is told to refuse at the header, as no sheet of
// tiles comes near it; a PPM's are what an int holds.
constexpr int MAX_GIF_SIDE = 65535;
constexpr int MAX_PNG_SIDE = 1 << 24;

constexpr int tiles_within(std::size_t column_bytes, int side)
{
    const std::size_t by_budget = MEMORY_BUDGET / (TILE_X * column_bytes);
    const std::size_t by_side = static_cast<std::size_t>(side / TILE_X);
    return static_cast<int>(by_budget < by_side ? by_budget : by_side);
}

// The widest sheets, in tiles across: those whose strip fits the budget,
// within what the format holds.
constexpr int MAX_PPM_TILES_ACROSS = tiles_within(PPM_COLUMN_BYTES, INT_MAX);
constexpr int MAX_PNG_TILES_ACROSS = tiles_within(PNG_COLUMN_BYTES, MAX_PNG_SIDE);
constexpr int MAX_GIF_TILES_ACROSS = tiles_within(PNG_COLUMN_BYTES, MAX_GIF_SIDE);
constexpr int MAX_PNG_WIDTH = MAX_PNG_TILES_ACROSS * TILE_X;

// The counts that -w takes: the widest strip whose row in bytes fits an
// int. Each format's own limit above is far below it.
constexpr int MAX_TILES_ACROSS = INT_MAX / (TILE_X * 3);

static_assert(MAX_PPM_TILES_ACROSS == 349525 && MAX_PNG_TILES_ACROSS == 209715 &&
                  MAX_GIF_TILES_ACROSS == 4095 && MAX_TILES_ACROSS == 44739242,
              "the manual pages and the README list these figures");

// --- tiles held whole -------------------------------------------------------

// A tile held whole, to compare or to update: its pixels as the numbers
// of their colour lines, at most a byte each (256; a file of 16 lines
// takes 128), its name's string (32, a name of up to 15 characters held
// inside it), and the alignment's and the report's words for it (152).
// `sheetcut -u` holds a sheet's tiles as RGB (768 bytes) beside the text
// file's, and as lines too while they are aligned: about the room of the
// three versions a merge holds, for a file of up to 64 lines.
constexpr std::size_t TILE_HELD_BYTES = 440;
// The versions a run holds at once, at the most: a merge's base, ours and
// theirs.
constexpr int MOST_VERSIONS_HELD = 3;
// The tiles of one tile text file, or of a sheet, held whole.
constexpr int MAX_TILES_HELD = static_cast<int>(MEMORY_BUDGET / (MOST_VERSIONS_HELD * TILE_HELD_BYTES));

static_assert(MAX_TILES_HELD == 203360, "the manual pages and the README list this figure");

// --- limits of one cutter ----------------------------------------------------

// Smaller limits still, which a fuzz target gives the cutter it makes: a
// few bytes may declare a sheet of millions of tiles, and fuzzing wants
// many short runs. The tools' cutters keep none, beyond the budget.
struct sheet_limits {
    long max_tiles;          // tiles cut from one sheet; 0: no limit
    std::size_t max_pixels;  // pixels of rows held at once; 0: no limit
    // PNG chunk CRCs and the image data's Adler-32 go unchecked: fuzzed
    // bytes would otherwise seldom get past them to the decoder.
    bool png_checksums_unchecked;
};
