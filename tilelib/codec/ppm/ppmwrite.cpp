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

#include "messages.h"
#include "outfile.h"
#include "pixel.h"
#include "printable.h"
#include "tiling.h"

namespace {

// A taller sheet's raster is moved behind its longer header in blocks of
// this size, so that memory stays constant whatever the height.
constexpr long RASTER_MOVE_BLOCK = 256 * 1024;

constexpr const char header_format[] = "P6 %03d %03d 255\n";

long header_size(int width, int height)
{
    return std::snprintf(nullptr, 0, header_format, width, height);
}

}  // namespace

void ppm_writer::write_header()
{
    std::fprintf(file_, header_format, screen_.width, screen_.height);
}

// Moves the raster `by` bytes towards the end of the file, last block
// first, so that no byte is overwritten before it has been moved.
bool ppm_writer::move_raster(long by)
{
    const long raster = static_cast<long>(strip_.strips()) * TILE_Y * screen_.width * 3;
    std::vector<unsigned char> block(RASTER_MOVE_BLOCK);
    for (long end = raster; end > 0;) {
        const long n = end < RASTER_MOVE_BLOCK ? end : RASTER_MOVE_BLOCK;
        const long from = header_length_ + end - n;
        if (std::fseek(file_, from, SEEK_SET) != 0 ||
            std::fread(block.data(), 1, static_cast<size_t>(n), file_) != static_cast<size_t>(n) ||
            std::fseek(file_, from + by, SEEK_SET) != 0 ||
            std::fwrite(block.data(), 1, static_cast<size_t>(n), file_) != static_cast<size_t>(n))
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
bool ppm_writer::make_header_room(int strips)
{
    const int height = strips * TILE_Y;
    const long needed = header_size(screen_.width, height);
    if (needed <= header_length_)
        return true;
    if (!move_raster(needed - header_length_))
        return false;
    header_length_ = needed;
    const int digits = std::snprintf(nullptr, 0, "%03d", height);
    return std::fseek(file_, 0, SEEK_SET) == 0 &&
           std::fprintf(file_, "P6 %03d %0*d 255\n", screen_.width, digits, 0) > 0 &&
           std::fseek(file_, 0, SEEK_END) == 0;
}

// False when any of it failed to reach the file.
bool ppm_writer::write_strip()
{
    if (!make_header_room(strip_.strips() + 1))
        return false;
    for (int y = 0; y < TILE_Y; y++)
        if (std::fwrite(strip_.row(y), sizeof(pixel), static_cast<size_t>(screen_.width), file_) !=
            static_cast<size_t>(screen_.width))
            return false;
    strip_.next_strip();
    return !std::ferror(file_);
}

status ppm_writer::open(const char *path, int across, bool colours_set)
{
    if (file_)
        return status();
    file_ = output_open(path);
    if (!file_) {
        const status refused = output_refusal(path);
        if (!refused)
            return refused;
        return status::failure(MSG_CANNOT_OPEN_PPM_FILE, printable(path).c_str());
    }
    if (!colours_set) {
        output_close(file_);  // pending, for the caller to discard
        file_ = nullptr;
        return status::failure(MSG_NO_COLORMAP_SET_YET);
    }
    screen_.width = across * TILE_X;
    screen_.height = 0;
    header_length_ = header_size(screen_.width, screen_.height);
    write_header();
    return strip_.open(across);
}

bool ppm_writer::close(const filler_colours &filler)
{
    bool written = true;
    if (strip_.partial()) {
        strip_.fill(filler);
        written = write_strip();
    }
    strip_.close();

    // The strips made room for a header of this height as they were written.
    screen_.height = strip_.strips() * TILE_Y;
    std::rewind(file_);
    write_header();
    written = output_close(file_) == 0 && written;
    file_ = nullptr;
    return written;
}

void ppm_writer::abandon()
{
    if (file_) {
        strip_.close();
        output_close(file_);
        file_ = nullptr;
    }
    output_discard();
}
