// How much of a sheet a run takes on. The tools keep the defaults, no
// limit beyond the formats' own; a fuzz target sets small ones, since a few
// bytes may declare a sheet of millions of tiles or gigabytes of rows, and
// fuzzing wants many short runs.
#pragma once

#include <cstddef>

struct sheet_limits {
    long max_tiles;          // tiles cut from one sheet; 0: no limit
    std::size_t max_pixels;  // pixels of rows held at once; 0: no limit
    // PNG chunk CRCs and the image data's Adler-32 go unchecked: fuzzed
    // bytes would otherwise seldom get past them to the decoder.
    bool png_checksums_unchecked;
};

extern sheet_limits limits;
