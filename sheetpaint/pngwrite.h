// The PNG encoder of sheets: it only writes rows, given the size and the
// palette up front.
#pragma once

#include <cstdio>

#include "pixel.h"

// Begins a PNG of `width` by `height` pixels on `out`: indexed over the
// palette built (palette.h) when it has `colours` entries, 1 to 256, at the
// smallest bit depth that holds them; RGB when `colours` is 0. False when
// the encoder refused or could not begin.
bool png_begin(std::FILE *out, int width, int height, int colours);

// Writes the next row of `width` pixels, top first: false when it failed,
// or a pixel's colour is not in the palette.
bool png_row(const pixel *row);

// Ends the PNG and releases the encoder: true when every row was written
// and the PNG completed. Releases it also after a failure.
bool png_end();
