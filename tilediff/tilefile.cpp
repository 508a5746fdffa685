#include "tilefile.h"

#include <cstdio>

#include "tiletext.h"

bool read_tile_file(const char *filename, tile_file &file)
{
    file = {};
    // The main colormap serves writers only; starting it afresh keeps two
    // files of many colour lines from overflowing it ("Too many colors to
    // merge") when the second is opened.
    colorsinmainmap = 0;
    // Names that differ from the catalogue are what a comparison reports,
    // not a warning of each side.
    check_tile_names(0);
    if (!fopen_text_file(filename, "r"))
        return false;
    tile_pixels tile = {};
    while (read_text_tile(tile)) {
        file.names.emplace_back(text_tile_name());
        const pixel *first = &tile[0][0];
        file.pixels.insert(file.pixels.end(), first, first + TILE_PIXELS);
    }
    const int problems = text_file_problems();
    const int first_problem = text_file_first_problem();
    const bool read_failed = fclose_text_file() != 0;
    if (read_failed) {
        std::fprintf(stderr, "error reading text file %s\n", filename);
        return false;
    }
    if (problems > 0) {
        std::fprintf(stderr, "errors in text file %s, the first in tile %d\n", filename, first_problem);
        if (problems > MAX_PROBLEM_MESSAGES)
            std::fprintf(stderr, "%d more problems in text file %s not shown\n",
                         problems - MAX_PROBLEM_MESSAGES, filename);
        return false;
    }
    return true;
}
