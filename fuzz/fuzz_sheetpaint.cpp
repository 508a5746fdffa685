// The whole of sheetpaint, from the bytes of a tile text file to the sheet.
// The first byte chooses the tile set (by the file's name, its two low
// bits), the number of tiles across (the next five) and the format (the
// top bit: a PPM sheet, or else the file painted twice, as a PNG and as a
// GIF); the rest is the file.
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
    static const char *const ppm[] = {"sheet.ppm"};
    static const char *const png_and_gif[] = {"sheet.png", "sheet.gif"};
    const std::string text = fuzz::scratch() + names[data[0] % 4];
    const std::string across = std::to_string(1 + (data[0] / 4) % 32);
    const bool encoded = (data[0] & 0x80) != 0;
    fuzz::write_input(text, data + 1, size - 1);
    for (int i = 0; i < (encoded ? 2 : 1); i++) {
        const std::string sheet = fuzz::scratch() + (encoded ? png_and_gif : ppm)[i];
        const char *argv[] = {"sheetpaint", "-w", across.c_str(), sheet.c_str(), text.c_str(),
                              nullptr};
        const int status = fuzz::run(sheetpaint_main, 5, argv);
        if (status != 0 && status != 1)
            std::abort();
        fclose_text_file();
        colorsinmap = colorsinmainmap = 0;
    }
    return 0;
}
