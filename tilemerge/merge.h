// The three-way merge of a tile text file, tile by tile, as git's merge
// driver makes it: the base and each side are aligned by tilealign.h, and
// each base tile's pixels, name and place are merged apart.
//
//   one side only   a tile changed, renamed, moved or removed on one side
//                   takes that side's change; a tile added on one side is
//                   added where that side put it
//   both sides      the same change is taken once; changes of different
//                   parts (pixels on one side, the name or the place on
//                   the other) are all taken; tiles added at the same
//                   place are kept both, ours first, and those equal in
//                   pixels and name once
//   conflicts       a tile whose pixels, name or place the two sides
//                   changed differently, or that one side removed and the
//                   other changed: each side's version that still exists,
//                   ours first, at ours' place (theirs' where ours removed
//                   it), its name marked " [conflict: ours]" or
//                   " [conflict: theirs]"
//
// A place is where a side's tiles in order (kept or changed) put a tile:
// a tile out of order there (added, or moved) stands in the gap after the
// last tile in order before it, and gaps keep the base's order.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "colourlines.h"
#include "status.h"
#include "tilealign.h"
#include "tilefile.h"

// One version of the file: its tiles, and its colour lines with their keys.
struct merge_side {
    tile_file tiles;
    std::vector<colour_line> lines;
};

// Reads `name` whole into `side`. With `missing_is_empty`, a file that does
// not exist reads as one of no tiles, as git gives the base of a file
// added on both branches. False on trouble, the reader's messages told to
// `messages`. With `with_keys` the tiles' key characters are kept (ours',
// which the merged file is written with). Each side read with a sink of
// its own, the sides can be read at once (tilefile.h).
bool read_merge_side(const char *name, bool missing_is_empty, merge_side &side, bool with_keys,
                     diagnostics &messages);

// The three versions, and each side aligned with the base.
struct merge_sides {
    merge_side base, ours, theirs;
    tile_alignment ours_aligned, theirs_aligned;
};

// Reads the base (missing_is_empty), ours (with its keys) and theirs, as
// read_merge_side does, and aligns each side with the base. With `at_once`
// the three are read each on a thread of its own, then the sides aligned at
// once; else one after the other, stopping at the first that fails, ours
// aligned while theirs is read. Their messages go to `messages` in the
// order the reads one after the other make them: those of the versions
// before the first that fails, and its own. False on trouble.
bool read_merge_sides(const char *base_name, const char *ours_name, const char *theirs_name, bool at_once,
                      merge_sides &sides, std::string &messages);

enum class merge_mark : unsigned char { none, ours, theirs };

// A tile of the merged file, pointing into the side it comes from.
struct merged_tile {
    const tile_file *file;    // ours or theirs, whose pixels it has
    std::size_t position;     // the tile there
    const std::string *name;  // the name as the alignment carried it
    merge_mark mark;          // a conflict's version: its name is marked
    bool theirs_pixels;       // the pixels are theirs', whose colours ours may lack
};

enum class conflict_kind : unsigned char {
    changed_on_both,  // pixels, name or place changed differently
    removed_on_one,   // changed on one side, removed on the other
};

struct merge_conflict {
    std::size_t position;  // of its first version among the merged tiles
    std::size_t base;      // its tile in the base
    conflict_kind kind;
};

struct tile_merge {
    std::vector<merged_tile> tiles;
    std::vector<merge_conflict> conflicts;  // in the order of their positions
};

// How a side's tiles pair with the base's (tilealign.h). Pure: the two
// sides can be aligned while the next file is read.
tile_alignment align_with_base(const tile_file &base, const tile_file &side);

// Merges the tiles of `ours` and `theirs`, both descended from `base`, given
// each side's alignment with the base. The result points into `ours` and
// `theirs`, which must outlive it.
tile_merge merge_tiles(const tile_file &base, const tile_file &ours, const tile_file &theirs,
                       tile_alignment ours_aligned, tile_alignment theirs_aligned);

// The header name a merged tile is written with: its name, and the mark of
// a conflict's version, cut so that the reader, which keeps 255
// characters of a name, still sees the mark.
std::string written_name(const merged_tile &tile);

// The merged file's colour lines: ours' lines in order, keys and all, then
// a line for each colour of theirs that a merged tile uses and ours has no
// line for, in theirs' order, with theirs' key where no line of ours has it
// and else the first free key.
std::vector<colour_line> merged_colour_lines(const merge_side &ours, const merge_side &theirs,
                                             const tile_merge &merge);

enum class write_outcome {
    written,          // pending, for output_commit
    too_many_colours, // more lines than the 62 keys
    not_opened,       // the writer's message is out
    cannot_open,      // the output could not be made, and nothing is out
    failed,           // writing failed
};

// Writes the merged file to `target`, through a pending output (outfile.h)
// that the caller commits or discards; tiles of `ours`' pixels with its
// keys, where it kept them. The writer's messages go to `messages`.
write_outcome write_merged_file(const char *target, const std::vector<colour_line> &lines,
                                const tile_merge &merge, const tile_file &ours, diagnostics &messages);
