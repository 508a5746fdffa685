/*
 * Turns the alignment of two tile files into a list of differences and measures them.
 * compare_tiles walks the new file in order, following each tile's partner and link from
 * align_tiles, and slots in the old tiles that have no partner. For a changed tile it has
 * changed_pixels count the differing pixels; colour_changes splits that same difference by colour
 * pair. change_summary tallies a finished list by kind and adds both files' tile counts.
 */
#include "compare.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "tilealign.h"

std::string change_summary(const std::vector<tile_change> &changes, const tile_file &old_file,
                           const tile_file &new_file)
{
    // One slot for each change_kind, indexed by the enumerator's value: a sixth kind needs a
    // longer array.
    std::size_t counts[5] = {0, 0, 0, 0, 0};
    for (const tile_change &c : changes)
        counts[static_cast<int>(c.kind)]++;
    auto count = [&](change_kind kind) { return counts[static_cast<int>(kind)]; };
    return change_summary_line({count(change_kind::changed), count(change_kind::added),
                                count(change_kind::removed), count(change_kind::renamed),
                                count(change_kind::moved), tile_count(old_file), tile_count(new_file)});
}

int changed_pixels(const pixel *a, const pixel *b)
{
    int count = 0;
    for (int i = 0; i < TILE_PIXELS; i++)
        count += !same(a[i], b[i]);
    return count;
}

std::vector<colour_change> colour_changes(const pixel *before, const pixel *after)
{
    // A pair as one number, the old colour above the new, beside its
    // pixel's place; sorted, each pair's pixels are a run, first first.
    auto rgb = [](const pixel &p) { return std::uint64_t{p.r} << 16 | std::uint64_t{p.g} << 8 | p.b; };
    std::vector<std::pair<std::uint64_t, int>> differing;
    for (int i = 0; i < TILE_PIXELS; i++)
        if (!same(before[i], after[i]))
            differing.push_back({rgb(before[i]) << 24 | rgb(after[i]), i});
    // Each key holds 24 bits of old colour above 24 of new: (200, 40, 30) to (250, 60, 30) gives
    // 0xC8281EFA3C1E.
    std::sort(differing.begin(), differing.end());
    struct run {
        int first, pixels;
    };
    std::vector<run> runs;
    for (std::size_t i = 0; i < differing.size(); i++)
        if (i == 0 || differing[i].first != differing[i - 1].first)
            runs.push_back({differing[i].second, 1});
        else
            runs.back().pixels++;
    // No two runs share a first pixel, so the order is total and std::sort, which is not stable,
    // still gives one result.
    std::sort(runs.begin(), runs.end(), [](const run &a, const run &b) {
        return a.pixels != b.pixels ? a.pixels > b.pixels : a.first < b.first;
    });
    std::vector<colour_change> changes;
    for (const run &r : runs)
        changes.push_back({before[r.first], after[r.first], r.pixels});
    return changes;
}

std::vector<tile_change> compare_tiles(const tile_file &old_file, const tile_file &new_file)
{
    const std::size_t old_count = tile_count(old_file), new_count = tile_count(new_file);
    const tile_alignment alignment = align_tiles({old_file.view(), old_file.names.data(), old_count},
                                                 {new_file.view(), new_file.names.data(), new_count});
    // Moved partners are marked too, or their old places would be listed as removed.
    std::vector<bool> paired(old_count, false);
    for (std::uint32_t p : alignment.partner)
        if (p != tile_alignment::NONE)
            paired[p] = true;

    // Kept and changed pairs are in order in both files: between two of
    // them, the old tiles left unpaired were removed there, and the new
    // tiles added or moved in come after them.
    std::vector<tile_change> changes, arrived;
    std::size_t old_at = 0;
    // old_at is the first old tile not yet passed. With old tile 1 and new tile 1 unpaired and
    // both tiles 2 kept, reaching new tile 2 lists the removal, then the addition.
    auto removed_until = [&](std::size_t end) {
        for (; old_at < end; old_at++)
            if (!paired[old_at])
                changes.push_back({change_kind::removed, old_at, 0, 0});
        changes.insert(changes.end(), arrived.begin(), arrived.end());
        arrived.clear();
    };
    for (std::size_t j = 0; j < new_count; j++) {
        const std::uint32_t p = alignment.partner[j];
        if (p == tile_alignment::NONE) {
            arrived.push_back({change_kind::added, 0, j, 0});
            continue;
        }
        // A moved tile leaves old_at alone: its partner is out of order, and advancing to it could
        // list removals too early.
        if (alignment.link[j] == tile_link::moved) {
            arrived.push_back({change_kind::moved, p, j, 0});
            continue;
        }
        removed_until(p);
        old_at = p + 1;
        if (alignment.link[j] == tile_link::changed) {
            tile_pixels before, after;
            tile_colours(old_file, p, before);
            tile_colours(new_file, j, after);
            changes.push_back({change_kind::changed, p, j, changed_pixels(&before[0][0], &after[0][0])});
        }
        else if (old_file.names[p] != new_file.names[j])
            changes.push_back({change_kind::renamed, p, j, 0});
    }
    // Flushes what follows the last pair kept in order: removed old tiles, then waiting arrivals.
    removed_until(old_count);
    return changes;
}
