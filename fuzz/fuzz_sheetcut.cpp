// The whole of sheetcut, from the bytes of a GIF to the tile text file
// (the PNG path has a target of its own: fuzz_sheetcut_png.cpp).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_common.h"
#include "sheetread.h"
#include "tiletext.h"

int sheetcut_run(sheet_cutter &cutter, int argc, char **argv);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string gif = fuzz::scratch() + "in.gif";
    // A file of no tile set: the catalogue is the text target's to fuzz,
    // and naming every tile would take most of each run.
    const std::string text = fuzz::scratch() + "tiles.txt";
    fuzz::write_input(gif, data, size);
    const char *argv[] = {"sheetcut", gif.c_str(), text.c_str(), nullptr};
    // The cutter outlives the run: a fatal end leaves its sheet open, as
    // the real tool leaves it to the end of the program.
    dropped_diagnostics warnings;
    sheet_cutter cutter(warnings);
    cutter.set_limits(fuzz::cut_limits());
    const int status = fuzz::run([&cutter](int n, char **args) { return sheetcut_run(cutter, n, args); }, 3, argv);
    if (status != 0 && status != 1)
        std::abort();
    cutter.close();
    fclose_text_file();
    colorsinmap = colorsinmainmap = 0;
    return 0;
}
