// Alignment of two sequences of keys: the longest common subsequence, as
// pairs of matched positions, found by Myers' O((N+M)D) method after the
// common prefix and suffix are taken off. The work is bounded by a cap on
// D, the number of keys inserted or removed: past it no alignment is made
// and the caller matches by position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Large enough for any hand edit or script run on a tile set; the trace
// of Myers' search then holds at most MAX_EDITS^2 (a million) positions
// and the search takes at most (N + M) * MAX_EDITS steps.
constexpr int MAX_EDITS = 1024;

struct match {
    std::size_t old_pos, new_pos;
};

// Appends to `matches`, in increasing order of both positions, the matched
// pairs of a[0..n) and b[0..m) (positions offset by a_first and b_first),
// and returns true; or returns false, appending nothing, when more than
// `max_edits` insertions and removals would be needed.
bool align(const std::uint64_t *a, std::size_t n, const std::uint64_t *b, std::size_t m,
           std::size_t a_first, std::size_t b_first, int max_edits, std::vector<match> &matches);
