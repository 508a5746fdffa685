// A tile text file held whole in memory, for the tools that compare or
// update versions: the reader keeps one file open at a time and merges
// colour lines into its main colormap, so each side of a comparison is
// read to the end, as RGB pixels and header names, before the other is
// opened.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "pixel.h"

struct tile_file {
    std::vector<std::string> names;  // each header's name as written, "" for none
    std::vector<pixel> pixels;       // TILE_PIXELS a tile, in tile order
};

inline std::size_t tile_count(const tile_file &file) { return file.names.size(); }

inline const pixel *tile_at(const tile_file &file, std::size_t position)
{
    return file.pixels.data() + position * TILE_PIXELS;
}

// Reads every tile of `filename` into `file`. False on trouble (missing,
// unreadable, malformed), with the reader's messages and a summary on
// standard error; /dev/null, a file added or removed in git, reads as no
// tiles.
bool read_tile_file(const char *filename, tile_file &file);
