// The PPM sheet writer: the tiles of tile text files painted into one
// sheet, a binary PPM (P6):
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
// that fails leaves the old sheet as it was. A target that cannot seek (a
// pipe, standard output) is written the same way to a scratch file that
// goes out whole at the commit (outfile.h): the reader gets the header
// first, with the true height. A sheet of no tiles is refused before the
// close (sheetwrite.h), as no reader takes a PPM of height 0.
#include "ppmwrite.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "outfile.h"
#include "pixel.h"
#include "printable.h"
#include "tiletext.h"
#include "tiling.h"

int tiles_across = 0;

namespace {

// A taller sheet's raster is moved behind its longer header in blocks of
// this size, so that memory stays constant whatever the height.
constexpr long RASTER_MOVE_BLOCK = 256 * 1024;

struct screen {
    int width;   // pixels: tiles_across * 16, fixed at the open
    int height;  // pixels: 0 until the close, then tiles_down * 16
};

FILE *ppm_file = nullptr;  // the open sheet, or null
screen PpmScreen = {0, 0};
long header_length = 0;     // bytes of the provisional header now at the start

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

}  // namespace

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
        if (!output_refused(path))
            std::fprintf(stderr, "cannot open ppm file %s\n", printable(path).c_str());
        return 0;
    }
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

int write_ppm_tile(const tile_pixels &tile)
{
    if (paint_place(tile) && !WriteTileStrip())
        return 0;
    return 1;
}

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
