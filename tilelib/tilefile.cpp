#include "tilefile.h"

#include <sys/stat.h>

#include <cstdio>

#include "tiletext.h"

namespace {

// The fewest bytes a tile block takes in a file: a header "#tile0", "{",
// the 256 keys and "}". A file's size over this bounds its tiles, so the
// pixels can be given their room once instead of being copied as they grow.
constexpr long long SMALLEST_BLOCK = 6 + 1 + TILE_PIXELS + 1;
// Past this, room is made as tiles come: a huge file of blanks must not
// cost memory it will never fill.
constexpr long long MOST_TILES_RESERVED = 1 << 20;

}  // namespace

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
    struct stat about;
    if (stat(filename, &about) == 0 && S_ISREG(about.st_mode)) {
        long long most = static_cast<long long>(about.st_size) / SMALLEST_BLOCK;
        most = most < MOST_TILES_RESERVED ? most : MOST_TILES_RESERVED;
        file.names.reserve(static_cast<std::size_t>(most));
        file.pixels.reserve(static_cast<std::size_t>(most) * TILE_PIXELS);
    }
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
        report_text_file_problems(filename, problems, first_problem);
        return false;
    }
    return true;
}
