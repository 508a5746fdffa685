// The GIF encoder of sheets: it only writes rows, given the size and the
// palette up front.
#pragma once

#include <cstdio>

#include "pixel.h"

// The largest width and height a GIF records: 16-bit fields.
constexpr int MAX_GIF_SIDE = 65535;

// Begins a GIF of `width` by `height` pixels (1 to MAX_GIF_SIDE) on `out`,
// one image, not interlaced, whose global colour table is the palette
// built (palette.h), its `colours` entries (1 to 256) padded with black to
// a power of two. False when the encoder could not begin.
bool gif_begin(std::FILE *out, int width, int height, int colours);

// Writes the next row of `width` pixels, top first: false when it failed,
// or a pixel's colour is not in the palette.
bool gif_row(const pixel *row);

// Ends the GIF and releases the encoder: true when every row was written
// and the GIF completed. Releases it also after a failure.
bool gif_end();
