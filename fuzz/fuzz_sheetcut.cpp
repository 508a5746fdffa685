// The whole of sheetcut, from the bytes of a GIF to the tile text file
// (the PNG path has a target of its own: fuzz_sheetcut_png.cpp).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_common.h"
#include "sheetread.h"
#include "tiletext.h"

int sheetcut_main(int argc, char **argv);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string gif = fuzz::scratch() + "in.gif";
    // A file of no tile set: the catalogue is the text target's to fuzz,
    // and naming every tile would take most of each run.
    const std::string text = fuzz::scratch() + "tiles.txt";
    fuzz::write_input(gif, data, size);
    const char *argv[] = {"sheetcut", gif.c_str(), text.c_str(), nullptr};
    const int status = fuzz::run(sheetcut_main, 3, argv);
    if (status != 0 && status != 1)
        std::abort();
    // A fatal end leaves the sheet and the text file open, as the real
    // tool leaves them to the end of the program.
    fclose_sheet_file();
    fclose_text_file();
    colorsinmap = colorsinmainmap = 0;
    return 0;
}
