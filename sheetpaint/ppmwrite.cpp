// sheetpaint: paints the tiles of tile text files into one PPM sheet.
//
// The sheet is a binary PPM (P6):
//
//   "P6 %03d %03d 255\n"   width, height, maximum sample value
//   raster                 height rows, top first, of width RGB pixels
//
// Tiles are laid out left to right in strips of 16 pixel rows,
// `tiles_across` tiles a strip, strips top to bottom, in the order read
// across all files. Only the strip being filled is held in memory; a full
// strip is written at once. The height is known only at the close, so a
// provisional header with height 000 is written first and rewritten in
// place at the end; from 1,008 rows on the height needs more digits, and
// the strips written so far move up to make room as it gains each one.
// The empty slots of a partial last strip get the filler
// pattern: one-pixel vertical stripes of main colormap entries 0 and 1,
// which the sheet reader takes for the end of a sheet.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "alloc.h"
#include "pixel.h"
#include "tiletext.h"

namespace {

constexpr int DEFAULT_TILES_ACROSS = 20;
// The widest strip whose row in bytes still fits a signed 32-bit count.
constexpr int MAX_TILES_ACROSS = INT_MAX / (TILE_X * 3);
// A taller sheet's raster is moved behind its longer header in blocks of
// this size, so that memory stays constant whatever the height.
constexpr long RASTER_MOVE_BLOCK = 256 * 1024;
// Strips go out 16 rows at a time: a larger buffer means fewer writes to
// the system.
constexpr size_t OUTPUT_BUFFER = 64 * 1024;

struct screen {
    int width;   // pixels: tiles_across * 16, fixed at the open
    int height;  // pixels: 0 until the close, then tiles_down * 16
};

FILE *ppm_file = nullptr;  // the open sheet, or null
screen PpmScreen = {0, 0};
int tiles_across = DEFAULT_TILES_ACROSS;  // 1 .. MAX_TILES_ACROSS
int tiles_down = 0;         // strips written to the file so far
int curr_tiles_across = 0;  // tiles in the strip being filled, < tiles_across
pixel **image = nullptr;    // the strip: TILE_Y rows of PpmScreen.width pixels
long header_length = 0;     // bytes of the provisional header now at the start
bool raster_move_failed = false;  // a move to make room for the header failed

const char usage_message[] = "usage: sheetpaint [-w tiles-across] ppmfile txtfile ... \n";

constexpr const char header_format[] = "P6 %03d %03d 255\n";

long header_size(const screen &s)
{
    return std::snprintf(nullptr, 0, header_format, s.width, s.height);
}

void write_header()
{
    std::fprintf(ppm_file, header_format, PpmScreen.width, PpmScreen.height);
}

// Moves the raster `by` bytes towards the end of the file, last block
// first, so that no byte is overwritten before it has been moved.
bool move_raster(long by)
{
    const long raster = static_cast<long>(tiles_down) * TILE_Y * PpmScreen.width * 3;
    std::vector<unsigned char> block(RASTER_MOVE_BLOCK);
    for (long end = raster; end > 0;) {
        const long n = end < RASTER_MOVE_BLOCK ? end : RASTER_MOVE_BLOCK;
        const long from = header_length + end - n;
        if (std::fseek(ppm_file, from, SEEK_SET) != 0 ||
            std::fread(block.data(), 1, static_cast<size_t>(n), ppm_file) != static_cast<size_t>(n) ||
            std::fseek(ppm_file, from + by, SEEK_SET) != 0 ||
            std::fwrite(block.data(), 1, static_cast<size_t>(n), ppm_file) != static_cast<size_t>(n))
            return false;
        end -= n;
    }
    return true;
}

// Makes room for the header of a sheet `strips` strips high. Each time the
// height takes one more digit, the strips written so far move up behind a
// provisional header (height 0) of the new length: a sheet of up to 62
// strips never moves, a taller one moves what it holds at 63 strips, at
// 625 and so on, rather than the whole raster once it is complete.
void make_header_room(int strips)
{
    const int height = strips * TILE_Y;
    const long needed = header_size({PpmScreen.width, height});
    if (needed <= header_length)
        return;
    if (!move_raster(needed - header_length))
        raster_move_failed = true;
    header_length = needed;
    const int digits = std::snprintf(nullptr, 0, "%03d", height);
    std::fseek(ppm_file, 0, SEEK_SET);
    std::fprintf(ppm_file, "P6 %03d %0*d 255\n", PpmScreen.width, digits, 0);
    std::fseek(ppm_file, 0, SEEK_END);
}

void WriteTileStrip()
{
    make_header_room(tiles_down + 1);
    for (int y = 0; y < TILE_Y; y++)
        std::fwrite(image[y], sizeof(pixel), static_cast<size_t>(PpmScreen.width), ppm_file);
}

// Parses a tile count the way atoi does (blanks, a sign, digits, anything
// after ignored; no digits give 0), saturating instead of overflowing.
long long parse_count(const char *text)
{
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        text++;
    bool negative = *text == '-';
    if (*text == '+' || *text == '-')
        text++;
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; text++)
        if (value <= INT_MAX)
            value = value * 10 + (*text - '0');
    return negative ? -value : value;
}

int fopen_ppm_file(const char *path, const char *mode)
{
    if (std::strcmp(mode, "w+b") != 0) {
        std::fputs("using writing routine for non-writing?\n", stderr);
        return 0;
    }
    if (ppm_file)
        return 1;
    ppm_file = std::fopen(path, mode);
    if (!ppm_file) {
        std::fprintf(stderr, "cannot open ppm file %s\n", path);
        return 0;
    }
    std::setvbuf(ppm_file, nullptr, _IOFBF, OUTPUT_BUFFER);
    if (colorsinmainmap == 0) {
        std::fputs("no colormap set yet\n", stderr);
        std::fclose(ppm_file);  // created or truncated, and left empty
        ppm_file = nullptr;
        return 0;
    }
    curr_tiles_across = 0;
    PpmScreen.width = tiles_across * TILE_X;
    tiles_down = 0;
    PpmScreen.height = 0;
    header_length = header_size(PpmScreen);
    write_header();

    image = static_cast<pixel **>(alloc(TILE_Y * sizeof(pixel *)));
    for (int y = 0; y < TILE_Y; y++)
        image[y] = static_cast<pixel *>(alloc(static_cast<unsigned int>(PpmScreen.width) * 3u));
    return 1;
}

int write_ppm_tile(const tile_pixels &tile)
{
    for (int y = 0; y < TILE_Y; y++)
        std::memcpy(&image[y][curr_tiles_across * TILE_X], tile[y], sizeof tile[y]);
    if (++curr_tiles_across == tiles_across) {
        WriteTileStrip();
        curr_tiles_across = 0;
        tiles_down++;
    }
    return 1;
}

// Completes and writes the last strip, writes the final header and closes
// the sheet: 0 when every byte reached the file, -1 otherwise.
int fclose_ppm_file()
{
    if (curr_tiles_across != 0) {
        // Entries 0 and 1 as they stand, whatever the colormap's count.
        const pixel even = {MainColorMap[0][0], MainColorMap[1][0], MainColorMap[2][0]};
        const pixel odd = {MainColorMap[0][1], MainColorMap[1][1], MainColorMap[2][1]};
        for (int y = 0; y < TILE_Y; y++)
            for (int x = curr_tiles_across * TILE_X; x < PpmScreen.width; x += 2) {
                image[y][x] = even;
                image[y][x + 1] = odd;
            }
        WriteTileStrip();
        curr_tiles_across = 0;
        tiles_down++;
    }
    for (int y = 0; y < TILE_Y; y++)
        std::free(image[y]);
    std::free(image);
    image = nullptr;

    // The strips made room for a header of this height as they were written.
    PpmScreen.height = tiles_down * TILE_Y;
    std::rewind(ppm_file);
    write_header();
    bool ok = !raster_move_failed && !std::ferror(ppm_file);
    ok = std::fclose(ppm_file) == 0 && ok;
    ppm_file = nullptr;
    return ok ? 0 : -1;
}

int usage()
{
    std::fputs(usage_message, stderr);
    return 1;
}

}  // namespace

int main(int argc, char **argv)
{
    tiles_across = DEFAULT_TILES_ACROSS;
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "-w") == 0) {
        if (argc < 3)
            return usage();
        const long long count = parse_count(argv[2]);
        if (count < 1 || count > MAX_TILES_ACROSS) {
            std::fprintf(stderr, "tiles across must be a whole number from 1 to %d\n",
                         MAX_TILES_ACROSS);
            return usage();
        }
        tiles_across = static_cast<int>(count);
        first = 3;
    }
    if (argc - first < 2)
        return usage();

    const char *sheet = argv[first];
    tile_pixels tile = {};  // black until the first tile fills it
    // The files that had problems, summed up at the end: a sheet painted
    // from them would have tiles missing or in the wrong slots.
    struct troubled_file {
        const char *name;
        int first_tile;  // position of the tile with the first problem
        int problems;
    };
    std::vector<troubled_file> troubled;
    for (int i = first + 1; i < argc; i++) {
        // Ending here leaves a sheet begun by an earlier file as it stands:
        // its header (height 000) and the strips written so far.
        if (!fopen_text_file(argv[i], "r"))
            return 1;
        init_colormap();
        if (!fopen_ppm_file(sheet, "w+b")) {
            fclose_text_file();
            return 1;
        }
        while (read_text_tile(tile))
            write_ppm_tile(tile);
        if (text_file_problems() > 0)
            troubled.push_back({argv[i], text_file_first_problem(), text_file_problems()});
        if (fclose_text_file() != 0) {
            std::fprintf(stderr, "error reading text file %s\n", argv[i]);
            return 1;
        }
    }
    const bool write_failed = fclose_ppm_file() != 0;
    if (!troubled.empty()) {
        for (const troubled_file &t : troubled) {
            std::fprintf(stderr, "errors in text file %s, the first in tile %d\n", t.name,
                         t.first_tile);
            if (t.problems > MAX_PROBLEM_MESSAGES)
                std::fprintf(stderr, "%d more problems in text file %s not shown\n",
                             t.problems - MAX_PROBLEM_MESSAGES, t.name);
        }
        std::fprintf(stderr, "sheet %s not written: the tile text files have errors\n", sheet);
        return 1;
    }
    if (write_failed) {
        std::fprintf(stderr, "error writing ppm file %s\n", sheet);
        return 1;
    }
    return 0;
}
