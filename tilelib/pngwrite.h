// The PNG encoder of sheets: it only writes rows, given the size and the
// palette up front.
#pragma once

#include <cstdio>

#include "pixel.h"

// The colour whose pixels the PNGs begun from now on make fully
// transparent; null, as at the start, for none: every pixel opaque.
void png_set_transparent(const pixel *colour);

// Begins a PNG of `width` by `height` pixels on `out`: indexed over the
// `colours` entries of `palette` (1 to 256) at the smallest bit depth that
// holds them, or RGB when `colours` is 0. False when the encoder refused
// or could not begin.
bool png_begin(std::FILE *out, int width, int height, const pixel *palette, int colours);

// Writes the next row, top first, of an indexed PNG: `width` indices, a
// byte each.
bool png_row_indices(const unsigned char *indices);

// Writes the next row, top first, of an RGB PNG: `width` pixels (RGBA,
// when it has a transparent colour).
bool png_row_pixels(const pixel *row);

// Ends the PNG and releases the encoder: true when every row was written
// and the PNG completed. Releases it also after a failure.
bool png_end();
