// The colours of a sheet, for the formats that index their pixels: every
// colour of the colour lines read, in the order each first appears, with
// the filler's two colours first, so that a sheet painted from one file
// has that file's colour lines, in order, as its palette.
#pragma once

#include "pixel.h"
#include "tiling.h"

// Entries of the largest palette: a PNG or GIF index is a byte.
constexpr int MAX_PALETTE = 256;

// Forgets the colours collected.
void palette_reset();

// Collects the colours of the current colormap (the colour lines of the
// tile text file just opened) that are new to the sheet. Counting stops
// past MAX_PALETTE + 1: a sheet of more colours is not indexed.
void palette_collect();

// Colours collected so far, at most MAX_PALETTE + 1.
int palette_collected();

// Builds the palette: the filler's even and odd colours first, when the
// sheet has a filler (even when they are the same colour or no colour
// line of the last file), then every other colour collected, in order.
// The entries, or MAX_PALETTE + 1 when there are more than MAX_PALETTE.
int palette_build(const filler_colours *filler);

// Entry i of the palette built, 0 .. entries - 1.
pixel palette_entry(int i);

// The index of each of the row's `width` pixels: false when a colour is not
// in the palette, which would otherwise be written as some other colour.
bool palette_indices(const pixel *row, int width, unsigned char *indices);
