// PNG sheets: the rows of a PNG, decoded through libspng, for the sheet
// reader to cut. One sheet is open at a time. A broken or unusable PNG
// ends the program with a message naming the file and exit status 1.
#pragma once

#include <cstdio>

#include "pixel.h"
#include "tiling.h"

// Reads the header of the PNG open as `file` (from its start; closed by
// png_close_sheet), named `name` in messages; sets the current colormap to
// the palette of an indexed PNG; holds its rows in `grid` (rows of
// indexes, open_indexes, for an indexed PNG), within the grid's limits,
// until png_close_sheet, and decodes the first strip, or every row when it
// is interlaced.
void png_open_sheet(cut_grid &grid, std::FILE *file, const char *name);

// The colour that the fully transparent pixels of the sheets opened from
// now on stand for, whatever colour the file stores under them; null, as
// at the start, refuses them as any pixel that is not opaque.
void png_transparent_colour(const pixel *colour);

// True when the sheet is indexed: its colour table is its palette.
// Greyscale and truecolour sheets have none; their colours come from the
// pixels.
bool png_has_palette();

// The colours of an indexed sheet's 256 indexes (past its palette black),
// whose rows are then held as indexes (cut_grid::index_row); null for the rest,
// whose rows are RGB (cut_grid::row).
const pixel *png_index_colours();

// Decodes the next strip into the rows held (a plain PNG; an interlaced
// one is held whole from the start).
void png_read_strip();

// Reads the rest of the file once the tiles have ended: the rows past the
// last tile taken, whose pixels are checked as any, and the chunks after
// the image data, so that a fault anywhere in the file, a CRC that does
// not match most of all, fails the sheet. A sheet cut short by the tile
// limit (see sheetlimits.h) is read no further.
void png_finish_sheet();

// Releases the decoder and the rows and closes the file: 0, or -1 when no
// sheet is open or reading the file failed. Also after a fatal end.
int png_close_sheet();
