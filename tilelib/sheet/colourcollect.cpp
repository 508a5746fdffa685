#include "colourcollect.h"

#include <cstdint>

#include "tiletext.h"

// Adds the colour as the next entry unless the palette has it, or
// `always`; false once the palette is past MAX_PALETTE.
bool palette_collection::add_entry(const pixel &p, bool always)
{
    const std::uint32_t colour = colour_index::packed(p);
    const bool held = lookup_.find(colour) != colour_index::NONE;
    if (held && !always)
        return true;
    if (entry_count_ == MAX_COLLECTED)
        return false;
    if (!held)
        lookup_.add(colour, entry_count_);
    entries_[entry_count_++] = p;
    return true;
}

void palette_collection::reset()
{
    collected_count_ = 0;
    seen_.clear();
}

void palette_collection::collect(const palette &lines)
{
    for (int i = 0; i < lines.count && collected_count_ < MAX_COLLECTED; i++) {
        const pixel p = lines[i];
        if (seen_.add(colour_index::packed(p), collected_count_))
            collected_[collected_count_++] = p;
    }
}

void palette_collection::collected_entries(const palette &lines, unsigned char (&places)[MAXCOLORMAPSIZE])
{
    for (int i = 0; i < MAXCOLORMAPSIZE; i++) {
        const int place = i < lines.count ? seen_.find(colour_index::packed(lines[i])) : colour_index::NONE;
        places[i] = place != colour_index::NONE && place < MAX_PALETTE ? static_cast<unsigned char>(place) : 0;
    }
}

int palette_collection::build(const filler_colours *filler)
{
    entry_count_ = 0;
    lookup_.clear();
    // Both filler entries stand even when equal: a reader finds the filler
    // as the alternation of entries 0 and 1.
    if (filler) {
        add_entry(filler->even, true);
        add_entry(filler->odd, true);
    }
    for (int i = 0; i < collected_count_; i++)
        if (!add_entry(collected_[i], false))
            break;
    // Past MAX_PALETTE the sheet is RGB: nothing to map.
    if (entry_count_ > MAX_PALETTE)
        return entry_count_;
    remap_same_ = true;
    for (int i = 0; i < collected_count_; i++) {
        remap_[i] = static_cast<unsigned char>(lookup_.find(colour_index::packed(collected_[i])));
        remap_same_ = remap_same_ && remap_[i] == i;
    }
    return entry_count_;
}

void palette_collection::remap(unsigned char *indices, int width) const
{
    // One file, or files that share their first two colours: nothing moves.
    if (remap_same_)
        return;
    for (int x = 0; x < width; x++)
        indices[x] = remap_[indices[x]];
}

bool palette_collection::indices(const pixel *row, int width, unsigned char *indices)
{
    // Neighbouring pixels mostly share their colour: look up only when it
    // changes. `last` starts as no colour of 24 bits.
    std::uint32_t last = UINT32_MAX;
    unsigned char index = 0;
    for (int x = 0; x < width; x++) {
        const std::uint32_t colour = colour_index::packed(row[x]);
        if (colour != last) {
            int found;
            if (!lookup_.find(colour, found) || found >= MAX_PALETTE)
                return false;
            index = static_cast<unsigned char>(found);
            last = colour;
        }
        indices[x] = index;
    }
    return true;
}
