// The differences between two tile files, as a list of entries in file
// order, from the library's alignment (tilealign.h): tiles of equal pixels
// pair first, in order, so that an inserted tile is one added tile and the
// tiles after it keep their partners even where their names slid along;
// a tile of equal pixels out of that order moved; what is left pairs by
// name, then by position, as a tile changed in place.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tilefile.h"

enum class change_kind { changed, added, removed, renamed, moved };

struct tile_change {
    change_kind kind;
    std::size_t old_pos;   // in the old file (all but added)
    std::size_t new_pos;   // in the new file (all but removed)
    int pixels;            // pixels of a different colour (changed), 1 .. 256
};

// Every changed, added, removed, renamed and moved tile; tiles kept with
// their name, wherever insertions shifted them, are left out. In the order
// of the new file, each removed tile where it stood: after what came
// before it in the old file, before the tiles added or moved in after it.
std::vector<tile_change> compare_tiles(const tile_file &old_file, const tile_file &new_file);

// The counts that the listing and the page both end with: "N changed, N
// added, N removed: N tiles before, N after", with ", N renamed" and ", N
// moved" before the colon where they are not 0.
std::string change_summary(const std::vector<tile_change> &changes, const tile_file &old_file,
                           const tile_file &new_file);

// Pixels of a different colour between two tiles.
int changed_pixels(const pixel *a, const pixel *b);

// A colour of a changed tile's pixels that became another, and at how
// many pixels.
struct colour_change {
    pixel from, to;
    int pixels;  // 1 .. 256
};

// Every pair of colours between which pixels of two tiles differ: most
// pixels first, a tie in the order of the pair's first pixel (top row
// first). Empty for tiles of the same colours.
std::vector<colour_change> colour_changes(const pixel *before, const pixel *after);
