// How the tiles of two versions of a tile set pair up, pixels first, for
// every tool that compares versions:
//
//  1. kept: tiles of equal pixels, in order, as many as can be (a longest
//     common subsequence by pixels); among as many, the pairs whose names
//     agree are preferred. However far insertions shifted a kept tile, it
//     is kept, and its name may have changed.
//  2. moved: a tile left over on one side whose pixels equal one left
//     over on the other, wherever it stands: the first of a picture to the
//     first of it, those of the same name first.
//  3. changed: in each gap between kept tiles, what is left pairs by name
//     (where both sides have names), then by position; the pixels of
//     these pairs always differ, as equal ones were taken by step 2.
//  4. what is left of the new side was added, of the old side removed.
//
// Kept and changed pairs are in order: along the new tiles their old
// tiles' positions increase. Moves are the pairs out of that order.
//
// Tiles are never copied: each picture is numbered once through a hash
// table, a few bytes a tile; a common prefix and suffix of tiles equal in
// pixels and name is paired before anything is numbered. Two sides held
// alike (tilefile.h) are compared and hashed by their bytes; else by the
// colours their lines give, as a side's lines may differ from the other's. The search of
// step 1 gives up past MAX_EDITS insertions and removals (lcs.h); a region
// past it is anchored on its rarest pictures instead, then searched
// between them, and a gap still past it pairs equal pixels at equal
// offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pixel.h"
#include "tilefile.h"

// One side: `count` tiles, in file order, as they are held, and a name
// for each, or null where the tiles have none (a sheet's). Counts stay
// below tile_alignment::NONE.
struct align_side {
    tile_view tiles;
    const std::string *names;
    std::size_t count;
};

enum class tile_link : unsigned char {
    kept,     // step 1: equal pixels, in order; the name may differ
    moved,    // step 2: equal pixels, out of order
    changed,  // step 3: paired by name or position, pixels differ
};

struct tile_alignment {
    static constexpr std::uint32_t NONE = UINT32_MAX;
    std::vector<std::uint32_t> partner;  // for each new tile: its old tile, or NONE (added)
    std::vector<tile_link> link;         // for each new tile: how, where it has a partner
};
// An old tile that no new tile has as its partner was removed.

// What an alignment came to, as the summary line tells it.
struct change_counts {
    std::size_t changed, added, removed, renamed, moved;
    std::size_t before, after;  // tiles of each side
};

// "N changed, N added, N removed: N tiles before, N after", with ", N
// renamed" and ", N moved" before the colon where they are not 0, so that
// the line of versions without them reads as it always has: the summary of
// tilediff and of sheetcut -u.
std::string change_summary_line(const change_counts &counts);

// Pairs the tiles of `new_side` with those of `old_side`. Where either
// side has no names, nothing pairs by name and names break no ties.
tile_alignment align_tiles(const align_side &old_side, const align_side &new_side);
