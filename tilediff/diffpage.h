// The page of a comparison: one self-contained HTML file (htmlpage.h) with
// an entry per changed, added, removed, renamed or moved tile, in the
// order of tilediff's lines. A changed tile shows before, after, and the
// after picture with its changed pixels marked; an added or removed tile
// shows alone, and so does a renamed or moved one, whose pixels are the
// same in both files, with both names and both places in its caption.
// Every tile is 16 x 16 pixels enlarged without smoothing, 8 times at
// first, 1 to 16 times by the zoom control (id "zoom"). A changed tile's
// entry ends with a list (class "colours") of the colours its pixels
// changed between, each with a swatch, and how many pixels of each.
//
// Each entry is a <figure class="entry"> with the attributes that a script
// or a browser test finds it by:
//
//   id              its file's name as given, %-encoded, '-' and its
//                   place: the new file and the new place, the old ones
//                   for a removed tile ("monsters.txt-5"); the start of
//                   its caption links to it
//   data-kind="changed|added|removed|renamed|moved"
//   data-position   the tile's position in the new file, or in the old
//                   file for a removed tile
//   data-old-position, data-new-position   where the tile has one
//   data-name       the header's name (the new one for a tile in both)
//   data-old-name   the old header's name, for a renamed or moved tile
//   data-pixels     changed pixels, for a changed tile
//
// Its images have the classes "before", "after" and "marked", or "same"
// for the one picture of a renamed or moved tile.
#pragma once

#include <vector>

#include "compare.h"
#include "status.h"
#include "tilefile.h"

// Writes the page to `page` as a pending output (outfile.h): the caller
// commits or discards it. A failure when it could not be opened or
// written.
status write_diff_page(const char *page, const char *old_name, const char *new_name,
                       const tile_file &old_file, const tile_file &new_file,
                       const std::vector<tile_change> &changes);
