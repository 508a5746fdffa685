#include "align.h"

#include <algorithm>

namespace {

// Myers' greedy search over the region between the common prefix and
// suffix. x counts keys of a taken, y keys of b; diagonal k = x - y. After
// step d, trace[d * d + (k + d)] is the largest x reached on diagonal k
// with d edits (k from -d to d, every other one), so the path can be
// traced back without storing it.
bool myers(const std::uint64_t *a, long n, const std::uint64_t *b, long m, long max_edits,
           std::vector<long> &trace, long &edits)
{
    const long limit = std::min(n + m, max_edits);
    // Step d reads step d - 1 at diagonals k - 1 and k + 1.
    auto at = [&](long d, long k) -> long & { return trace[static_cast<std::size_t>(d * d + k + d)]; };
    trace.clear();
    for (long d = 0; d <= limit; d++) {
        trace.resize(static_cast<std::size_t>((d + 1) * (d + 1)));
        for (long k = -d; k <= d; k += 2) {
            long x;
            if (d == 0)
                x = 0;
            else if (k == -d || (k != d && at(d - 1, k - 1) < at(d - 1, k + 1)))
                x = at(d - 1, k + 1);  // a key of b inserted
            else
                x = at(d - 1, k - 1) + 1;  // a key of a removed
            long y = x - k;
            while (x < n && y < m && a[x] == b[y]) {
                x++;
                y++;
            }
            at(d, k) = x;
            if (x >= n && y >= m) {
                edits = d;
                return true;
            }
        }
    }
    return false;
}

}  // namespace

bool align(const std::uint64_t *a, std::size_t n, const std::uint64_t *b, std::size_t m,
           std::size_t a_first, std::size_t b_first, int max_edits, std::vector<match> &matches)
{
    std::size_t prefix = 0;
    while (prefix < n && prefix < m && a[prefix] == b[prefix])
        prefix++;
    std::size_t suffix = 0;
    while (suffix < n - prefix && suffix < m - prefix && a[n - 1 - suffix] == b[m - 1 - suffix])
        suffix++;

    const long inner_n = static_cast<long>(n - prefix - suffix);
    const long inner_m = static_cast<long>(m - prefix - suffix);
    std::vector<long> trace;
    long edits = 0;
    // A run only inserted or only removed needs no search, however long:
    // a new block of tiles in the middle of a file.
    const bool searched = inner_n > 0 && inner_m > 0;
    if (searched && !myers(a + prefix, inner_n, b + prefix, inner_m, max_edits, trace, edits))
        return false;

    for (std::size_t i = 0; i < prefix; i++)
        matches.push_back({a_first + i, b_first + i});

    // Back from the end of the region, one edit at a time; the snake that
    // followed each edit is a run of matches, collected in reverse.
    std::vector<match> inner;
    auto at = [&](long d, long k) { return trace[static_cast<std::size_t>(d * d + k + d)]; };
    long x = inner_n, y = inner_m;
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
            inner.push_back({a_first + prefix + static_cast<std::size_t>(sx - 1),
                             b_first + prefix + static_cast<std::size_t>(sy - 1)});
    }
    matches.insert(matches.end(), inner.rbegin(), inner.rend());

    for (std::size_t i = 0; i < suffix; i++)
        matches.push_back({a_first + n - suffix + i, b_first + m - suffix + i});
    return true;
}
