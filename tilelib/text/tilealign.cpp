#include "tilealign.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>

#include "lcs.h"

namespace {

// A picture's hash: the sum of products of its 32-bit words taken two at a
// time, each word offset by a key of its own (Black et al.'s NH): one
// multiplication for 8 bytes, none waiting for another. Then mixed, as the
// table takes its low bits. Equal hashes are told apart by the pixels.
// `length` is a multiple of 8: a tile's bytes are 32 a bit of a pixel, or
// its 768 of RGB.
std::uint64_t picture_hash(const unsigned char *bytes, std::size_t length)
{
    std::uint64_t sum = 0;
    for (std::uint32_t at = 0; at < length; at += 8) {
        std::uint32_t word[2];
        std::memcpy(word, bytes + at, sizeof word);
        const std::uint32_t key = (at + 1) * 0x9e3779b9u;
        sum += std::uint64_t{word[0] + key} * std::uint64_t{word[1] + (key ^ 0x7f4a7c15u)};
    }
    sum ^= sum >> 31;
    sum *= 0xbf58476d1ce4e5b9u;
    return sum ^ sum >> 29;
}

// The pixels of two sides as bytes that are equal exactly where the
// colours are: the bytes as held where both sides are held alike; else,
// where both are held as lines, each pixel as a number of the colours of
// both sides' lines (a byte, as long as they are 256 at the most); else
// each tile's colours. What is not held as it is compared is given into a
// buffer.
struct picture_bytes {
    enum class form { held, joint, rgb };
    tile_view old_tiles, new_tiles;
    form how;
    std::size_t length;
    // For the joint form: each side's line's colour number, and where the
    // bits of a pixel divide 8, each byte's pixels' numbers, a byte each.
    struct side_numbers {
        unsigned char of_line[256];
        std::uint64_t of_byte[256];
    } old_numbers{}, new_numbers{};

    picture_bytes(const tile_view &old_side, const tile_view &new_side)
        : old_tiles(old_side), new_tiles(new_side), how(form::rgb), length(sizeof(tile_pixels))
    {
        if (same_coding(old_side, new_side)) {
            how = form::held;
            length = old_side.tile_bytes();
        } else if (old_side.bits > 0 && new_side.bits > 0 && number_colours()) {
            how = form::joint;
            length = TILE_PIXELS;
        }
    }

    // The joint numbers of both sides' lines: false past 256 colours.
    bool number_colours()
    {
        std::vector<pixel> colours;
        for (auto side : {std::make_pair(&old_tiles, &old_numbers), std::make_pair(&new_tiles, &new_numbers)}) {
            const tile_view &tiles = *side.first;
            side_numbers &numbers = *side.second;
            for (std::size_t line = 0; line < tiles.colour_count; line++) {
                std::size_t n = 0;
                while (n < colours.size() && !same(colours[n], tiles.colours[line]))
                    n++;
                if (n == colours.size()) {
                    if (n == 256)
                        return false;
                    colours.push_back(tiles.colours[line]);
                }
                numbers.of_line[line] = static_cast<unsigned char>(n);
            }
            if (8 % tiles.bits == 0) {
                const int per_byte = 8 / tiles.bits;
                const unsigned mask = (1u << tiles.bits) - 1;
                for (unsigned byte = 0; byte < 256; byte++) {
                    std::uint64_t word = 0;
                    for (int i = 0; i < per_byte; i++)
                        word |= std::uint64_t{numbers.of_line[byte >> (i * tiles.bits) & mask]} << (8 * i);
                    numbers.of_byte[byte] = word;
                }
            }
        }
        return true;
    }

    template <int PER_BYTE>
    static void expand(const unsigned char *tile, const side_numbers &numbers, unsigned char *out)
    {
        for (int b = 0; b < TILE_PIXELS / PER_BYTE; b++) {
            const std::uint64_t word = numbers.of_byte[tile[b]];
            for (int i = 0; i < PER_BYTE; i++)
                out[b * PER_BYTE + i] = static_cast<unsigned char>(word >> (8 * i));
        }
    }

    const unsigned char *of(const tile_view &side, const side_numbers &numbers, std::size_t t,
                            tile_pixels &buffer) const
    {
        if (how == form::held || side.bits == 0)
            return side.tile(t);
        unsigned char *out = &buffer[0][0].r;
        if (how == form::rgb) {
            side.colours_of(t, &buffer[0][0]);
            return out;
        }
        switch (side.bits) {
        case 1: expand<8>(side.tile(t), numbers, out); break;
        case 2: expand<4>(side.tile(t), numbers, out); break;
        case 4: expand<2>(side.tile(t), numbers, out); break;
        case 8: expand<1>(side.tile(t), numbers, out); break;
        default:
            unpack_lines(side.tile(t), side.bits, out);
            for (int k = 0; k < TILE_PIXELS; k++)
                out[k] = numbers.of_line[out[k]];
        }
        return out;
    }
    const unsigned char *of_old(std::size_t i, tile_pixels &buffer) const
    {
        return of(old_tiles, old_numbers, i, buffer);
    }
    const unsigned char *of_new(std::size_t j, tile_pixels &buffer) const
    {
        return of(new_tiles, new_numbers, j, buffer);
    }
    bool equal(const unsigned char *a, const unsigned char *b) const { return std::memcmp(a, b, length) == 0; }
    bool same_pixels(std::size_t i, std::size_t j) const
    {
        tile_pixels a, b;
        return equal(of_old(i, a), of_new(j, b));
    }
};

// Edits that the search by bytes takes before the tiles are numbered: a
// failed search costs at most this many compares a tile.
constexpr int FEW_EDITS = 16;

using positions = std::vector<std::uint32_t>;
using matches = std::vector<lcs_match>;

// The alignment of the middle of the two sides: old tiles [first, first +
// old_n) and new tiles [first, first + new_n), what is left once their
// common prefix and suffix are paired. Positions here are counted from
// `first`.
struct aligner {
    const align_side &old_side, &new_side;
    const picture_bytes &bytes;
    const bool named;
    const std::size_t first, old_n, new_n;
    // Each tile's picture as a number, equal exactly where the pixels are.
    positions old_picture, new_picture;
    std::uint32_t pictures = 0;
    std::vector<bool> old_taken;
    tile_alignment &result;

    const std::string &old_name(std::size_t i) const { return old_side.names[first + i]; }
    const std::string &new_name(std::size_t j) const { return new_side.names[first + j]; }
    bool taken_new(std::size_t j) const { return result.partner[first + j] != tile_alignment::NONE; }

    void pair(std::size_t i, std::size_t j, tile_link link)
    {
        result.partner[first + j] = static_cast<std::uint32_t>(first + i);
        result.link[first + j] = link;
        old_taken[i] = true;
    }

    // Numbers the pictures through an open-addressed table of tiles (old
    // ones as 0 .. old_n - 1, new ones after them), twice as many slots
    // as tiles or more, so that probes stay short.
    // `all` false: only the tiles that no pair has taken, those that step 2
    // groups by picture.
    void number_pictures(bool all)
    {
        const std::size_t tiles = old_n + new_n;
        std::size_t size = 1;
        while (size < 2 * tiles)
            size *= 2;
        constexpr std::uint32_t EMPTY = UINT32_MAX;
        positions table(size, EMPTY);
        old_picture.resize(old_n);
        new_picture.resize(new_n);
        // The tile of number t, in `buffer` where it is given from lines.
        auto tile = [&](std::uint32_t t, tile_pixels &buffer) {
            return t < old_n ? bytes.of_old(first + t, buffer) : bytes.of_new(first + t - old_n, buffer);
        };
        auto number = [&](std::uint32_t t) -> std::uint32_t & {
            return t < old_n ? old_picture[t] : new_picture[t - old_n];
        };
        tile_pixels buffer, other;
        for (std::uint32_t t = 0; t < tiles; t++) {
            if (!all && (t < old_n ? bool(old_taken[t]) : taken_new(t - old_n)))
                continue;
            const unsigned char *p = tile(t, buffer);
            for (std::size_t slot = picture_hash(p, bytes.length) & (size - 1);; slot = (slot + 1) & (size - 1)) {
                if (table[slot] == EMPTY) {
                    table[slot] = t;
                    number(t) = pictures++;
                    break;
                }
                if (bytes.equal(tile(table[slot], other), p)) {
                    number(t) = number(table[slot]);
                    break;
                }
            }
        }
    }

    // Step 1 over old [i0, i1) and new [j0, j1): appends the kept pairs,
    // or returns false past the cap. A longest common subsequence by
    // pixels; then one anchored on tiles equal in pixels and name, its
    // gaps filled by pixels: as long, it pairs as many tiles and agrees in
    // as many names as any pairing can, so it is taken.
    bool by_pixels(std::size_t i0, std::size_t i1, std::size_t j0, std::size_t j1, matches &kept) const
    {
        auto by_number = [&](std::size_t i, std::size_t j) { return old_picture[i] == new_picture[j]; };
        return by_pixels_as(by_number, MAX_EDITS, i0, i1, j0, j1, kept);
    }

    // The same, tiles equal by `same_picture` (positions in the middle),
    // the first search given up past `max_edits`.
    template <typename Same>
    bool by_pixels_as(Same &same_picture, int max_edits, std::size_t i0, std::size_t i1, std::size_t j0,
                      std::size_t j1, matches &kept) const
    {
        auto pixels_equal = [&](std::size_t i, std::size_t j) { return same_picture(i0 + i, j0 + j); };
        const std::size_t start = kept.size();
        if (!longest_common_subsequence(i1 - i0, j1 - j0, pixels_equal, max_edits, kept))
            return false;
        const std::size_t longest = kept.size() - start;
        if (named && longest > 0) {
            auto whole_equal = [&](std::size_t i, std::size_t j) {
                return pixels_equal(i, j) && old_name(i0 + i) == new_name(j0 + j);
            };
            matches anchors, anchored;
            if (longest_common_subsequence(i1 - i0, j1 - j0, whole_equal, MAX_EDITS, anchors)) {
                // As many anchors as pairs leave nothing for the gaps.
                const bool whole = anchors.size() == longest;
                if (whole || (fill_gaps(anchors, i1 - i0, j1 - j0, pixels_equal, anchored) &&
                              anchored.size() == longest)) {
                    kept.resize(start);
                    const matches &better = whole ? anchors : anchored;
                    kept.insert(kept.end(), better.begin(), better.end());
                }
            }
        }
        for (std::size_t k = start; k < kept.size(); k++) {
            kept[k].old_pos += static_cast<std::uint32_t>(i0);
            kept[k].new_pos += static_cast<std::uint32_t>(j0);
        }
        return true;
    }

    // Walks the gaps that `anchors` leave in old [0, n) and new [0, m), in
    // order: `gap(i, i_end, j, j_end)` puts the pairs of old [i, i_end) and
    // new [j, j_end) into `out`, and each anchor follows its gap there.
    // False, at once, when a gap gives false.
    template <typename Gap>
    static bool between_anchors(const matches &anchors, std::size_t n, std::size_t m, matches &out, Gap gap)
    {
        std::size_t i = 0, j = 0;
        for (std::size_t a = 0; a <= anchors.size(); a++) {
            const std::size_t i_end = a < anchors.size() ? anchors[a].old_pos : n;
            const std::size_t j_end = a < anchors.size() ? anchors[a].new_pos : m;
            if (!gap(i, i_end, j, j_end))
                return false;
            if (a < anchors.size())
                out.push_back(anchors[a]);
            i = i_end + 1;
            j = j_end + 1;
        }
        return true;
    }

    // `anchors` with the pairs of a longest common subsequence by `equal`
    // in each gap between them, into `out`; false when a gap is past the cap.
    template <typename Equal>
    static bool fill_gaps(const matches &anchors, std::size_t n, std::size_t m, Equal &equal, matches &out)
    {
        return between_anchors(anchors, n, m, out, [&](std::size_t i, std::size_t i_end, std::size_t j, std::size_t j_end) {
            const std::size_t start = out.size();
            auto gap_equal = [&](std::size_t gi, std::size_t gj) { return equal(i + gi, j + gj); };
            if (!longest_common_subsequence(i_end - i, j_end - j, gap_equal, MAX_EDITS, out))
                return false;
            for (std::size_t k = start; k < out.size(); k++) {
                out[k].old_pos += static_cast<std::uint32_t>(i);
                out[k].new_pos += static_cast<std::uint32_t>(j);
            }
            return true;
        });
    }

    // Past the cap: a longest common subsequence of the rarest pictures
    // only (Hunt and Szymanski's, a longest increasing run of their
    // matches), with at most as many matches as the middle has tiles, so
    // that a picture repeated all over does not make it quadratic.
    matches rare_anchors() const
    {
        positions old_count(pictures, 0), new_count(pictures, 0);
        for (std::uint32_t p : old_picture)
            old_count[p]++;
        for (std::uint32_t p : new_picture)
            new_count[p]++;
        positions candidates;
        for (std::uint32_t p = 0; p < pictures; p++)
            if (old_count[p] > 0 && new_count[p] > 0)
                candidates.push_back(p);
        auto product = [&](std::uint32_t p) { return std::uint64_t{old_count[p]} * new_count[p]; };
        std::stable_sort(candidates.begin(), candidates.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return product(a) < product(b); });
        std::vector<bool> chosen(pictures, false);
        std::uint64_t budget = old_n + new_n;
        for (std::uint32_t p : candidates) {
            if (product(p) > budget)
                break;
            budget -= product(p);
            chosen[p] = true;
        }

        // The new positions of each chosen picture, highest first, so that
        // one old tile extends a run by one of them at most.
        positions start(pictures + 1, 0), at_new;
        for (std::size_t j = 0; j < new_n; j++)
            if (chosen[new_picture[j]])
                start[new_picture[j] + 1]++;
        std::partial_sum(start.begin(), start.end(), start.begin());
        at_new.resize(start[pictures]);
        positions fill(start.begin(), start.end() - 1);
        for (std::size_t j = new_n; j-- > 0;)
            if (chosen[new_picture[j]])
                at_new[fill[new_picture[j]]++] = static_cast<std::uint32_t>(j);

        // Patience: ends[r] is the match that ends the best run of r + 1
        // found so far, the one with the lowest new position.
        struct node {
            std::uint32_t old_pos, new_pos, before;
        };
        constexpr std::uint32_t NO_NODE = UINT32_MAX;
        std::vector<node> nodes;
        positions ends;
        for (std::size_t i = 0; i < old_n; i++) {
            const std::uint32_t p = old_picture[i];
            if (!chosen[p])
                continue;
            for (std::uint32_t k = start[p]; k < start[p + 1]; k++) {
                const std::uint32_t j = at_new[k];
                const auto run = std::lower_bound(ends.begin(), ends.end(), j, [&](std::uint32_t e, std::uint32_t v) {
                    return nodes[e].new_pos < v;
                });
                const std::uint32_t before = run == ends.begin() ? NO_NODE : *(run - 1);
                nodes.push_back({static_cast<std::uint32_t>(i), j, before});
                const auto id = static_cast<std::uint32_t>(nodes.size() - 1);
                if (run == ends.end())
                    ends.push_back(id);
                else
                    *run = id;
            }
        }
        matches anchors;
        for (std::uint32_t n = ends.empty() ? NO_NODE : ends.back(); n != NO_NODE; n = nodes[n].before)
            anchors.push_back({nodes[n].old_pos, nodes[n].new_pos});
        std::reverse(anchors.begin(), anchors.end());
        return anchors;
    }

    // Step 1, and the numbering the steps after it need. A middle of a few
    // edits (a tile redrawn, one inserted) is searched first by the tiles'
    // bytes: the same equality and the same search, so the same pairs, and
    // only the tiles left over are numbered. Past those few edits it is
    // given up, at the cost of a few memcmp a tile, for the numbered search.
    void keep()
    {
        matches kept;
        auto by_bytes = [&](std::size_t i, std::size_t j) { return bytes.same_pixels(first + i, first + j); };
        if (by_pixels_as(by_bytes, FEW_EDITS, 0, old_n, 0, new_n, kept)) {
            for (const lcs_match &k : kept)
                pair(k.old_pos, k.new_pos, tile_link::kept);
            number_pictures(false);
            return;
        }
        kept.clear();
        number_pictures(true);
        if (!by_pixels(0, old_n, 0, new_n, kept)) {
            between_anchors(rare_anchors(), old_n, new_n, kept,
                            [&](std::size_t i, std::size_t i_end, std::size_t j, std::size_t j_end) {
                                if (!by_pixels(i, i_end, j, j_end, kept)) {
                                    for (std::size_t k = 0; i + k < i_end && j + k < j_end; k++)
                                        if (old_picture[i + k] == new_picture[j + k])
                                            kept.push_back({static_cast<std::uint32_t>(i + k),
                                                            static_cast<std::uint32_t>(j + k)});
                                }
                                return true;
                            });
        }
        for (const lcs_match &k : kept)
            pair(k.old_pos, k.new_pos, tile_link::kept);
    }

    // Step 2: the leftovers of each picture, in order on both sides; those
    // of the same name pair first.
    void move()
    {
        positions old_start(pictures + 1, 0), new_start(pictures + 1, 0), old_left, new_left;
        auto group = [&](std::size_t count, const positions &picture, auto taken, positions &start,
                         positions &left) {
            for (std::size_t t = 0; t < count; t++)
                if (!taken(t))
                    start[picture[t] + 1]++;
            std::partial_sum(start.begin(), start.end(), start.begin());
            left.resize(start[pictures]);
            positions fill(start.begin(), start.end() - 1);
            for (std::size_t t = 0; t < count; t++)
                if (!taken(t))
                    left[fill[picture[t]]++] = static_cast<std::uint32_t>(t);
        };
        group(old_n, old_picture, [&](std::size_t i) { return bool(old_taken[i]); }, old_start, old_left);
        group(new_n, new_picture, [&](std::size_t j) { return taken_new(j); }, new_start, new_left);

        positions olds, news;
        for (std::uint32_t p = 0; p < pictures; p++) {
            olds.assign(old_left.begin() + old_start[p], old_left.begin() + old_start[p + 1]);
            news.assign(new_left.begin() + new_start[p], new_left.begin() + new_start[p + 1]);
            if (olds.empty() || news.empty())
                continue;
            if (named && !(olds.size() == 1 && news.size() == 1)) {
                // By name, each name's tiles still in order.
                positions by_old = olds, by_new = news;
                std::stable_sort(by_old.begin(), by_old.end(),
                                 [&](std::uint32_t a, std::uint32_t b) { return old_name(a) < old_name(b); });
                std::stable_sort(by_new.begin(), by_new.end(),
                                 [&](std::uint32_t a, std::uint32_t b) { return new_name(a) < new_name(b); });
                for (std::size_t a = 0, b = 0; a < by_old.size() && b < by_new.size();) {
                    const int order = old_name(by_old[a]).compare(new_name(by_new[b]));
                    if (order < 0) {
                        a++;
                    } else if (order > 0) {
                        b++;
                    } else {
                        pair(by_old[a++], by_new[b++], tile_link::moved);
                    }
                }
            }
            for (std::size_t a = 0, b = 0;; a++, b++) {
                while (a < olds.size() && old_taken[olds[a]])
                    a++;
                while (b < news.size() && taken_new(news[b]))
                    b++;
                if (a == olds.size() || b == news.size())
                    break;
                pair(olds[a], news[b], tile_link::moved);
            }
        }
    }

    // Step 3: in each gap between kept tiles, what is left pairs by name,
    // then by position between the pairs by name.
    void change()
    {
        positions olds, news;
        matches by_name;
        std::size_t i = 0, j = 0;
        for (std::size_t n = 0; n <= new_n; n++) {
            if (n < new_n && !(taken_new(n) && result.link[first + n] == tile_link::kept))
                continue;
            const std::size_t i_end = n < new_n ? result.partner[first + n] - first : old_n;
            olds.clear();
            news.clear();
            for (std::size_t k = i; k < i_end; k++)
                if (!old_taken[k])
                    olds.push_back(static_cast<std::uint32_t>(k));
            for (std::size_t k = j; k < n; k++)
                if (!taken_new(k))
                    news.push_back(static_cast<std::uint32_t>(k));
            if (!olds.empty() && !news.empty()) {
                by_name.clear();
                if (named)
                    longest_common_subsequence(
                        olds.size(), news.size(),
                        [&](std::size_t a, std::size_t b) { return old_name(olds[a]) == new_name(news[b]); },
                        MAX_EDITS, by_name);
                std::size_t a = 0, b = 0;
                for (std::size_t k = 0; k <= by_name.size(); k++) {
                    const std::size_t a_end = k < by_name.size() ? by_name[k].old_pos : olds.size();
                    const std::size_t b_end = k < by_name.size() ? by_name[k].new_pos : news.size();
                    for (; a < a_end && b < b_end; a++, b++)
                        pair(olds[a], news[b], tile_link::changed);
                    if (k < by_name.size())
                        pair(olds[a_end], news[b_end], tile_link::changed);
                    a = a_end + 1;
                    b = b_end + 1;
                }
            }
            i = i_end + 1;
            j = n + 1;
        }
    }
};

}  // namespace

tile_alignment align_tiles(const align_side &old_side, const align_side &new_side)
{
    const bool named = old_side.names && new_side.names;
    const picture_bytes bytes(old_side.tiles, new_side.tiles);
    auto whole_equal = [&](std::size_t i, std::size_t j) {
        return bytes.same_pixels(i, j) && (!named || old_side.names[i] == new_side.names[j]);
    };
    const std::size_t n = old_side.count, m = new_side.count;
    const lcs_ends ends = shared_ends(n, m, whole_equal);
    const std::size_t prefix = ends.prefix, suffix = ends.suffix;

    tile_alignment result;
    result.partner.assign(m, tile_alignment::NONE);
    result.link.assign(m, tile_link::kept);
    for (std::size_t k = 0; k < prefix; k++)
        result.partner[k] = static_cast<std::uint32_t>(k);
    for (std::size_t k = 0; k < suffix; k++)
        result.partner[m - suffix + k] = static_cast<std::uint32_t>(n - suffix + k);

    aligner middle{old_side, new_side, bytes, named, prefix, n - prefix - suffix, m - prefix - suffix, {}, {}, 0, {},
                   result};
    if (middle.old_n > 0 && middle.new_n > 0) {
        middle.old_taken.assign(middle.old_n, false);
        middle.keep();
        middle.move();
        middle.change();
    }
    return result;
}

std::string change_summary_line(const change_counts &counts)
{
    std::string line = std::to_string(counts.changed) + " changed, " + std::to_string(counts.added) +
                       " added, " + std::to_string(counts.removed) + " removed";
    if (counts.renamed > 0)
        line += ", " + std::to_string(counts.renamed) + " renamed";
    if (counts.moved > 0)
        line += ", " + std::to_string(counts.moved) + " moved";
    return line + ": " + std::to_string(counts.before) + " tiles before, " + std::to_string(counts.after) +
           " after";
}
