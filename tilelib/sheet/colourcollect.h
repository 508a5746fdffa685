// The colours of a sheet, for the formats that index their pixels: every
// colour of the colour lines read, in the order each first appears, with
// the filler's two colours first, so that a sheet painted from one file
// has that file's colour lines, in order, as its palette.
//
// Strips are painted before the palette is known (the filler's colours come
// from the last file): they are kept as indices in the order of appearance,
// which the palette built then maps to its own.
#pragma once

#include "colourindex.h"
#include "pixel.h"
#include "tiletext.h"
#include "tiling.h"

// Entries of the largest palette: a PNG or GIF index is a byte.
constexpr int MAX_PALETTE = 256;

// The colours collected for one sheet, and its palette once built.
class palette_collection {
public:
    // Forgets the colours collected.
    void reset();

    // Collects the colours of `lines` (the colour lines of the tile text
    // file just opened) that are new to the sheet. Counting stops past
    // MAX_PALETTE: a sheet of more colours is not indexed.
    void collect(const palette &lines);

    // Colours collected so far, at most MAX_PALETTE + 1.
    int collected() const { return collected_count_; }

    // The colours collected, in the order of appearance: an array that
    // keeps its place and its first entries as it grows.
    const pixel *collected_colours() const { return collected_; }

    // For each entry of `lines`, the place of its colour among those
    // collected; 0 past its count, and for a colour not among the first
    // MAX_PALETTE collected, which only a sheet of more colours than that
    // has.
    void collected_entries(const palette &lines, unsigned char (&places)[MAXCOLORMAPSIZE]);

    // Builds the palette: the filler's even and odd colours first, when the
    // sheet has a filler (even when they are the same colour or no colour
    // line of the last file), then every other colour collected, in order.
    // The entries, or MAX_PALETTE + 1 when there are more than MAX_PALETTE.
    int build(const filler_colours *filler);

    // The palette built: its entries, 0 .. MAX_PALETTE.
    const pixel *entries() const { return entries_; }

    // Turns indices in the order of appearance into the palette's (at most
    // MAX_PALETTE entries built).
    void remap(unsigned char *indices, int width) const;

    // The palette's index of each of the row's `width` pixels: false when
    // a colour is not in the palette, which would otherwise be written as
    // some other colour.
    bool indices(const pixel *row, int width, unsigned char *indices);

private:
    static constexpr int MAX_COLLECTED = MAX_PALETTE + 1;  // one past: "more than 256"
    // 1024 slots, some four a colour held (at most MAX_COLLECTED), so that
    // a probe or two finds a colour.
    static constexpr unsigned int INDEX_BITS = 10;
    static_assert((1 << INDEX_BITS) >= 2 * MAX_COLLECTED, "the colour indexes stay at most half full");

    bool add_entry(const pixel &p, bool always);

    pixel collected_[MAX_COLLECTED] = {};  // in the order they first appeared
    int collected_count_ = 0;
    colour_index seen_{INDEX_BITS};  // the colours collected, each to its place among them

    pixel entries_[MAX_COLLECTED] = {};  // the palette built
    int entry_count_ = 0;
    colour_index lookup_{INDEX_BITS};        // the palette's colours, each to its first entry
    unsigned char remap_[MAX_PALETTE] = {};  // collected index to the palette's
    bool remap_same_ = true;                 // ... which is each index itself
};
