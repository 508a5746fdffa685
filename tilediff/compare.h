// The differences between two tile files, as a list of entries in file
// order. Tiles are paired by position; where tiles were inserted or
// removed, the rest is aligned first by whole tiles (name and pixels), then,
// among the tiles that changed, by header names, so an inserted tile is one
// added tile and the tiles after it keep their partners.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tilefile.h"

enum class change_kind { changed, added, removed };

struct tile_change {
    change_kind kind;
    std::size_t old_pos;   // in the old file (changed, removed)
    std::size_t new_pos;   // in the new file (changed, added)
    int pixels;            // pixels of a different colour (changed), 0 .. 256
};

// Every changed, added and removed tile; unchanged tiles are left out. A
// tile whose name changed but whose pixels did not is a change of 0 pixels.
std::vector<tile_change> compare_tiles(const tile_file &old_file, const tile_file &new_file);

// The counts that the listing and the page both end with: "N changed, N
// added, N removed: N tiles before, N after".
std::string change_summary(const std::vector<tile_change> &changes, const tile_file &old_file,
                           const tile_file &new_file);

// Pixels of a different colour between two tiles.
int changed_pixels(const pixel *a, const pixel *b);
