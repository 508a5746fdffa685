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
    // Each tile's key characters as written, TILE_PIXELS a tile, where
    // they were asked for (read_tiles_whole); else empty.
    std::vector<unsigned char> keys;
};

inline std::size_t tile_count(const tile_file &file) { return file.names.size(); }

inline const pixel *tile_at(const tile_file &file, std::size_t position)
{
    return file.pixels.data() + position * TILE_PIXELS;
}

// What a tool holds a file's tiles for, as the message of a file of too
// many to hold tells it.
enum class tile_use { compare, update };

enum class tile_read {
    ok,
    trouble,   // missing, unreadable, malformed: the reader's messages and a summary are out
    too_many,  // more than MAX_TILES_HELD tiles (sheetlimits.h): its message is out
};

// Reads every tile of `filename` into `file`, to `use` them, or fails with
// its messages on standard error (then `file` holds nothing); /dev/null, a
// file added or removed in git, reads as no tiles. A file of too many
// tiles is read to its end all the same, its tiles past the limit only
// counted: a malformed one is trouble first, and the message of one that
// is not gives the number. With `with_keys`, the tiles' key characters are
// kept too.
tile_read read_tiles_whole(const char *filename, tile_file &file, tile_use use, bool with_keys = false);

// The same, to compare: true when the file was read.
bool read_tile_file(const char *filename, tile_file &file);
