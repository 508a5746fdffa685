// The whole of sheetcut, from the bytes of a PNG to the tile text file.
// The sheet reader goes by content, not by name; this target differs from
// the GIF one in its seeds and in leaving PNG checksums unchecked, since a
// mutated chunk would otherwise end at its CRC and never reach the
// decoder. The tests check the checksums.
#include <cstdint>
#include <cstdlib>

#include "fuzz_common.h"
#include "sheetlimits.h"
#include "sheetread.h"

int sheetcut_run(sheet_cutter &cutter, int argc, char **argv);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    sheet_limits limits = fuzz::cut_limits();
    limits.png_checksums_unchecked = true;
    fuzz::cut_sheet(sheetcut_run, data, size, "in.png", limits);
    return 0;
}
