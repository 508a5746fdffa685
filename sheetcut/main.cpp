// sheetcut: cuts GIF and PNG tile sheets into tile text files.
//
//   sheetcut giffile txtfile
//   sheetcut                  monsters.gif, objects.gif and other.gif into
//                             monsters.txt, objects.txt and other.txt
//
// Each text file is written beside its target and renamed over it once its
// pair has succeeded: a pair that fails leaves its text file as it was,
// and the pairs before it stay written.
#include <cstdio>
#include <cstdlib>

#include "cmdline.h"
#include "outfile.h"
#include "sheetread.h"
#include "tiletext.h"

namespace {

const char help[] =
    "usage: sheetcut giffile txtfile\n"
    "       sheetcut\n"
    "       sheetcut --help | --version\n"
    "Cuts a GIF or PNG tile sheet into 16x16 tiles, written to a tile text file.\n"
    "Without arguments, cuts monsters.gif, objects.gif and other.gif in the\n"
    "current directory into monsters.txt, objects.txt and other.txt.\n";

// The pairs converted when the command line names none; slot 0 stands for
// the program name, as in an argument vector.
const char *const std_args[] = {
    "sheetcut", "monsters.gif", "monsters.txt", "objects.gif", "objects.txt",
    "other.gif", "other.txt",
};

// Ends a pair that failed once its files are open: neither is left open,
// and its text file is not written.
int abandon_pair()
{
    fclose_sheet_file();
    fclose_text_file();
    output_discard();
    return 1;
}

}  // namespace

int main(int argc, char **argv)
{
    const int answered = standard_option(argc, argv, "sheetcut", help);
    if (answered >= 0)
        return answered;
    output_protect();
    const char *const *args = argv;
    if (argc == 1) {
        args = std_args;
        argc = sizeof std_args / sizeof std_args[0];
    } else if (argc != 3) {
        std::fputs("usage: sheetcut giffile txtfile\n", stderr);
        return 1;
    }

    // A text file that is one of the sheets would be lost before it is read:
    // every output against every input, before anything is written.
    for (int out = 2; out < argc; out += 2)
        for (int in = 1; in < argc; in += 2)
            if (output_is_input(args[out], args[in])) {
                std::fprintf(stderr, "%s is both an input and the output\n", args[out]);
                return 1;
            }

    tile_pixels tile = {};
    tile_indexes indexes = {};
    for (int i = 1; i + 1 < argc; i += 2) {
        const char *sheet_name = args[i];
        const char *text_name = args[i + 1];
        if (!fopen_sheet_file(sheet_name)) {
            output_discard();
            return 1;
        }
        init_colormap();
        if (!fopen_text_file(text_name, "w+b"))
            return abandon_pair();
        bool write_failed = false;
        // A sheet of colour indexes needs no colour looked up per pixel.
        if (const pixel *colours = sheet_index_colours()) {
            text_index_keys(colours);
            while (!write_failed && read_sheet_tile_indexes(indexes))
                write_failed = !write_text_tile_indexes(indexes);
        } else {
            while (!write_failed && read_sheet_tile(tile))
                write_failed = !write_text_tile(tile);
        }
        int order[MAXCOLORMAPSIZE];
        if (!write_failed && sheet_line_order(order) > 0)
            write_failed = !text_reorder_lines(order);
        if (write_failed) {
            std::fprintf(stderr, "error writing text file %s\n", text_name);
            return abandon_pair();
        }
        const int missing = text_file_problems();
        const bool read_failed = fclose_sheet_file() != 0;
        write_failed = fclose_text_file() != 0;
        if (read_failed || write_failed) {
            output_discard();
            if (read_failed && sheet_file_format() == sheet_format::png)
                std::fprintf(stderr, "error reading png file %s\n", sheet_name);
            else if (read_failed)
                std::fprintf(stderr, "error reading gif file %s\n", sheet_name);
            else
                std::fprintf(stderr, "error writing text file %s\n", text_name);
            return 1;
        }
        // A pixel written as '?' would read back as no colour at all.
        if (missing > 0) {
            output_discard();
            std::fprintf(stderr, "text file %s not written: a colour line is missing for %d of its pixels\n",
                         text_name, missing);
            return 1;
        }
        if (output_commit() != 0) {
            std::fprintf(stderr, "error writing text file %s\n", text_name);
            return 1;
        }
    }
    return 0;
}
