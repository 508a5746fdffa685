// The longest common subsequence of two sequences, as pairs of matched
// positions, found by Myers' O((N+M)D) method after the common prefix and
// suffix are taken off. The sequences are never seen: `equal(i, j)` tells
// whether a[i] and b[j] match, so a caller matches tiles by their pictures,
// their names or both without building keys for them. The work is bounded
// by a cap on D, the number of elements inserted or removed: past it no
// alignment is made and the caller finds another way.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Large enough for any hand edit or script run on a tile set; the trace
// of Myers' search then holds at most half a million positions (2 MiB)
// and the search takes at most (N + M) * MAX_EDITS steps.
constexpr int MAX_EDITS = 1024;

// Positions fit 32 bits: longer sequences are not searched (below).
struct lcs_match {
    std::uint32_t old_pos, new_pos;
};

namespace lcs_detail {

// Step d of the trace holds the largest x reached on each diagonal k from
// -d to d, every other one: d + 1 entries after the d * (d + 1) / 2 of the
// steps before.
inline std::size_t trace_at(long d, long k) { return static_cast<std::size_t>(d * (d + 1) / 2 + (k + d) / 2); }

// Myers' greedy search over a[0..n) and b[0..m). x counts elements of a
// taken, y of b; diagonal k = x - y. Keeps the whole trace so that the
// path can be traced back without storing it.
template <typename Equal>
bool search(long n, long m, long max_edits, Equal &equal, std::vector<std::int32_t> &trace, long &edits)
{
    const long limit = std::min(n + m, max_edits);
    auto at = [&](long d, long k) -> std::int32_t & { return trace[trace_at(d, k)]; };
    trace.clear();
    for (long d = 0; d <= limit; d++) {
        trace.resize(trace_at(d, d) + 1);
        for (long k = -d; k <= d; k += 2) {
            long x;
            if (d == 0)
                x = 0;
            else if (k == -d || (k != d && at(d - 1, k - 1) < at(d - 1, k + 1)))
                x = at(d - 1, k + 1);  // an element of b inserted
            else
                x = at(d - 1, k - 1) + 1;  // an element of a removed
            long y = x - k;
            while (x < n && y < m && equal(static_cast<std::size_t>(x), static_cast<std::size_t>(y))) {
                x++;
                y++;
            }
            at(d, k) = static_cast<std::int32_t>(x);
            if (x >= n && y >= m) {
                edits = d;
                return true;
            }
        }
    }
    return false;
}

}  // namespace lcs_detail

// How many items a[0..n) and b[0..m) share at their start, and how many of
// the rest at their end: what needs no search.
struct lcs_ends {
    std::size_t prefix, suffix;
};

template <typename Equal> lcs_ends shared_ends(std::size_t n, std::size_t m, Equal equal)
{
    std::size_t prefix = 0;
    while (prefix < n && prefix < m && equal(prefix, prefix))
        prefix++;
    std::size_t suffix = 0;
    while (suffix < n - prefix && suffix < m - prefix && equal(n - 1 - suffix, m - 1 - suffix))
        suffix++;
    return {prefix, suffix};
}

// Appends to `matches`, in increasing order of both positions, the matched
// pairs of a longest common subsequence of a[0..n) and b[0..m), and returns
// true; or returns false, appending nothing, when more than `max_edits`
// insertions and removals would be needed or a sequence is longer than
// 2^31 - 1 (the trace's positions are 32 bits).
template <typename Equal>
bool longest_common_subsequence(std::size_t n, std::size_t m, Equal equal, int max_edits,
                                std::vector<lcs_match> &matches)
{
    constexpr auto most = static_cast<std::size_t>(INT32_MAX);
    if (n > most || m > most)
        return false;
    const lcs_ends ends = shared_ends(n, m, equal);
    const std::size_t prefix = ends.prefix, suffix = ends.suffix;

    const std::size_t inner_n = n - prefix - suffix, inner_m = m - prefix - suffix;
    auto inner_equal = [&](std::size_t i, std::size_t j) { return equal(prefix + i, prefix + j); };
    std::vector<std::int32_t> trace;
    long edits = 0;
    // A run only inserted or only removed needs no search, however long:
    // a new block of tiles in the middle of a file.
    const bool searched = inner_n > 0 && inner_m > 0;
    if (searched && !lcs_detail::search(static_cast<long>(inner_n), static_cast<long>(inner_m), max_edits,
                                        inner_equal, trace, edits))
        return false;

    for (std::size_t i = 0; i < prefix; i++)
        matches.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i)});

    // Back from the end of the region, one edit at a time; the snake that
    // followed each edit is a run of matches, collected in reverse.
    const std::size_t first_inner = matches.size();
    auto at = [&](long d, long k) { return static_cast<long>(trace[lcs_detail::trace_at(d, k)]); };
    long x = static_cast<long>(inner_n), y = static_cast<long>(inner_m);
    for (long d = searched ? edits : -1; d >= 0; d--) {
        const long k = x - y;
        long start_x = 0, start_y = 0;
        if (d > 0) {
            const bool inserted = k == -d || (k != d && at(d - 1, k - 1) < at(d - 1, k + 1));
            const long prev_k = inserted ? k + 1 : k - 1;
            const long prev_x = at(d - 1, prev_k);
            start_x = inserted ? prev_x : prev_x + 1;
            start_y = start_x - k;
            x = prev_x;
            y = prev_x - prev_k;
        }
        for (long sx = at(d, k), sy = sx - k; sx > start_x && sy > start_y; sx--, sy--)
            matches.push_back({static_cast<std::uint32_t>(prefix + static_cast<std::size_t>(sx - 1)),
                               static_cast<std::uint32_t>(prefix + static_cast<std::size_t>(sy - 1))});
    }
    std::reverse(matches.begin() + static_cast<std::ptrdiff_t>(first_inner), matches.end());

    for (std::size_t i = 0; i < suffix; i++)
        matches.push_back({static_cast<std::uint32_t>(n - suffix + i), static_cast<std::uint32_t>(m - suffix + i)});
    return true;
}
