#include "lookalikes.h"

namespace {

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
    const bool striped = shows_filler(tile, colours.colours, &found);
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
