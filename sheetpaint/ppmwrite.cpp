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
//
// The sheet is written beside its target and renamed over it only once the
// whole run has succeeded; the first failed write ends the run, and a run
// that fails leaves the old sheet as it was.
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "outfile.h"
#include "pixel.h"
#include "tiletext.h"
#include "tiling.h"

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
long header_length = 0;     // bytes of the provisional header now at the start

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
    const long raster = static_cast<long>(paint_strips()) * TILE_Y * PpmScreen.width * 3;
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
// False when moving or rewriting the header failed.
bool make_header_room(int strips)
{
    const int height = strips * TILE_Y;
    const long needed = header_size({PpmScreen.width, height});
    if (needed <= header_length)
        return true;
    if (!move_raster(needed - header_length))
        return false;
    header_length = needed;
    const int digits = std::snprintf(nullptr, 0, "%03d", height);
    return std::fseek(ppm_file, 0, SEEK_SET) == 0 &&
           std::fprintf(ppm_file, "P6 %03d %0*d 255\n", PpmScreen.width, digits, 0) > 0 &&
           std::fseek(ppm_file, 0, SEEK_END) == 0;
}

// False when any of it failed to reach the file.
bool WriteTileStrip()
{
    if (!make_header_room(paint_strips() + 1))
        return false;
    for (int y = 0; y < TILE_Y; y++)
        if (std::fwrite(paint_row(y), sizeof(pixel), static_cast<size_t>(PpmScreen.width), ppm_file) !=
            static_cast<size_t>(PpmScreen.width))
            return false;
    paint_next_strip();
    return !std::ferror(ppm_file);
}

// Parses a tile count: optional leading blanks, then decimal digits and
// nothing else; -1 for anything other. A count past INT_MAX saturates
// instead of overflowing.
long long parse_count(const char *text)
{
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        text++;
    if (*text < '0' || *text > '9')
        return -1;
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; text++)
        if (value <= INT_MAX)
            value = value * 10 + (*text - '0');
    return *text == '\0' ? value : -1;
}

// A sheet named like a tile text file is most likely one: the sheet's name
// was left out, and painting would overwrite the first tile text file.
bool names_a_tile_text_file(const char *name)
{
    const size_t length = std::strlen(name);
    if (length < 4)
        return false;
    const char *suffix = name + length - 4;
    return suffix[0] == '.' && std::tolower(static_cast<unsigned char>(suffix[1])) == 't' &&
           std::tolower(static_cast<unsigned char>(suffix[2])) == 'x' &&
           std::tolower(static_cast<unsigned char>(suffix[3])) == 't';
}

int fopen_ppm_file(const char *path, const char *mode)
{
    if (std::strcmp(mode, "w+b") != 0) {
        std::fputs("using writing routine for non-writing?\n", stderr);
        return 0;
    }
    if (ppm_file)
        return 1;
    ppm_file = output_open(path);
    if (!ppm_file) {
        std::fprintf(stderr, "cannot open ppm file %s\n", path);
        return 0;
    }
    std::setvbuf(ppm_file, nullptr, _IOFBF, OUTPUT_BUFFER);
    if (colorsinmainmap == 0) {
        std::fputs("no colormap set yet\n", stderr);
        output_close(ppm_file);  // pending, for the caller to discard
        ppm_file = nullptr;
        return 0;
    }
    PpmScreen.width = tiles_across * TILE_X;
    PpmScreen.height = 0;
    header_length = header_size(PpmScreen);
    write_header();
    paint_open(tiles_across);
    return 1;
}

// 1, or 0 when the strip it completed failed to reach the file.
int write_ppm_tile(const tile_pixels &tile)
{
    if (paint_place(tile) && !WriteTileStrip())
        return 0;
    return 1;
}

// Completes and writes the last strip, writes the final header and closes
// the sheet, which stays pending: 0 when every byte reached the file, -1
// otherwise.
int fclose_ppm_file()
{
    bool written = true;
    if (paint_partial()) {
        // Entries 0 and 1 as they stand, whatever the colormap's count.
        paint_fill({{MainColorMap[0][0], MainColorMap[1][0], MainColorMap[2][0]},
                    {MainColorMap[0][1], MainColorMap[1][1], MainColorMap[2][1]}});
        written = WriteTileStrip();
    }
    paint_close();

    // The strips made room for a header of this height as they were written.
    PpmScreen.height = paint_strips() * TILE_Y;
    std::rewind(ppm_file);
    write_header();
    written = output_close(ppm_file) == 0 && written;
    ppm_file = nullptr;
    return written ? 0 : -1;
}

// Ends a run that failed: the sheet, if begun, is closed and not written.
int abandon_ppm_file()
{
    if (ppm_file) {
        paint_close();
        output_close(ppm_file);
        ppm_file = nullptr;
    }
    output_discard();
    return 1;
}

int usage()
{
    std::fputs(usage_message, stderr);
    return 1;
}

}  // namespace

int main(int argc, char **argv)
{
    output_protect();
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
    if (names_a_tile_text_file(sheet)) {
        std::fprintf(stderr, "sheet %s would overwrite a tile text file: the sheet's name comes first\n",
                     sheet);
        return usage();
    }
    for (int i = first + 1; i < argc; i++)
        if (output_is_input(sheet, argv[i])) {
            std::fprintf(stderr, "%s is both an input and the output\n", sheet);
            return 1;
        }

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
        if (!fopen_text_file(argv[i], "r"))
            return abandon_ppm_file();
        init_colormap();
        if (!fopen_ppm_file(sheet, "w+b")) {
            fclose_text_file();
            return abandon_ppm_file();
        }
        while (read_text_tile(tile))
            if (!write_ppm_tile(tile)) {
                std::fprintf(stderr, "error writing ppm file %s\n", sheet);
                fclose_text_file();
                return abandon_ppm_file();
            }
        if (text_file_problems() > 0)
            troubled.push_back({argv[i], text_file_first_problem(), text_file_problems()});
        if (fclose_text_file() != 0) {
            std::fprintf(stderr, "error reading text file %s\n", argv[i]);
            return abandon_ppm_file();
        }
    }
    const bool write_failed = fclose_ppm_file() != 0;
    if (!troubled.empty()) {
        output_discard();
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
    if (write_failed || output_commit() != 0) {
        std::fprintf(stderr, "error writing ppm file %s\n", sheet);
        output_discard();
        return 1;
    }
    return 0;
}
