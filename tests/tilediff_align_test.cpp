// The alignment under tilediff, apart from files: Myers' search held to a
// plain dynamic-programming LCS on random sequences, its cap on edits, and
// the comparison of tile files built in memory (insertions, removals,
// names all alike, every tile redrawn).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "align.h"
#include "compare.h"
#include "tilefile.h"

namespace {

std::size_t lcs_length(const std::vector<std::uint64_t> &a, const std::vector<std::uint64_t> &b)
{
    std::vector<std::vector<std::size_t>> t(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 1; i <= a.size(); i++)
        for (std::size_t j = 1; j <= b.size(); j++)
            t[i][j] = a[i - 1] == b[j - 1] ? t[i - 1][j - 1] + 1 : std::max(t[i - 1][j], t[i][j - 1]);
    return t[a.size()][b.size()];
}

TEST(Align, FindsALongestCommonSubsequenceOfRandomSequences)
{
    std::mt19937 random(11);
    for (int round = 0; round < 2000; round++) {
        SCOPED_TRACE(round);
        const int alphabet = 1 + static_cast<int>(random() % 6);
        std::vector<std::uint64_t> a(random() % 40), b;
        for (auto &key : a)
            key = random() % static_cast<unsigned>(alphabet);
        // b: a with edits, or unrelated, so that prefixes, suffixes and
        // middles all get exercised.
        if (round % 4 == 0) {
            b.resize(random() % 40);
            for (auto &key : b)
                key = random() % static_cast<unsigned>(alphabet);
        } else {
            b = a;
            for (int e = static_cast<int>(random() % 6); e > 0; e--) {
                const std::size_t at = b.empty() ? 0 : random() % (b.size() + 1);
                if (random() % 2 && at < b.size())
                    b.erase(b.begin() + static_cast<long>(at));
                else
                    b.insert(b.begin() + static_cast<long>(at), random() % static_cast<unsigned>(alphabet));
            }
        }
        std::vector<match> matches;
        ASSERT_TRUE(align(a.data(), a.size(), b.data(), b.size(), 100, 200, MAX_EDITS, matches));
        EXPECT_EQ(matches.size(), lcs_length(a, b));
        for (std::size_t i = 0; i < matches.size(); i++) {
            ASSERT_GE(matches[i].old_pos, 100u);
            ASSERT_GE(matches[i].new_pos, 200u);
            EXPECT_EQ(a[matches[i].old_pos - 100], b[matches[i].new_pos - 200]);
            if (i > 0) {
                EXPECT_GT(matches[i].old_pos, matches[i - 1].old_pos);
                EXPECT_GT(matches[i].new_pos, matches[i - 1].new_pos);
            }
        }
    }
}

TEST(Align, GivesUpPastItsCapOfEditsButNotOnALongRunInserted)
{
    // Alternating keys against their complement: every key is an edit.
    std::vector<std::uint64_t> a(600), b(600);
    for (std::size_t i = 0; i < a.size(); i++) {
        a[i] = i % 2;
        b[i] = 2 + i % 2;
    }
    std::vector<match> matches;
    EXPECT_FALSE(align(a.data(), a.size(), b.data(), b.size(), 0, 0, 1199, matches));
    EXPECT_TRUE(matches.empty());
    EXPECT_TRUE(align(a.data(), a.size(), b.data(), b.size(), 0, 0, 1200, matches));
    EXPECT_TRUE(matches.empty());

    // 5,000 keys inserted in the middle of 20,000: far past the cap, yet
    // nothing to search once the common ends are taken off.
    std::vector<std::uint64_t> old_keys(20000), new_keys;
    for (std::size_t i = 0; i < old_keys.size(); i++)
        old_keys[i] = i;
    new_keys.assign(old_keys.begin(), old_keys.begin() + 10000);
    for (std::uint64_t k = 0; k < 5000; k++)
        new_keys.push_back(100000 + k);
    new_keys.insert(new_keys.end(), old_keys.begin() + 10000, old_keys.end());
    matches.clear();
    ASSERT_TRUE(align(old_keys.data(), old_keys.size(), new_keys.data(), new_keys.size(), 0, 0,
                      MAX_EDITS, matches));
    ASSERT_EQ(matches.size(), 20000u);
    EXPECT_EQ(matches[9999].new_pos, 9999u);
    EXPECT_EQ(matches[10000].new_pos, 15000u);
}

// A tile file of tiles given by name and a seed: each tile's pixels differ
// from every other seed's.
struct drawn_tile {
    std::string name;
    int seed;
};

tile_file tiles(const std::vector<drawn_tile> &drawn)
{
    tile_file f;
    for (const drawn_tile &s : drawn) {
        f.names.push_back(s.name);
        for (int i = 0; i < TILE_PIXELS; i++)
            f.pixels.push_back({static_cast<unsigned char>(s.seed), static_cast<unsigned char>(i),
                                static_cast<unsigned char>(s.seed >> 8)});
    }
    return f;
}

std::vector<drawn_tile> numbered(int count, const std::string &name_prefix, int seed_base = 0)
{
    std::vector<drawn_tile> drawn;
    for (int i = 0; i < count; i++)
        drawn.push_back({name_prefix == "unknown" ? name_prefix : name_prefix + std::to_string(i),
                         seed_base + i});
    return drawn;
}

// The changes as tilediff's kinds and positions, "c3>4:1" for tile 3
// changed at 4 in 1 pixel, "a5", "r7": short enough to compare whole.
std::string summary(const std::vector<tile_change> &changes)
{
    std::string s;
    for (const tile_change &c : changes) {
        if (!s.empty())
            s += ' ';
        if (c.kind == change_kind::changed)
            s += "c" + std::to_string(c.old_pos) + ">" + std::to_string(c.new_pos) + ":" +
                 std::to_string(c.pixels);
        else if (c.kind == change_kind::added)
            s += "a" + std::to_string(c.new_pos);
        else
            s += "r" + std::to_string(c.old_pos);
    }
    return s;
}

TEST(CompareTiles, AlignsInsertionsAndRemovalsAndPairsTheRest)
{
    const std::vector<drawn_tile> base = numbered(10, "tile ");
    auto with = [&](auto edit) {
        std::vector<drawn_tile> s = base;
        edit(s);
        return s;
    };
    const std::vector<drawn_tile> unknown = numbered(10, "unknown");
    struct Case {
        const char *label;
        std::vector<drawn_tile> before, after;
        std::string expected;
    };
    const Case cases[] = {
        {"the same", base, base, ""},
        {"both empty", {}, {}, ""},
        {"one tile inserted in the middle", base,
         with([](std::vector<drawn_tile> &s) { s.insert(s.begin() + 4, {"new", 500}); }), "a4"},
        {"one tile removed in the middle", base, with([](std::vector<drawn_tile> &s) { s.erase(s.begin() + 6); }),
         "r6"},
        {"one inserted, a later one removed", base, with([](std::vector<drawn_tile> &s) {
             s.insert(s.begin() + 2, {"new", 500});
             s.erase(s.begin() + 8);
         }),
         "a2 r7"},
        {"one redrawn", base, with([](std::vector<drawn_tile> &s) { s[5].seed = 900; }), "c5>5:256"},
        {"one renamed only", base, with([](std::vector<drawn_tile> &s) { s[5].name = "other"; }), "c5>5:0"},
        {"one replaced by another of another name", base,
         with([](std::vector<drawn_tile> &s) { s[5] = {"other", 900}; }), "c5>5:256"},
        {"inserted before one redrawn", base, with([](std::vector<drawn_tile> &s) {
             s[6].seed = 900;
             s.insert(s.begin() + 3, {"new", 500});
         }),
         "a3 c6>7:256"},
        // Every name alike: the tiles' pixels align them.
        {"names all alike, one inserted", unknown, [&] {
             std::vector<drawn_tile> s = unknown;
             s.insert(s.begin() + 5, {"unknown", 500});
             return s;
         }(),
         "a5"},
        // Every picture new: the names align them.
        {"every tile redrawn, one inserted first", base, [&] {
             std::vector<drawn_tile> s = numbered(10, "tile ", 1000);
             s.insert(s.begin(), {"new", 500});
             return s;
         }(),
         "a0 c0>1:256 c1>2:256 c2>3:256 c3>4:256 c4>5:256 c5>6:256 c6>7:256 c7>8:256 c8>9:256 "
         "c9>10:256"},
        {"all added", {}, base, "a0 a1 a2 a3 a4 a5 a6 a7 a8 a9"},
        {"all removed", base, {}, "r0 r1 r2 r3 r4 r5 r6 r7 r8 r9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(summary(compare_tiles(tiles(c.before), tiles(c.after))), c.expected);
    }
}

TEST(CompareTiles, PairsByPositionWhenTooMuchMovedToAlign)
{
    // 3,000 tiles every other one removed and the names reversed: past
    // the cap for whole tiles and for names alike, so the tiles pair by
    // position and the surplus is removed.
    std::vector<drawn_tile> before = numbered(3000, "tile "), after;
    for (std::size_t i = 0; i < before.size(); i += 2)
        after.push_back(before[before.size() - 1 - i]);
    const std::vector<tile_change> changes = compare_tiles(tiles(before), tiles(after));
    ASSERT_EQ(changes.size(), 3000u);
    for (std::size_t i = 0; i < 1500; i++) {
        EXPECT_EQ(changes[i].kind, change_kind::changed);
        EXPECT_EQ(changes[i].old_pos, i);
        EXPECT_EQ(changes[i].new_pos, i);
    }
    for (std::size_t i = 1500; i < 3000; i++) {
        EXPECT_EQ(changes[i].kind, change_kind::removed);
        EXPECT_EQ(changes[i].old_pos, i);
    }
}

TEST(CompareTiles, CountsPixelsOfADifferentColourWhateverChannelDiffers)
{
    tile_file a = tiles({{"t", 1}}), b = a;
    b.pixels[0].r ^= 1;
    b.pixels[17].g ^= 1;
    b.pixels[255].b ^= 1;
    EXPECT_EQ(summary(compare_tiles(a, b)), "c0>0:3");
}

}  // namespace
