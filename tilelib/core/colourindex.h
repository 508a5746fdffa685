// Colours to their entries: every table of the tools that finds a colour's
// entry (a key character, a palette index, a place) by its colour.
//
// A colour is given packed in 24 bits, in whichever order its owner packs
// every colour of one index (packed() gives 0xRRGGBB); a value is a small
// number, 0 or more. Open addressing over 2^bits slots, probed from the
// top bits of the colour times 2^32 / phi (Fibonacci hashing), which
// spreads colours that differ in one channel's low bits.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pixel.h"

class colour_index {
public:
    static constexpr int NONE = -1;  // find: a colour not added

    // An index of 2^bits slots, 1 .. 25. Its owner keeps it at most half
    // full, so that a probe or two finds a colour, and a free slot ends
    // every search: 2^25 slots hold every colour.
    explicit colour_index(unsigned bits)
        : shift_(32 - bits), mask_((1u << bits) - 1), slots_(std::size_t{1} << bits, slot{EMPTY, 0})
    {
    }

    // The colour packed as 0xRRGGBB.
    static std::uint32_t packed(const pixel &p)
    {
        return std::uint32_t{p.r} << 16 | std::uint32_t{p.g} << 8 | p.b;
    }

    // Whether `colour` was added, and then its value. A hit leaves by one
    // branch, with no test of the value after it.
    bool find(std::uint32_t colour, int &value) const
    {
        for (std::uint32_t s = first_slot(colour);; s = (s + 1) & mask_) {
            const slot &at = slots_[s];
            if (at.colour == colour) {
                value = at.value;
                return true;
            }
            if (at.colour == EMPTY)
                return false;
        }
    }

    // The value of `colour`, or NONE.
    int find(std::uint32_t colour) const
    {
        int value;
        return find(colour, value) ? value : NONE;
    }

    // Gives `colour` the value unless it has one: the first value added
    // for a colour stays. Whether it was added.
    bool add(std::uint32_t colour, int value)
    {
        std::uint32_t s = first_slot(colour);
        for (; slots_[s].colour != EMPTY; s = (s + 1) & mask_)
            if (slots_[s].colour == colour)
                return false;
        slots_[s] = {colour, value};
        count_++;
        return true;
    }

    // Forgets every colour.
    void clear()
    {
        std::fill(slots_.begin(), slots_.end(), slot{EMPTY, 0});
        count_ = 0;
    }

    std::size_t size() const { return count_; }           // colours added
    std::size_t capacity() const { return slots_.size(); }  // slots

private:
    // No colour of 24 bits: a free slot.
    static constexpr std::uint32_t EMPTY = UINT32_MAX;
    struct slot {
        std::uint32_t colour;
        int value;
    };

    std::uint32_t first_slot(std::uint32_t colour) const { return (colour * 2654435761u) >> shift_; }

    unsigned shift_;
    std::uint32_t mask_;
    std::size_t count_ = 0;
    std::vector<slot> slots_;
};
