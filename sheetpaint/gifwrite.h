// The GIF encoder of sheets: it only writes rows, given the size and the
// palette up front.
#pragma once

#include <cstdio>

#include "pixel.h"
#include "sheetlimits.h"  // MAX_GIF_SIDE, the largest width and height a GIF records

// The colour whose pixels the GIFs begun from now on make transparent,
// through its first entry; null, as at the start, for none.
void gif_set_transparent(const pixel *colour);

// Begins a GIF of `width` by `height` pixels (1 to MAX_GIF_SIDE) on `out`,
// one image, not interlaced, whose global colour table is the `colours`
// entries of `palette` (1 to 256), padded with black to a power of two.
// False when the encoder could not begin.
bool gif_begin(std::FILE *out, int width, int height, const pixel *palette, int colours);

// Writes the next row, top first: `width` indices, a byte each, which
// giflib masks in place to the table's bits (they are within it already).
bool gif_row(unsigned char *indices);

// Ends the GIF and releases the encoder: true when every row was written
// and the GIF completed. Releases it also after a failure.
bool gif_end();
