// The whole of sheetpaint, from the bytes of a tile text file to the sheet.
// The first byte chooses the tile set (by the file's name, its two low
// bits), the number of tiles across (the next five) and the format (the
// top bit: a PPM sheet, or else the file painted three times, as a PNG, as
// a GIF and as a gallery page); the rest is the file. A page written must
// hold its own one script and no byte that is neither text nor a line end,
// whatever names the file gave.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_common.h"

int sheetpaint_main(int argc, char **argv);

namespace {

// Aborts unless the page is text with the page's own script alone.
void check_page(const std::string &path)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        std::abort();
    std::string page;
    char piece[65536];
    std::size_t n;
    while ((n = std::fread(piece, 1, sizeof piece, f)) > 0)
        page.append(piece, n);
    std::fclose(f);
    int scripts = 0;
    for (std::size_t at = page.find("<script"); at != std::string::npos; at = page.find("<script", at + 1))
        scripts++;
    if (scripts != 1 || page.find("<img") != std::string::npos)
        std::abort();
    for (unsigned char c : page)
        if (c < 0x20 && c != '\n')
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const char *const names[] = {"monsters.txt", "objects.txt", "other.txt", "tiles.txt"};
    static const char *const ppm[] = {"sheet.ppm"};
    static const char *const encoded_sheets[] = {"sheet.png", "sheet.gif", "sheet.html"};
    const std::string text = fuzz::scratch() + names[data[0] % 4];
    const std::string across = std::to_string(1 + (data[0] / 4) % 32);
    const bool encoded = (data[0] & 0x80) != 0;
    fuzz::write_input(text, data + 1, size - 1);
    for (int i = 0; i < (encoded ? 3 : 1); i++) {
        const std::string sheet = fuzz::scratch() + (encoded ? encoded_sheets : ppm)[i];
        const char *argv[] = {"sheetpaint", "-w", across.c_str(), sheet.c_str(), text.c_str(),
                              nullptr};
        const int status = fuzz::run(sheetpaint_main, 5, argv);
        if (status != 0 && status != 1)
            std::abort();
        if (status == 0 && i == 2)
            check_page(sheet);
    }
    return 0;
}
