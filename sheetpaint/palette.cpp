#include "palette.h"

#include <cstring>

#include "tiletext.h"

namespace {

constexpr int MAX_COLLECTED = MAX_PALETTE + 1;  // one past: "more than 256"
// Open addressing over a table at least four times the colours it holds,
// so that a probe or two finds a colour.
constexpr unsigned int SLOTS = 1024;
constexpr unsigned int EMPTY = 0;
// Set in every key: the colour 0 0 0 must not look like an empty slot.
constexpr unsigned int PRESENT = 1u << 24;

struct slot {
    unsigned int key;  // PRESENT | the colour; EMPTY when free
    int index;         // its first entry
};

pixel collected[MAX_COLLECTED];  // in the order they first appeared
int collected_count = 0;
slot seen[SLOTS];  // the colours collected, each to its place among them

pixel entries[MAX_COLLECTED];  // the palette built
int entry_count = 0;
slot lookup[SLOTS];                      // the palette's colours, each to its first entry
unsigned char remap[MAX_PALETTE] = {};  // collected index to the palette's
bool remap_same = true;                  // ... which is each index itself

unsigned int key_of(const pixel &p)
{
    return PRESENT | static_cast<unsigned int>(p.r) << 16 | static_cast<unsigned int>(p.g) << 8 |
           p.b;
}

// The slot holding `key`, or the free one where it would go.
slot &find(slot (&table)[SLOTS], unsigned int key)
{
    unsigned int s = (key * 2654435761u) >> 22 & (SLOTS - 1);
    while (table[s].key != EMPTY && table[s].key != key)
        s = (s + 1) & (SLOTS - 1);
    return table[s];
}

// Adds the colour as the next entry unless the palette has it, or
// `always`; false once the palette is past MAX_PALETTE.
bool add_entry(const pixel &p, bool always)
{
    slot &s = find(lookup, key_of(p));
    if (s.key != EMPTY && !always)
        return true;
    if (entry_count == MAX_COLLECTED)
        return false;
    if (s.key == EMPTY)
        s = {key_of(p), entry_count};
    entries[entry_count++] = p;
    return true;
}

}  // namespace

void palette_reset()
{
    collected_count = 0;
    std::memset(seen, 0, sizeof seen);
}

void palette_collect()
{
    for (int i = 0; i < colorsinmap && collected_count < MAX_COLLECTED; i++) {
        const pixel p = {ColorMap[0][i], ColorMap[1][i], ColorMap[2][i]};
        slot &s = find(seen, key_of(p));
        if (s.key != EMPTY)
            continue;
        s = {key_of(p), collected_count};
        collected[collected_count++] = p;
    }
}

int palette_collected() { return collected_count; }

const pixel *palette_collected_colours() { return collected; }

void palette_collected_entries(unsigned char (&places)[MAXCOLORMAPSIZE])
{
    for (int i = 0; i < MAXCOLORMAPSIZE; i++) {
        const slot *s = i < colorsinmap
                            ? &find(seen, key_of({ColorMap[0][i], ColorMap[1][i], ColorMap[2][i]}))
                            : nullptr;
        places[i] = s && s->key != EMPTY && s->index < MAX_PALETTE
                        ? static_cast<unsigned char>(s->index)
                        : 0;
    }
}

int palette_build(const filler_colours *filler)
{
    entry_count = 0;
    std::memset(lookup, 0, sizeof lookup);
    // Both filler entries stand even when equal: a reader finds the filler
    // as the alternation of entries 0 and 1.
    if (filler) {
        add_entry(filler->even, true);
        add_entry(filler->odd, true);
    }
    for (int i = 0; i < collected_count; i++)
        if (!add_entry(collected[i], false))
            break;
    // Past MAX_PALETTE the sheet is RGB: nothing to map.
    if (entry_count > MAX_PALETTE)
        return entry_count;
    remap_same = true;
    for (int i = 0; i < collected_count; i++) {
        remap[i] = static_cast<unsigned char>(find(lookup, key_of(collected[i])).index);
        remap_same = remap_same && remap[i] == i;
    }
    return entry_count;
}

const pixel *palette_entries() { return entries; }

void palette_remap(unsigned char *indices, int width)
{
    // One file, or files that share their first two colours: nothing moves.
    if (remap_same)
        return;
    for (int x = 0; x < width; x++)
        indices[x] = remap[indices[x]];
}

bool palette_indices(const pixel *row, int width, unsigned char *indices)
{
    // Neighbouring pixels mostly share their colour: look up only when it
    // changes.
    unsigned int last = EMPTY;
    unsigned char index = 0;
    for (int x = 0; x < width; x++) {
        const unsigned int key = key_of(row[x]);
        if (key != last) {
            const slot &s = find(lookup, key);
            if (s.key == EMPTY || s.index >= MAX_PALETTE)
                return false;
            index = static_cast<unsigned char>(s.index);
            last = key;
        }
        indices[x] = index;
    }
    return true;
}
