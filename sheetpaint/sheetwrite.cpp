// A PPM is written strip by strip as the tiles come (ppmwrite.cpp). PNG and
// GIF need the height and the palette before their first row, and both are
// known only at the end: their full strips wait in a scratch file beside
// the sheet, and at the close the encoder writes the sheet from there, the
// last strip, filler and all, from memory. Memory holds one strip and a row
// or two whatever the number of tiles.
#include "sheetwrite.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alloc.h"
#include "gifwrite.h"
#include "outfile.h"
#include "palette.h"
#include "pngwrite.h"
#include "ppmwrite.h"
#include "tiletext.h"
#include "tiling.h"

namespace {

// The most tiles across and strips down whose pixels a GIF's 16-bit width
// and height hold.
constexpr int MAX_GIF_TILES_ACROSS = MAX_GIF_SIDE / TILE_X;
constexpr int MAX_GIF_STRIPS = MAX_GIF_SIDE / TILE_Y;
// The full strips go out and come back 16 rows at a time, and the encoders
// write in small pieces: a larger buffer means fewer calls to the system.
constexpr std::size_t IO_BUFFER = 256 * 1024;

sheet_format format = sheet_format::ppm;
const char *sheet_name = nullptr;  // for messages
std::FILE *sheet = nullptr;        // the pending output (PNG, GIF)
std::FILE *strips = nullptr;       // the scratch file of full strips (PNG, GIF)

bool has_extension(const char *name, const char *extension)
{
    const std::size_t length = std::strlen(name), ext = std::strlen(extension);
    if (length < ext)
        return false;
    for (std::size_t i = 0; i < ext; i++)
        if (std::tolower(static_cast<unsigned char>(name[length - ext + i])) != extension[i])
            return false;
    return true;
}

// Entries 0 and 1 of the main colormap as they stand, whatever its count,
// as the PPM writer paints them.
filler_colours main_filler()
{
    return {{MainColorMap[0][0], MainColorMap[1][0], MainColorMap[2][0]},
            {MainColorMap[0][1], MainColorMap[1][1], MainColorMap[2][1]}};
}

void report_cannot_open()
{
    if (format == sheet_format::png)
        std::fprintf(stderr, "cannot open png file %s\n", sheet_name);
    else
        std::fprintf(stderr, "cannot open gif file %s\n", sheet_name);
}

// Closes both files and releases the strip; the sheet stays pending. False
// when anything written to the sheet failed.
bool release()
{
    paint_close();
    if (strips)
        std::fclose(strips);
    strips = nullptr;
    const bool written = !sheet || output_close(sheet) == 0;
    sheet = nullptr;
    return written;
}

bool encoder_begin(int width, int height, int colours)
{
    return format == sheet_format::png ? png_begin(sheet, width, height, colours)
                                       : gif_begin(sheet, width, height, colours);
}

bool encoder_row(const pixel *row)
{
    return format == sheet_format::png ? png_row(row) : gif_row(row);
}

bool encoder_end()
{
    return format == sheet_format::png ? png_end() : gif_end();
}

// The image from the scratch file's strips and the last strip in memory.
bool encode(int width, int full_rows, bool partial, int colours)
{
    const int height = full_rows + (partial ? TILE_Y : 0);
    bool ok = std::fflush(strips) == 0 && std::fseek(strips, 0, SEEK_SET) == 0;
    ok = encoder_begin(width, height, colours) && ok;
    const std::size_t n = static_cast<std::size_t>(width);
    pixel *row = static_cast<pixel *>(alloc(row_bytes(width)));
    for (int r = 0; ok && r < full_rows; r++)
        ok = std::fread(row, sizeof(pixel), n, strips) == n && encoder_row(row);
    for (int y = 0; ok && partial && y < TILE_Y; y++)
        ok = encoder_row(paint_row(y));
    std::free(row);
    return encoder_end() && ok;
}

sheet_status close_encoded()
{
    const bool partial = paint_partial();
    const filler_colours filler = main_filler();
    if (partial)
        paint_fill(filler);
    if (paint_strips() == 0 && !partial) {
        if (format == sheet_format::png)
            std::fprintf(stderr, "png sheet %s not written: the tile text files hold no tiles\n",
                         sheet_name);
        else
            std::fprintf(stderr, "gif sheet %s not written: the tile text files hold no tiles\n",
                         sheet_name);
        release();
        return sheet_status::refused;
    }
    int colours = palette_build(partial ? &filler : nullptr);
    if (colours > MAX_PALETTE) {
        if (format == sheet_format::gif) {
            std::fprintf(stderr,
                         "gif sheet %s would have more than 256 colours, which a GIF cannot hold: "
                         "paint a png sheet instead\n",
                         sheet_name);
            release();
            return sheet_status::refused;
        }
        colours = 0;  // RGB
    }
    const bool encoded = encode(paint_width(), paint_strips() * TILE_Y, partial, colours);
    return release() && encoded ? sheet_status::ok : sheet_status::write_failed;
}

}  // namespace

sheet_format sheet_format_of(const char *name)
{
    if (has_extension(name, ".png"))
        return sheet_format::png;
    if (has_extension(name, ".gif"))
        return sheet_format::gif;
    return sheet_format::ppm;
}

int sheet_open(const char *name, int across)
{
    format = sheet_format_of(name);
    sheet_name = name;
    if (format == sheet_format::ppm) {
        tiles_across = across;
        return fopen_ppm_file(name, "w+b");
    }
    if (format == sheet_format::gif && across > MAX_GIF_TILES_ACROSS) {
        std::fprintf(stderr,
                     "gif sheet %s would be %d pixels wide; a GIF holds 65535: at most %d tiles "
                     "across\n",
                     name, across * TILE_X, MAX_GIF_TILES_ACROSS);
        return 0;
    }
    sheet = output_open(name);
    if (!sheet) {
        report_cannot_open();
        return 0;
    }
    if (colorsinmainmap == 0) {
        std::fputs("no colormap set yet\n", stderr);
        release();  // pending, for the caller to discard
        return 0;
    }
    strips = output_scratch(name);
    if (!strips) {
        report_cannot_open();
        release();
        return 0;
    }
    std::setvbuf(sheet, nullptr, _IOFBF, IO_BUFFER);
    std::setvbuf(strips, nullptr, _IOFBF, IO_BUFFER);
    palette_reset();
    paint_open(across);
    return 1;
}

sheet_status sheet_colours()
{
    if (format == sheet_format::ppm)
        return sheet_status::ok;
    palette_collect();
    if (format == sheet_format::gif && palette_collected() > MAX_PALETTE) {
        std::fprintf(stderr,
                     "gif sheet %s would have more than 256 colours, which a GIF cannot hold: "
                     "paint a png sheet instead\n",
                     sheet_name);
        return sheet_status::refused;
    }
    return sheet_status::ok;
}

sheet_status sheet_place(const tile_pixels &tile)
{
    if (format == sheet_format::ppm)
        return write_ppm_tile(tile) ? sheet_status::ok : sheet_status::write_failed;
    // Refused at the first tile past the last strip a GIF holds, rather
    // than after painting every tile.
    if (format == sheet_format::gif && paint_strips() == MAX_GIF_STRIPS) {
        std::fprintf(stderr,
                     "gif sheet %s would be over 65535 pixels high: at most %d tiles fit at %d "
                     "tiles across\n",
                     sheet_name, MAX_GIF_STRIPS * (paint_width() / TILE_X), paint_width() / TILE_X);
        return sheet_status::refused;
    }
    if (!paint_place(tile))
        return sheet_status::ok;
    const std::size_t n = static_cast<std::size_t>(paint_width());
    for (int y = 0; y < TILE_Y; y++)
        if (std::fwrite(paint_row(y), sizeof(pixel), n, strips) != n)
            return sheet_status::write_failed;
    paint_next_strip();
    return sheet_status::ok;
}

sheet_status sheet_close()
{
    if (format == sheet_format::ppm)
        return fclose_ppm_file() == 0 ? sheet_status::ok : sheet_status::write_failed;
    return close_encoded();
}

void sheet_abandon()
{
    if (format == sheet_format::ppm) {
        abandon_ppm_file();
        return;
    }
    release();
    output_discard();
}

void sheet_write_error(const char *name)
{
    switch (sheet_format_of(name)) {
    case sheet_format::ppm:
        std::fprintf(stderr, "error writing ppm file %s\n", name);
        break;
    case sheet_format::png:
        std::fprintf(stderr, "error writing png file %s\n", name);
        break;
    case sheet_format::gif:
        std::fprintf(stderr, "error writing gif file %s\n", name);
        break;
    }
}
