#include "lookalikes.h"

namespace {

const pixel &entry_colour(const palette &colours, unsigned char entry) { return colours[entry]; }

// shows_filler for a tile of entries, without the tile's colours: an entry
// that is pixel 0's or 1's, as the column is even or odd, passes unlooked,
// as nearly every pixel of a striped tile does; others are compared by
// colour, as a file may give one colour two lines. Most tiles fail at
// their first pixels.
bool indexes_show_filler(const tile_indexes &tile, const palette &colours, filler_colours *found)
{
    const unsigned char even = tile[0][0], odd = tile[0][1];
    const filler_colours f = {entry_colour(colours, even), entry_colour(colours, odd)};
    if (same(f.even, f.odd))
        return false;
    for (int r = 0; r < TILE_Y; r++)
        for (int c = 0; c < TILE_X; c++) {
            const unsigned char entry = tile[r][c];
            if (entry != (c % 2 ? odd : even) &&
                !same(entry_colour(colours, entry), c % 2 ? f.odd : f.even))
                return false;
        }
    *found = f;
    return true;
}

bool same_pair(const filler_colours &a, const filler_colours &b)
{
    return same(a.even, b.even) && same(a.odd, b.odd);
}

}  // namespace

void filler_lookalikes::place(const tile_pixels &tile, tile_place where)
{
    filler_colours colours = {};
    const bool striped = shows_filler(tile, &colours);
    next(striped, colours, where);
}

void filler_lookalikes::place(const tile_indexes &tile, const palette &colours, tile_place where)
{
    filler_colours found = {};
    const bool striped = indexes_show_filler(tile, colours, &found);
    next(striped, found, where);
}

void filler_lookalikes::next(bool striped, const filler_colours &colours, tile_place where)
{
    // A run is cut at the start of a strip: sheetcut looks at the last
    // strip alone.
    const bool extends = striped && slot_ > 0 && run_.length > 0 && same_pair(colours, colours_);
    if (extends) {
        run_.length++;
    } else if (striped) {
        run_ = {where, 1};
        colours_ = colours;
    } else {
        run_.length = 0;
    }
    slot_ = slot_ + 1 == across_ ? 0 : slot_ + 1;
}

tile_run filler_lookalikes::lost(const filler_colours &filler) const
{
    const tile_run none = {{0, 0}, 0};
    if (run_.length == 0)
        return none;
    if (slot_ == 0)
        return run_;  // a full last strip: no filler, the striped tiles end it
    // The filler slots end the run: only tiles in their pair join them.
    // Filler of one colour is no pattern, and no striped tile's pair.
    return same_pair(filler, colours_) ? run_ : none;
}
