#include "compare.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "align.h"

namespace {

// Keys that are equal exactly when the tiles' names (and, for `whole`, pixels)
// are: each distinct name and each distinct picture numbered in order of
// first appearance over both files, so no hash collision can pair two tiles.
struct tile_keys {
    std::vector<std::uint64_t> old_names, new_names, old_whole, new_whole;
};

tile_keys number_tiles(const tile_file &old_file, const tile_file &new_file)
{
    std::unordered_map<std::string_view, std::uint64_t> name_numbers, picture_numbers;
    tile_keys keys;
    auto number = [](std::unordered_map<std::string_view, std::uint64_t> &numbers,
                     std::string_view key) {
        return numbers.emplace(key, numbers.size()).first->second;
    };
    auto add = [&](const tile_file &file, std::vector<std::uint64_t> &names,
                   std::vector<std::uint64_t> &whole) {
        for (std::size_t i = 0; i < tile_count(file); i++) {
            const std::uint64_t name = number(name_numbers, file.names[i]);
            const std::string_view picture(reinterpret_cast<const char *>(tile_at(file, i)),
                                           TILE_PIXELS * sizeof(pixel));
            const std::uint64_t pixels = number(picture_numbers, picture);
            names.push_back(name);
            whole.push_back(name << 32 | pixels);
        }
    };
    add(old_file, keys.old_names, keys.old_whole);
    add(new_file, keys.new_names, keys.new_whole);
    return keys;
}

struct comparison {
    const tile_file &old_file, &new_file;
    std::vector<tile_change> changes;

    // A pair of tiles at old_pos and new_pos: a change unless both name and
    // pixels are the same.
    void pair(std::size_t old_pos, std::size_t new_pos)
    {
        const int pixels = changed_pixels(tile_at(old_file, old_pos), tile_at(new_file, new_pos));
        if (pixels > 0 || old_file.names[old_pos] != new_file.names[new_pos])
            changes.push_back({change_kind::changed, old_pos, new_pos, pixels});
    }

    // Tiles old[o, o_end) and new[n, n_end) that nothing aligned: paired by
    // position within the gap, the rest removed or added.
    void by_position(std::size_t o, std::size_t o_end, std::size_t n, std::size_t n_end)
    {
        for (; o < o_end && n < n_end; o++, n++)
            pair(o, n);
        for (; o < o_end; o++)
            changes.push_back({change_kind::removed, o, 0, 0});
        for (; n < n_end; n++)
            changes.push_back({change_kind::added, 0, n, 0});
    }

    // Aligns old[o, o_end) and new[n, n_end) by `old_keys` and `new_keys`;
    // `inner` handles each gap between matched tiles (and the whole range
    // when the alignment would take more than MAX_EDITS edits).
    template <typename Gap>
    void aligned(const std::vector<std::uint64_t> &old_keys, const std::vector<std::uint64_t> &new_keys,
                 std::size_t o, std::size_t o_end, std::size_t n, std::size_t n_end, Gap inner)
    {
        std::vector<match> matches;
        if (!align(old_keys.data() + o, o_end - o, new_keys.data() + n, n_end - n, o, n, MAX_EDITS,
                   matches)) {
            inner(o, o_end, n, n_end);
            return;
        }
        for (const match &m : matches) {
            inner(o, m.old_pos, n, m.new_pos);
            pair(m.old_pos, m.new_pos);
            o = m.old_pos + 1;
            n = m.new_pos + 1;
        }
        inner(o, o_end, n, n_end);
    }
};

}  // namespace

std::string change_summary(const std::vector<tile_change> &changes, const tile_file &old_file,
                           const tile_file &new_file)
{
    int counts[3] = {0, 0, 0};
    for (const tile_change &c : changes)
        counts[static_cast<int>(c.kind)]++;
    char line[160];
    std::snprintf(line, sizeof line, "%d changed, %d added, %d removed: %zu tiles before, %zu after",
                  counts[static_cast<int>(change_kind::changed)],
                  counts[static_cast<int>(change_kind::added)],
                  counts[static_cast<int>(change_kind::removed)], tile_count(old_file),
                  tile_count(new_file));
    return line;
}

int changed_pixels(const pixel *a, const pixel *b)
{
    int count = 0;
    for (int i = 0; i < TILE_PIXELS; i++)
        count += !same(a[i], b[i]);
    return count;
}

std::vector<tile_change> compare_tiles(const tile_file &old_file, const tile_file &new_file)
{
    const tile_keys keys = number_tiles(old_file, new_file);
    comparison c{old_file, new_file, {}};
    // Whole tiles first: those that stayed the same anchor the alignment
    // even where every name is alike ("unknown" in a file of no tile set).
    // Between them, tiles that kept their name but were redrawn pair by
    // name; what is left pairs by position.
    auto by_name = [&](std::size_t o, std::size_t o_end, std::size_t n, std::size_t n_end) {
        if (o == o_end || n == n_end) {
            c.by_position(o, o_end, n, n_end);
            return;
        }
        c.aligned(keys.old_names, keys.new_names, o, o_end, n, n_end,
                  [&](std::size_t go, std::size_t go_end, std::size_t gn, std::size_t gn_end) {
                      c.by_position(go, go_end, gn, gn_end);
                  });
    };
    c.aligned(keys.old_whole, keys.new_whole, 0, tile_count(old_file), 0, tile_count(new_file), by_name);
    return c.changes;
}
