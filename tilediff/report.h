// The lines tilediff prints on standard output, one per changed, added,
// removed, renamed or moved tile and then a summary:
//
//   changed 12 (killer bee): 5 pixels
//   changed 12 -> 13 (killer bee): 1 pixel     at 12 before, 13 after
//   changed 7 (soldier ant -> fire ant): 3 pixels
//   added 13 (giant beetle)                    position in the new file
//   removed 40 (queen bee)                     position in the old file
//   renamed 7 (soldier ant -> fire ant)        the same pixels
//   renamed 7 -> 8 (soldier ant -> fire ant)
//   moved 3 -> 9 (fire ant)                    the same pixels, out of order
//   moved 9 -> 3 (fire ant -> snow ant)
//   3 changed, 1 added, 1 removed, 2 renamed, 2 moved: 412 tiles before, 412 after
//
// The summary has ", N renamed" and ", N moved" only where N is not 0.
//
// Names are the headers' own, control characters as \xNN; a header without
// a name shows as "()". These formats are an interface: scripts read them.
#pragma once

#include <cstdio>
#include <vector>

#include "compare.h"
#include "tilefile.h"

// Prints the lines; false when writing to `out` failed.
bool print_changes(std::FILE *out, const tile_file &old_file, const tile_file &new_file,
                   const std::vector<tile_change> &changes);
