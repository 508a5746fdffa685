// The whole of sheetcut, from the bytes of a PNG to the tile text file.
// The sheet reader goes by content, not by name; this target differs from
// the GIF one in its seeds and in leaving PNG checksums unchecked, since a
// mutated chunk would otherwise end at its CRC and never reach the
// decoder. The tests check the checksums.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_common.h"
#include "sheetlimits.h"
#include "sheetread.h"
#include "tiletext.h"

int sheetcut_run(sheet_cutter &cutter, int argc, char **argv);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string png = fuzz::scratch() + "in.png";
    // A file of no tile set, as in the GIF target.
    const std::string text = fuzz::scratch() + "tiles.txt";
    fuzz::write_input(png, data, size);
    const char *argv[] = {"sheetcut", png.c_str(), text.c_str(), nullptr};
    // The cutter outlives the run: a fatal end leaves its sheet open.
    dropped_diagnostics warnings;
    sheet_cutter cutter(warnings);
    sheet_limits limits = fuzz::cut_limits();
    limits.png_checksums_unchecked = true;
    cutter.set_limits(limits);
    const int status = fuzz::run([&cutter](int n, char **args) { return sheetcut_run(cutter, n, args); }, 3, argv);
    if (status != 0 && status != 1)
        std::abort();
    cutter.close();
    fclose_text_file();
    colorsinmap = colorsinmainmap = 0;
    return 0;
}
