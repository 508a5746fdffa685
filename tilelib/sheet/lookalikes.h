// The tiles that would read back as filler. sheetcut ends a sheet at a run
// of slots that each show the filler's pattern in one pair of colours and
// that reaches the last slot of the last strip: the painted filler slots
// when their two colours differ, and any tiles just before them striped in
// the same pair; in a full last strip, the striped tiles that end it in
// one pair. Those tiles are painted but do not come back from the sheet.
//
// Only the run that ends the tiles placed so far is kept, as where it
// starts and how long it is, so memory does not grow with the strip.
#pragma once

#include "pixel.h"
#include "tile.h"
#include "tiletext.h"
#include "tiling.h"

// Where a run of tiles starts: a file, by its number in the order read, and
// the tile's position in it, both from 0.
struct tile_place {
    int file;
    int position;
};

struct tile_run {
    tile_place first;
    int length;  // 0: no tiles
};

class filler_lookalikes {
public:
    explicit filler_lookalikes(int tiles_across) : across_(tiles_across) {}

    // The next tile placed, at `where`.
    void place(const tile_pixels &tile, tile_place where);
    // The same for a tile of entries of `colours` (the colour lines of its
    // file): their colours are compared, not the entries.
    void place(const tile_indexes &tile, const palette &colours, tile_place where);

    // Once every tile is placed: the tiles that the sheet, its last strip
    // completed with filler of `filler`'s colours, loses when cut.
    tile_run lost(const filler_colours &filler) const;

private:
    void next(bool striped, const filler_colours &colours, tile_place where);

    int across_;
    int slot_ = 0;                 // of the next tile in its strip
    tile_run run_ = {{0, 0}, 0};   // the striped tiles that end the strip so far
    filler_colours colours_ = {};  // theirs
};
