// The whole of sheetpaint, from the bytes of a tile text file to the sheet.
// The first byte chooses the tile set (by the file's name) and the number
// of tiles across; the rest is the file.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_common.h"
#include "tiletext.h"

int sheetpaint_main(int argc, char **argv);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const char *const names[] = {"monsters.txt", "objects.txt", "other.txt", "tiles.txt"};
    const std::string text = fuzz::scratch() + names[data[0] % 4];
    const std::string sheet = fuzz::scratch() + "sheet.ppm";
    const std::string across = std::to_string(1 + (data[0] / 4) % 32);
    fuzz::write_input(text, data + 1, size - 1);
    const char *argv[] = {"sheetpaint", "-w", across.c_str(), sheet.c_str(), text.c_str(),
                          nullptr};
    const int status = fuzz::run(sheetpaint_main, 5, argv);
    if (status != 0 && status != 1)
        std::abort();
    fclose_text_file();
    colorsinmap = colorsinmainmap = 0;
    return 0;
}
