// The colours of a sheet, for the formats that index their pixels: every
// colour of the colour lines read, in the order each first appears, with
// the filler's two colours first, so that a sheet painted from one file
// has that file's colour lines, in order, as its palette.
//
// Strips are painted before the palette is known (the filler's colours come
// from the last file): they are kept as indices in the order of appearance,
// which the palette built then maps to its own.
#pragma once

#include "pixel.h"
#include "tiletext.h"
#include "tiling.h"

// Entries of the largest palette: a PNG or GIF index is a byte.
constexpr int MAX_PALETTE = 256;

// Forgets the colours collected.
void palette_reset();

// Collects the colours of the current colormap (the colour lines of the
// tile text file just opened) that are new to the sheet. Counting stops
// past MAX_PALETTE: a sheet of more colours is not indexed.
void palette_collect();

// Colours collected so far, at most MAX_PALETTE + 1.
int palette_collected();

// The colours collected, in the order of appearance: an array that keeps
// its place and its first entries as it grows.
const pixel *palette_collected_colours();

// For each entry of the current colormap, the place of its colour among
// those collected; 0 past the colormap's count, and for a colour not
// among the first MAX_PALETTE collected, which only a sheet of more
// colours than that has.
void palette_collected_entries(unsigned char (&places)[MAXCOLORMAPSIZE]);

// Builds the palette: the filler's even and odd colours first, when the
// sheet has a filler (even when they are the same colour or no colour
// line of the last file), then every other colour collected, in order.
// The entries, or MAX_PALETTE + 1 when there are more than MAX_PALETTE.
int palette_build(const filler_colours *filler);

// The palette built: its entries, 0 .. MAX_PALETTE.
const pixel *palette_entries();

// Turns indices in the order of appearance into the palette's (at most
// MAX_PALETTE entries built).
void palette_remap(unsigned char *indices, int width);

// The palette's index of each of the row's `width` pixels: false when a
// colour is not in the palette, which would otherwise be written as some
// other colour.
bool palette_indices(const pixel *row, int width, unsigned char *indices);
