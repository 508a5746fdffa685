#include "colourcollect.h"

#include <cstring>

#include "tiletext.h"

namespace {

constexpr unsigned int EMPTY = 0;
// Set in every key: the colour 0 0 0 must not look like an empty slot.
constexpr unsigned int PRESENT = 1u << 24;

unsigned int key_of(const pixel &p)
{
    return PRESENT | static_cast<unsigned int>(p.r) << 16 | static_cast<unsigned int>(p.g) << 8 |
           p.b;
}

}  // namespace

// The slot holding `key`, or the free one where it would go.
palette_collection::slot &palette_collection::find(slot (&table)[SLOTS], unsigned int key)
{
    unsigned int s = (key * 2654435761u) >> 22 & (SLOTS - 1);
    while (table[s].key != EMPTY && table[s].key != key)
        s = (s + 1) & (SLOTS - 1);
    return table[s];
}

// Adds the colour as the next entry unless the palette has it, or
// `always`; false once the palette is past MAX_PALETTE.
bool palette_collection::add_entry(const pixel &p, bool always)
{
    slot &s = find(lookup_, key_of(p));
    if (s.key != EMPTY && !always)
        return true;
    if (entry_count_ == MAX_COLLECTED)
        return false;
    if (s.key == EMPTY)
        s = {key_of(p), entry_count_};
    entries_[entry_count_++] = p;
    return true;
}

void palette_collection::reset()
{
    collected_count_ = 0;
    std::memset(seen_, 0, sizeof seen_);
}

void palette_collection::collect(const palette &lines)
{
    for (int i = 0; i < lines.count && collected_count_ < MAX_COLLECTED; i++) {
        const pixel p = lines[i];
        slot &s = find(seen_, key_of(p));
        if (s.key != EMPTY)
            continue;
        s = {key_of(p), collected_count_};
        collected_[collected_count_++] = p;
    }
}

void palette_collection::collected_entries(const palette &lines, unsigned char (&places)[MAXCOLORMAPSIZE])
{
    for (int i = 0; i < MAXCOLORMAPSIZE; i++) {
        const slot *s = i < lines.count ? &find(seen_, key_of(lines[i])) : nullptr;
        places[i] = s && s->key != EMPTY && s->index < MAX_PALETTE
                        ? static_cast<unsigned char>(s->index)
                        : 0;
    }
}

int palette_collection::build(const filler_colours *filler)
{
    entry_count_ = 0;
    std::memset(lookup_, 0, sizeof lookup_);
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
        remap_[i] = static_cast<unsigned char>(find(lookup_, key_of(collected_[i])).index);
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
    // changes.
    unsigned int last = EMPTY;
    unsigned char index = 0;
    for (int x = 0; x < width; x++) {
        const unsigned int key = key_of(row[x]);
        if (key != last) {
            const slot &s = find(lookup_, key);
            if (s.key == EMPTY || s.index >= MAX_PALETTE)
                return false;
            index = static_cast<unsigned char>(s.index);
            last = key;
        }
        indices[x] = index;
    }
    return true;
}
