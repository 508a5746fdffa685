// The alignment of tiles, apart from files: Myers' search held to a plain
// dynamic-programming LCS and to its cap of edits; align_tiles on small
// sides written as letters (renames, moves, changes, names missing), on
// random sides held to what every alignment must be, and on large ones
// past the cap; and tilediff's comparison of tile files built in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "compare.h"
#include "lcs.h"
#include "tilealign.h"
#include "tilefile.h"

namespace {

template <typename Key>
std::size_t lcs_length(const std::vector<Key> &a, const std::vector<Key> &b)
{
    std::vector<std::vector<std::size_t>> t(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 1; i <= a.size(); i++)
        for (std::size_t j = 1; j <= b.size(); j++)
            t[i][j] = a[i - 1] == b[j - 1] ? t[i - 1][j - 1] + 1 : std::max(t[i - 1][j], t[i][j - 1]);
    return t[a.size()][b.size()];
}

bool lcs_of(const std::vector<std::uint64_t> &a, const std::vector<std::uint64_t> &b, int max_edits,
            std::vector<lcs_match> &matches)
{
    return longest_common_subsequence(
        a.size(), b.size(), [&](std::size_t i, std::size_t j) { return a[i] == b[j]; }, max_edits, matches);
}

TEST(LongestCommonSubsequence, IsOneOfRandomSequences)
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
        std::vector<lcs_match> matches;
        ASSERT_TRUE(lcs_of(a, b, MAX_EDITS, matches));
        EXPECT_EQ(matches.size(), lcs_length(a, b));
        for (std::size_t i = 0; i < matches.size(); i++) {
            ASSERT_LT(matches[i].old_pos, a.size());
            ASSERT_LT(matches[i].new_pos, b.size());
            EXPECT_EQ(a[matches[i].old_pos], b[matches[i].new_pos]);
            if (i > 0) {
                EXPECT_GT(matches[i].old_pos, matches[i - 1].old_pos);
                EXPECT_GT(matches[i].new_pos, matches[i - 1].new_pos);
            }
        }
    }
}

TEST(LongestCommonSubsequence, GivesUpPastItsCapOfEditsButNotOnALongRunInserted)
{
    // Alternating keys against their complement: every key is an edit.
    std::vector<std::uint64_t> a(600), b(600);
    for (std::size_t i = 0; i < a.size(); i++) {
        a[i] = i % 2;
        b[i] = 2 + i % 2;
    }
    std::vector<lcs_match> matches;
    EXPECT_FALSE(lcs_of(a, b, 1199, matches));
    EXPECT_TRUE(matches.empty());
    EXPECT_TRUE(lcs_of(a, b, 1200, matches));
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
    ASSERT_TRUE(lcs_of(old_keys, new_keys, MAX_EDITS, matches));
    ASSERT_EQ(matches.size(), 20000u);
    EXPECT_EQ(matches[9999].new_pos, 9999u);
    EXPECT_EQ(matches[10000].new_pos, 15000u);
}

// One side of an alignment, held whole: each tile's pixels drawn from a
// picture number, so that tiles of equal numbers have equal pixels.
struct side {
    std::vector<pixel> pixels;
    std::vector<std::string> names;
    bool named = true;

    void add(int picture, const std::string &name)
    {
        for (int i = 0; i < TILE_PIXELS; i++)
            pixels.push_back({static_cast<unsigned char>(picture), static_cast<unsigned char>(i),
                              static_cast<unsigned char>(picture >> 8)});
        names.push_back(name);
    }
    std::size_t count() const { return names.size(); }
    align_side view() const
    {
        return {{reinterpret_cast<const unsigned char *>(pixels.data())}, named ? names.data() : nullptr, count()};
    }
    int picture(std::size_t t) const { return pixels[t * TILE_PIXELS].r | pixels[t * TILE_PIXELS].b << 8; }
};

// "Aa Bb Eb": a tile a word, its picture the capital, its name the rest;
// with `named` false, the names are not given to the alignment.
side tiles_of(const std::string &words, bool named = true)
{
    side s;
    s.named = named;
    std::istringstream in(words);
    for (std::string w; in >> w;)
        s.add(w[0], w.substr(1));
    return s;
}

// The alignment as a word for each new tile, "k3" kept with old tile 3,
// "m3" moved from it, "c3" changed from it, "a" added, then "/ r" and the
// old tiles removed.
std::string described(const tile_alignment &a, std::size_t old_count)
{
    std::string s;
    std::vector<bool> paired(old_count);
    for (std::size_t j = 0; j < a.partner.size(); j++) {
        if (!s.empty())
            s += ' ';
        if (a.partner[j] == tile_alignment::NONE) {
            s += 'a';
            continue;
        }
        s += a.link[j] == tile_link::kept ? 'k' : a.link[j] == tile_link::moved ? 'm' : 'c';
        s += std::to_string(a.partner[j]);
        paired[a.partner[j]] = true;
    }
    s += " / r";
    for (std::size_t i = 0; i < old_count; i++)
        if (!paired[i])
            s += " " + std::to_string(i);
    return s;
}

// What every alignment must be, whatever it chose: each old tile the
// partner of one new tile at most; kept and moved tiles of equal pixels,
// changed ones of other pixels; kept and changed pairs in order; as many
// kept as the longest common subsequence by pixels where `longest` is
// given; and no leftovers of equal pixels on both sides, as those move.
void expect_sound(const side &before, const side &after, const tile_alignment &a, long longest = -1)
{
    ASSERT_EQ(a.partner.size(), after.count());
    ASSERT_EQ(a.link.size(), after.count());
    std::vector<bool> old_paired(before.count());
    long kept = 0, last_in_order = -1;
    for (std::size_t j = 0; j < after.count(); j++) {
        const std::uint32_t p = a.partner[j];
        if (p == tile_alignment::NONE)
            continue;
        ASSERT_LT(p, before.count());
        ASSERT_FALSE(old_paired[p]) << "old tile " << p << " paired twice";
        old_paired[p] = true;
        const bool equal = before.picture(p) == after.picture(j);
        EXPECT_EQ(equal, a.link[j] != tile_link::changed) << "new tile " << j;
        if (a.link[j] != tile_link::moved) {
            EXPECT_GT(static_cast<long>(p), last_in_order) << "new tile " << j << " out of order";
            last_in_order = p;
        }
        kept += a.link[j] == tile_link::kept;
    }
    if (longest >= 0) {
        EXPECT_EQ(kept, longest);
    }
    std::vector<int> left;
    for (std::size_t i = 0; i < before.count(); i++)
        if (!old_paired[i])
            left.push_back(before.picture(i));
    std::sort(left.begin(), left.end());
    for (std::size_t j = 0; j < after.count(); j++) {
        if (a.partner[j] == tile_alignment::NONE) {
            EXPECT_FALSE(std::binary_search(left.begin(), left.end(), after.picture(j)))
                << "new tile " << j << " left over with its picture on both sides";
        }
    }
}

TEST(AlignTiles, PairsEqualPixelsFirstThenMovesThenNamesThenPositions)
{
    struct Case {
        const char *label;
        side before, after;
        std::vector<std::string> expected;  // any one of them
    };
    const Case cases[] = {
        {"the same", tiles_of("Aa Bb Cc"), tiles_of("Aa Bb Cc"), {"k0 k1 k2 / r"}},
        // Painted and cut back: the catalogue's names by position slide
        // along from the inserted tile; the pixels still pair.
        {"a tile inserted, names re-applied by position", tiles_of("Aa Bb Cc Dd Ee"),
         tiles_of("Aa Xb Bc Cd De Ee"), {"k0 a k1 k2 k3 k4 / r"}},
        {"a tile removed, names re-applied by position", tiles_of("Aa Bb Cc Dd Ee"), tiles_of("Aa Cb Dc Ed"),
         {"k0 k2 k3 k4 / r 1"}},
        {"two tiles swapped", tiles_of("Aa Bb Cc Dd"), tiles_of("Aa Cc Bb Dd"),
         {"k0 k2 m1 k3 / r", "k0 m2 k1 k3 / r"}},
        {"a tile moved to the end", tiles_of("Aa Bb Cc Dd Ee"), tiles_of("Aa Cc Dd Ee Bb"),
         {"k0 k2 k3 k4 m1 / r"}},
        {"a tile moved and renamed", tiles_of("Aa Bb Cc Dd"), tiles_of("Aa Cc Dd Bz"), {"k0 k2 k3 m1 / r"}},
        // Equal pictures: names decide which are kept.
        {"one of three alike removed", tiles_of("Ea Eb Ec"), tiles_of("Eb Ec"), {"k1 k2 / r 0"}},
        {"alike tiles among others", tiles_of("Ea Xx Eb Ec"), tiles_of("Yy Eb Ec Zz"), {"c0 k2 k3 a / r 1"}},
        {"alike tiles moved: the same name moves", tiles_of("Ea Bb Ec"), tiles_of("Bb Ec Ea"),
         {"k1 k2 m0 / r"}},
        {"alike tiles left over: the same name moves", tiles_of("Ea Eb Cc"), tiles_of("Cc Eb"),
         {"k2 m1 / r 0", "m2 k1 / r 0"}},
        {"a tile changed in place", tiles_of("Aa Bb Cc"), tiles_of("Aa Qb Cc"), {"k0 c1 k2 / r"}},
        {"a tile redrawn and renamed in place", tiles_of("Aa Bb Cc"), tiles_of("Aa Qq Cc"), {"k0 c1 k2 / r"}},
        {"inserted, changed and removed together", tiles_of("Aa Bb Cc Dd Ee Ff"), tiles_of("Aa Xx Bb Cc Qd Ff"),
         {"k0 a k1 k2 c3 k5 / r 4"}},
        // Between kept tiles the name finds the redrawn tile, not its place.
        {"redrawn after a removal", tiles_of("Aa Bb Cc Zz"), tiles_of("Aa Qc Zz"), {"k0 c2 k3 / r 1"}},
        {"every tile redrawn, one inserted first", tiles_of("Aa Bb Cc"), tiles_of("Xx Pa Qb Rc"),
         {"a c0 c1 c2 / r"}},
        {"all added", tiles_of(""), tiles_of("Aa Bb"), {"a a / r"}},
        {"all removed", tiles_of("Aa Bb"), tiles_of(""), {" / r 0 1"}},
        {"both empty", tiles_of(""), tiles_of(""), {" / r"}},
        // A sheet's tiles have no names: pixels alone, then positions.
        {"no names: alike tiles pair first to first", tiles_of("Ea Eb"), tiles_of("E", false), {"k0 / r 1"}},
        {"no names: redrawn pairs by position", tiles_of("Aa Bb Cc Zz"), tiles_of("A Q Z", false),
         {"k0 c1 k3 / r 2"}},
        {"no names: moves and additions", tiles_of("Aa Bb Cc Dd"), tiles_of("A Q C D B", false),
         {"k0 a k2 k3 m1 / r"}},
        {"no names on the old side", tiles_of("E E", false), tiles_of("Ea Eb Ec"), {"k0 k1 a / r"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const tile_alignment a = align_tiles(c.before.view(), c.after.view());
        const std::string got = described(a, c.before.count());
        EXPECT_NE(std::find(c.expected.begin(), c.expected.end(), got), c.expected.end()) << got;
        expect_sound(c.before, c.after, a);
    }
}

TEST(AlignTiles, KeepsALongestCommonSubsequenceOfRandomSides)
{
    std::mt19937 random(5);
    for (int round = 0; round < 1500; round++) {
        SCOPED_TRACE(round);
        const unsigned pictures = 1 + random() % 5, names = 1 + random() % 3;
        side before, after;
        before.named = after.named = round % 5 != 0;
        std::vector<int> old_pictures, new_pictures;
        for (std::size_t t = random() % 25; t > 0; t--)
            before.add('A' + static_cast<int>(random() % pictures), std::string(1, 'a' + random() % names));
        // After: before with edits, moves, renames.
        for (std::size_t t = 0; t < before.count(); t++) {
            if (random() % 6 == 0)
                continue;
            if (random() % 6 == 0)
                after.add('A' + static_cast<int>(random() % pictures), std::string(1, 'a' + random() % names));
            after.add(before.picture(t), random() % 5 == 0 ? "z" : before.names[t]);
        }
        if (after.count() > 1 && random() % 3 == 0)
            for (int k = 0; k < TILE_PIXELS; k++)
                std::swap(after.pixels[k], after.pixels[(after.count() - 1) * TILE_PIXELS + k]);
        for (std::size_t t = 0; t < before.count(); t++)
            old_pictures.push_back(before.picture(t));
        for (std::size_t t = 0; t < after.count(); t++)
            new_pictures.push_back(after.picture(t));
        const tile_alignment a = align_tiles(before.view(), after.view());
        expect_sound(before, after, a, static_cast<long>(lcs_length(old_pictures, new_pictures)));
    }
}

// `count` tiles of distinct pictures from `first`, or of `distinct`
// pictures repeated where that is given, named "t N" by position.
side numbered(int count, int first = 0, int distinct = 0)
{
    side s;
    for (int i = 0; i < count; i++)
        s.add(distinct ? first + i % distinct : first + i, "t " + std::to_string(i));
    return s;
}

// `s` with its tiles from `order` (picture numbers), named anew by position.
side renamed_by_position(const std::vector<int> &order)
{
    side s;
    for (std::size_t i = 0; i < order.size(); i++)
        s.add(order[i], "t " + std::to_string(i));
    return s;
}

std::vector<int> pictures_of(const side &s)
{
    std::vector<int> p;
    for (std::size_t t = 0; t < s.count(); t++)
        p.push_back(s.picture(t));
    return p;
}

struct tally {
    std::size_t kept = 0, moved = 0, changed = 0, added = 0, removed = 0;
};

tally tallied(const tile_alignment &a, std::size_t old_count)
{
    tally t;
    std::vector<bool> paired(old_count);
    for (std::size_t j = 0; j < a.partner.size(); j++) {
        if (a.partner[j] == tile_alignment::NONE) {
            t.added++;
            continue;
        }
        paired[a.partner[j]] = true;
        (a.link[j] == tile_link::kept ? t.kept : a.link[j] == tile_link::moved ? t.moved : t.changed)++;
    }
    t.removed = static_cast<std::size_t>(std::count(paired.begin(), paired.end(), false));
    return t;
}

TEST(AlignTiles, KeepsShiftedTilesOfLargeSidesPastTheCap)
{
    // 20,000 tiles; a block of 3,000 inserted and another of 2,500 removed,
    // or 1,500 single tiles inserted all over: each past the cap of
    // edits, with every name after the first edit slid along. Or 1,500
    // tiles redrawn in place among 8 pictures repeated all over, none
    // rare enough to anchor on.
    const side distinct = numbered(20000), repeated = numbered(20000, 0, 8);
    std::vector<int> blocks = pictures_of(distinct), spread = blocks, redrawn = pictures_of(repeated);
    blocks.erase(blocks.begin() + 12000, blocks.begin() + 14500);
    for (int k = 0; k < 3000; k++)
        blocks.insert(blocks.begin() + 5000 + k, 100000 + k);
    for (int k = 0; k < 1500; k++) {
        spread.insert(spread.begin() + 13 * k, 200000 + k);
        redrawn[13 * k + 5] = 300000 + k;
    }
    struct Case {
        const char *label;
        const side &before;
        std::vector<int> after;
        std::size_t kept, changed, added, removed;
    };
    const Case cases[] = {
        {"a block inserted, another removed", distinct, blocks, 17500, 0, 3000, 2500},
        {"single tiles inserted all over", distinct, spread, 20000, 0, 1500, 0},
        {"tiles redrawn all over among alike ones", repeated, redrawn, 18500, 1500, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const side after = renamed_by_position(c.after);
        const tile_alignment a = align_tiles(c.before.view(), after.view());
        const tally t = tallied(a, c.before.count());
        EXPECT_EQ(t.kept, c.kept);
        EXPECT_EQ(t.moved, 0u);
        EXPECT_EQ(t.changed, c.changed);
        EXPECT_EQ(t.added, c.added);
        EXPECT_EQ(t.removed, c.removed);
        expect_sound(c.before, after, a);
    }
}

TEST(AlignTiles, PairsEveryTileByPixelsWhenTooMuchMovedToAlign)
{
    // 3,000 tiles, every other one removed and the rest reversed: past the
    // cap, and no order to keep, yet every tile left is found by its
    // pixels, kept or moved, and none is taken for a change.
    const side before = numbered(3000);
    std::vector<int> order;
    for (int i = 2999; i >= 0; i -= 2)
        order.push_back(i);
    const side after = renamed_by_position(order);
    const tile_alignment a = align_tiles(before.view(), after.view());
    const tally t = tallied(a, before.count());
    EXPECT_EQ(t.kept + t.moved, 1500u);
    EXPECT_EQ(t.changed + t.added, 0u);
    EXPECT_EQ(t.removed, 1500u);
    for (std::size_t j = 0; j < order.size(); j++)
        ASSERT_EQ(a.partner[j], static_cast<std::uint32_t>(order[j]));
    expect_sound(before, after, a);
}

// The changes as tilediff's kinds and positions, "c3>4:1" for tile 3
// changed at 4 in 1 pixel, "n3>4" renamed, "m3>4" moved, "a5", "r7":
// short enough to compare whole.
std::string summary(const std::vector<tile_change> &changes)
{
    std::string s;
    for (const tile_change &c : changes) {
        if (!s.empty())
            s += ' ';
        const std::string pair = std::to_string(c.old_pos) + ">" + std::to_string(c.new_pos);
        switch (c.kind) {
        case change_kind::changed:
            s += "c" + pair + ":" + std::to_string(c.pixels);
            break;
        case change_kind::renamed:
            s += "n" + pair;
            break;
        case change_kind::moved:
            s += "m" + pair;
            break;
        case change_kind::added:
            s += "a" + std::to_string(c.new_pos);
            break;
        case change_kind::removed:
            s += "r" + std::to_string(c.old_pos);
            break;
        }
    }
    return s;
}

tile_file file_of(const side &s)
{
    tile_file f;
    f.names = s.names;
    hold_pixels(f, s.pixels.data(), s.count());
    return f;
}

TEST(CompareTiles, ListsEachDifferenceInFileOrder)
{
    const side base = numbered(10);
    auto with = [&](auto edit) {
        std::vector<int> order = pictures_of(base);
        std::vector<std::string> names = base.names;
        edit(order, names);
        side s;
        for (std::size_t i = 0; i < order.size(); i++)
            s.add(order[i], names[i]);
        return s;
    };
    using pictures = std::vector<int>;
    using names = std::vector<std::string>;
    const side unknown = [] {
        side s = numbered(10);
        std::fill(s.names.begin(), s.names.end(), "unknown");
        return s;
    }();
    struct Case {
        const char *label;
        side before, after;
        std::string expected;
    };
    const Case cases[] = {
        {"the same", base, base, ""},
        {"both empty", {}, {}, ""},
        {"one tile inserted in the middle", base, with([](pictures &p, names &n) {
             p.insert(p.begin() + 4, 500);
             n.insert(n.begin() + 4, "new");
         }),
         "a4"},
        {"one tile removed in the middle", base, with([](pictures &p, names &n) {
             p.erase(p.begin() + 6);
             n.erase(n.begin() + 6);
         }),
         "r6"},
        {"one inserted, a later one removed", base, with([](pictures &p, names &n) {
             p.insert(p.begin() + 2, 500);
             n.insert(n.begin() + 2, "new");
             p.erase(p.begin() + 8);
             n.erase(n.begin() + 8);
         }),
         "a2 r7"},
        {"one redrawn", base, with([](pictures &p, names &) { p[5] = 900; }), "c5>5:256"},
        {"one renamed only", base, with([](pictures &, names &n) { n[5] = "other"; }), "n5>5"},
        {"one replaced by another of another name", base, with([](pictures &p, names &n) {
             p[5] = 900;
             n[5] = "other";
         }),
         "c5>5:256"},
        {"inserted before one redrawn", base, with([](pictures &p, names &n) {
             p[6] = 900;
             p.insert(p.begin() + 3, 500);
             n.insert(n.begin() + 3, "new");
         }),
         "a3 c6>7:256"},
        // A tile inserted, then names given again by position: one added,
        // every later tile renamed, none changed.
        {"names slid along after an insertion", base, [&] {
             pictures p = pictures_of(base);
             p.insert(p.begin() + 7, 500);
             return renamed_by_position(p);
         }(),
         "a7 n7>8 n8>9 n9>10"},
        {"a tile moved forward, a later one removed", base, with([](pictures &p, names &n) {
             p.erase(p.begin() + 7);
             n.erase(n.begin() + 7);
             p.insert(p.begin() + 1, 7);
             n.insert(n.begin() + 1, "t 7");
             p.erase(p.begin() + 7);
             n.erase(n.begin() + 7);
         }),
         "m7>1 r6"},
        // Removed where it stood, before what came in at its place.
        {"a tile removed, the last one moved to its place", base, with([](pictures &p, names &n) {
             p[3] = p[9];
             n[3] = n[9];
             p.pop_back();
             n.pop_back();
         }),
         "r3 m9>3"},
        {"a tile moved back and renamed", base, with([](pictures &p, names &n) {
             p.push_back(p[2]);
             n.push_back("moved");
             p.erase(p.begin() + 2);
             n.erase(n.begin() + 2);
         }),
         "m2>9"},
        {"names all alike, one inserted", unknown, [&] {
             side s;
             for (int i = 0; i < 10; i++) {
                 if (i == 5)
                     s.add(500, "unknown");
                 s.add(i, "unknown");
             }
             return s;
         }(),
         "a5"},
        {"every tile redrawn, one inserted first", base, [&] {
             side s;
             s.add(500, "new");
             for (int i = 0; i < 10; i++)
                 s.add(1000 + i, "t " + std::to_string(i));
             return s;
         }(),
         "a0 c0>1:256 c1>2:256 c2>3:256 c3>4:256 c4>5:256 c5>6:256 c6>7:256 c7>8:256 c8>9:256 "
         "c9>10:256"},
        {"all added", {}, base, "a0 a1 a2 a3 a4 a5 a6 a7 a8 a9"},
        {"all removed", base, {}, "r0 r1 r2 r3 r4 r5 r6 r7 r8 r9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(summary(compare_tiles(file_of(c.before), file_of(c.after))), c.expected);
    }
}

TEST(CompareTiles, SummaryCountsRenamesAndMovesOnlyWhereThereAreSome)
{
    const tile_file f = file_of(numbered(3));
    using k = change_kind;
    struct Case {
        std::vector<tile_change> changes;
        std::string expected;
    };
    const Case cases[] = {
        {{}, "0 changed, 0 added, 0 removed: 3 tiles before, 3 after"},
        {{{k::changed, 0, 0, 1}, {k::added, 0, 1, 0}, {k::removed, 2, 0, 0}},
         "1 changed, 1 added, 1 removed: 3 tiles before, 3 after"},
        {{{k::renamed, 0, 0, 0}, {k::renamed, 1, 1, 0}},
         "0 changed, 0 added, 0 removed, 2 renamed: 3 tiles before, 3 after"},
        {{{k::moved, 0, 2, 0}}, "0 changed, 0 added, 0 removed, 1 moved: 3 tiles before, 3 after"},
        {{{k::moved, 0, 2, 0}, {k::renamed, 1, 1, 0}, {k::removed, 2, 0, 0}},
         "0 changed, 0 added, 1 removed, 1 renamed, 1 moved: 3 tiles before, 3 after"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(change_summary(c.changes, f, f), c.expected);
}

TEST(CompareTiles, CountsPixelsOfADifferentColourWhateverChannelDiffers)
{
    side one;
    one.add(1, "t");
    tile_file a = file_of(one), b = a;
    b.tiles[0] ^= 1;            // pixel 0's red
    b.tiles[17 * 3 + 1] ^= 1;   // pixel 17's green
    b.tiles[255 * 3 + 2] ^= 1;  // pixel 255's blue
    EXPECT_EQ(summary(compare_tiles(a, b)), "c0>0:3");
}

TEST(HeldTiles, PackKeepsEveryLineNumberAtEveryWidth)
{
    std::mt19937 random(7);
    for (int bits = 1; bits <= 8; bits++) {
        SCOPED_TRACE(bits);
        unsigned char lines[TILE_PIXELS], back[TILE_PIXELS], packed[TILE_PIXELS];
        for (unsigned char &l : lines)
            l = static_cast<unsigned char>(random() % (1u << bits));
        // The widest number at either end, where a pixel crosses no byte.
        lines[0] = lines[TILE_PIXELS - 1] = static_cast<unsigned char>((1u << bits) - 1);
        pack_lines(lines, bits, packed);
        unpack_lines(packed, bits, back);
        EXPECT_TRUE(std::equal(lines, lines + TILE_PIXELS, back));
    }
}

// Tiles of pictures under colour lines: pixel k of picture p is colour
// (p >> 2 (k % 4)) & 3 of `colours`, on the line `line_of` gives it (of
// the pixel's position too, so that two lines of one colour both serve).
struct lined {
    std::vector<pixel> lines;
    int (*line_of)(int colour, int k);
};

tile_file held(const std::vector<int> &pictures, const lined &l)
{
    static const pixel colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    tile_file f;
    f.colours = l.lines;
    f.line_keys.assign(l.lines.size(), 'A');
    f.bits = l.lines.size() <= 4 ? 2 : 3;
    for (std::size_t a = 0; a < l.lines.size(); a++)
        for (std::size_t b = 0; b < a; b++)
            f.distinct = f.distinct && !same(l.lines[a], l.lines[b]);
    std::vector<pixel> rgb;
    for (int p : pictures) {
        unsigned char lines[TILE_PIXELS];
        for (int k = 0; k < TILE_PIXELS; k++) {
            const int colour = (p >> (2 * (k % 4))) & 3;
            lines[k] = static_cast<unsigned char>(l.line_of ? l.line_of(colour, k) : 0);
            rgb.push_back(colours[colour]);
        }
        f.tiles.resize(f.tiles.size() + static_cast<std::size_t>(32 * f.bits));
        pack_lines(lines, f.bits, f.tiles.data() + f.tiles.size() - static_cast<std::size_t>(32 * f.bits));
        f.names.push_back("t" + std::to_string(p));
    }
    if (l.lines.empty())
        hold_pixels(f, rgb.data(), pictures.size());
    return f;
}

// Whatever lines hold them, and held as RGB, tiles pair as their colours
// do: by their bytes where both files' lines agree, else by colour, in the
// search of a few edits and in the numbered one past it.
TEST(HeldTiles, PairByTheirColoursWhateverLinesHoldThem)
{
    const lined in_order = {{{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, [](int c, int) { return c; }};
    const lined as_rgb = {{}, nullptr};
    // As many lines, so packed as wide, in another order.
    const lined reordered = {{{0, 0, 255}, {0, 255, 0}, {0, 0, 0}, {255, 0, 0}},
                             [](int c, int) { return c == 0 ? 2 : c == 1 ? 3 : c == 2 ? 1 : 0; }};
    const lined with_unused = {{{0, 0, 255}, {7, 7, 7}, {0, 255, 0}, {0, 0, 0}, {255, 0, 0}},
                               [](int c, int) { return c == 0 ? 3 : c == 1 ? 4 : c == 2 ? 2 : 0; }};
    // Red on two lines, each taking every other pixel of it: as many lines
    // as with_unused, so packed as wide.
    const lined twice = {{{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 0, 0}},
                         [](int c, int k) { return c == 1 && k % 2 ? 4 : c; }};

    std::vector<int> old;
    for (int p = 0; p < 120; p++)
        old.push_back(p);
    std::vector<int> few = old;
    few[5] = 200;                              // changed
    std::swap(few[40], few[90]);               // moved
    few.insert(few.begin() + 60, 201);         // added
    std::vector<int> many = few;
    for (int k = 0; k < 30; k++)               // past the few edits
        many.insert(many.begin() + 4 * k, 210 + k);

    struct Case {
        const char *label;
        const std::vector<int> &after;
        std::string expected;
    };
    const Case cases[] = {
        {"a few edits", few, "c5>5:192 m90>40 a60 m40>91"},
        {"past the few edits", many, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string plain = summary(compare_tiles(held(old, in_order), held(c.after, in_order)));
        if (!c.expected.empty()) {
            EXPECT_EQ(plain, c.expected);
        }
        for (const lined *before : {&in_order, &as_rgb, &reordered, &with_unused, &twice})
            for (const lined *after : {&in_order, &as_rgb, &reordered, &with_unused, &twice})
                EXPECT_EQ(summary(compare_tiles(held(old, *before), held(c.after, *after))), plain);
    }
}

}  // namespace
