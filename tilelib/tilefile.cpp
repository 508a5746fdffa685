#include "tilefile.h"

#include <sys/stat.h>

#include <cstdio>

#include "printable.h"
#include "sheetlimits.h"
#include "tiletext.h"

namespace {

// The fewest bytes a tile block takes in a file: a header "#tile0", "{",
// the 256 keys and "}". A file's size over this bounds its tiles, so the
// pixels can be given their room once instead of being copied as they grow.
constexpr long long SMALLEST_BLOCK = 6 + 1 + TILE_PIXELS + 1;
// Room is never made for more than the tiles a file may hold, even when
// it grows as tiles come (a pipe): a huge file of blanks must not cost
// memory it will never fill, nor doubling take room past the limit.
constexpr std::size_t MOST_TILES = static_cast<std::size_t>(MAX_TILES_HELD);
constexpr std::size_t FIRST_ROOM = 64;  // tiles, where the size tells nothing

void make_room(tile_file &file, std::size_t tiles, bool with_keys)
{
    const std::size_t room = tiles < MOST_TILES ? tiles : MOST_TILES;
    file.names.reserve(room);
    file.pixels.reserve(room * TILE_PIXELS);
    if (with_keys)
        file.keys.reserve(room * TILE_PIXELS);
}

}  // namespace

bool read_tile_file(const char *filename, tile_file &file)
{
    return read_tiles_whole(filename, file, tile_use::compare) == tile_read::ok;
}

tile_read read_tiles_whole(const char *filename, tile_file &file, tile_use use, bool with_keys)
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
        return tile_read::trouble;
    keep_tile_keys(with_keys);
    struct stat about;
    if (stat(filename, &about) == 0 && S_ISREG(about.st_mode))
        make_room(file, static_cast<std::size_t>(about.st_size / SMALLEST_BLOCK), with_keys);
    tile_pixels tile = {};
    long long tiles = 0;
    while (read_text_tile(tile)) {
        if (++tiles > MAX_TILES_HELD)
            continue;  // only counted
        if (file.names.size() == file.names.capacity())
            make_room(file, file.names.empty() ? FIRST_ROOM : 2 * file.names.size(), with_keys);
        file.names.emplace_back(text_tile_name());
        const pixel *first = &tile[0][0];
        file.pixels.insert(file.pixels.end(), first, first + TILE_PIXELS);
        if (with_keys)
            file.keys.insert(file.keys.end(), text_tile_keys(), text_tile_keys() + TILE_PIXELS);
    }
    keep_tile_keys(0);
    const int problems = text_file_problems();
    const int first_problem = text_file_first_problem();
    const bool read_failed = fclose_text_file() != 0;
    if (read_failed || problems > 0 || tiles > MAX_TILES_HELD)
        file = {};
    if (read_failed) {
        std::fprintf(stderr, "error reading text file %s\n", printable(filename).c_str());
        return tile_read::trouble;
    }
    if (problems > 0) {
        report_text_file_problems(filename, problems, first_problem);
        return tile_read::trouble;
    }
    if (tiles > MAX_TILES_HELD) {
        if (use == tile_use::update)
            std::fprintf(stderr, "text file %s holds too many tiles to update: %lld, at most %d\n",
                         printable(filename).c_str(), tiles, MAX_TILES_HELD);
        else
            std::fprintf(stderr, "text file %s holds too many tiles to compare: %lld, at most %d\n",
                         printable(filename).c_str(), tiles, MAX_TILES_HELD);
        return tile_read::too_many;
    }
    return tile_read::ok;
}
