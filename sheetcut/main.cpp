// sheetcut: cuts GIF tile sheets into tile text files.
//
//   sheetcut giffile txtfile
//   sheetcut                  monsters.gif, objects.gif and other.gif into
//                             monsters.txt, objects.txt and other.txt
#include <cstdio>
#include <cstdlib>

#include "gifread.h"
#include "tiletext.h"

namespace {

// The pairs converted when the command line names none; slot 0 stands for
// the program name, as in an argument vector.
const char *const std_args[] = {
    "sheetcut", "monsters.gif", "monsters.txt", "objects.gif", "objects.txt",
    "other.gif", "other.txt",
};

}  // namespace

int main(int argc, char **argv)
{
    const char *const *args = argv;
    if (argc == 1) {
        args = std_args;
        argc = sizeof std_args / sizeof std_args[0];
    } else if (argc != 3) {
        std::fputs("usage: sheetcut giffile txtfile\n", stderr);
        return 1;
    }

    tile_pixels tile = {};
    for (int i = 1; i + 1 < argc; i += 2) {
        const char *gif_name = args[i];
        const char *text_name = args[i + 1];
        if (!fopen_gif_file(gif_name, "rb"))
            return 1;
        init_colormap();
        if (!fopen_text_file(text_name, "w+b")) {
            fclose_gif_file();
            return 1;
        }
        while (read_gif_tile(tile))
            write_text_tile(tile);
        const int missing = text_file_problems();
        const bool read_failed = fclose_gif_file() != 0;
        const bool write_failed = fclose_text_file() != 0;
        if (read_failed) {
            std::fprintf(stderr, "error reading gif file %s\n", gif_name);
            return 1;
        }
        if (write_failed) {
            std::fprintf(stderr, "error writing text file %s\n", text_name);
            return 1;
        }
        // A pixel written as '?' would read back as no colour at all.
        if (missing > 0) {
            std::fprintf(stderr, "text file %s not written: a colour line is missing for %d of its pixels\n",
                         text_name, missing);
            return 1;
        }
    }
    return 0;
}
