// The whole of sheetcut, from the bytes of a GIF to the tile text file
// (the PNG path has a target of its own: fuzz_sheetcut_png.cpp).
#include <cstdint>
#include <cstdlib>

#include "fuzz_common.h"
#include "sheetread.h"

int sheetcut_run(sheet_cutter &cutter, int argc, char **argv);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::cut_sheet(sheetcut_run, data, size, "in.gif", fuzz::cut_limits());
    return 0;
}
