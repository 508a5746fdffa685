// The tile sheet reader: a GIF sheet cut into 16 x 16 tiles in reading
// order. One sheet is open at a time. Truth values are 1 and 0; a broken
// or unusable GIF ends the program with its message and exit status 1.
#pragma once

#include <cstdio>

#include "pixel.h"

// Opens the sheet (mode exactly "rb"), reads its header and colour table
// into the current colormap and decodes its first strip, or all of it when
// it is interlaced. 0, with a message, when the mode is wrong or the file
// cannot be opened.
int fopen_gif_file(const char *path, const char *mode);

// The same for a sheet already open (by the sheet reader, which looked at
// its first byte): read from where `file` stands, and closed by
// fclose_gif_file. `path` names it in messages.
int fopen_gif_stream(std::FILE *file, const char *path);

// The colour that the transparent index of the sheets opened from now on
// (their Graphic Control Extension's) stands for, whatever colour their
// table stores under it; null, as at the start, keeps that stored colour.
void gif_transparent_colour(const pixel *colour);

// The next tile, in reading order; 0 when the sheet has no more tiles or
// the tile just taken is a filler tile, which ends the sheet.
int read_gif_tile(tile_pixels &tile);

// The same tile as colour indexes into gif_index_colours, as the sheet
// holds them: the first reader of tiles that need no colour of their own.
int read_gif_tile_indexes(tile_indexes &tile);

// The colour of each of the 256 indexes: the colour table that the sheet
// was opened with (past its entries, what the colormap held before, which
// no pixel shows: a sheet with an index past its table is refused).
const pixel *gif_index_colours();

// The decoder index by index, for the GIF open as `file` (its reader):
// with `flag` not 0, starts it on the image data that follows, of minimum
// code size `input_code_size`, and gives 0 (-1 past 8: no colour for such
// roots); otherwise the next colour index, -1 when the data runs out, -2
// after the end code. The tiles are decoded in runs instead.
int LWZReadByte(std::FILE *file, int flag, int input_code_size);

// Releases the row buffers and closes the file: 0, or -1 when no sheet is
// open or reading the file failed.
int fclose_gif_file();
