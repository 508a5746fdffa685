// A PPM is written strip by strip as the tiles come (ppmwrite.cpp). PNG and
// GIF need the height and the palette before their first row, and both are
// known only at the end: their full strips wait in a scratch file beside
// the sheet, and at the close the encoder writes the sheet from there, the
// last strip, filler and all, from memory. Memory holds one strip and a row
// or two whatever the number of tiles.
//
// The scratch file holds a byte a pixel, its colour's place in the order
// of appearance (palette.h), which the palette maps to its own at the
// close: a third of the RGB, to write and to read back. Once a sheet has
// more colours than an index holds, which can only be a PNG (a GIF is
// refused), the strips from then on are kept as RGB, and the PNG is RGB.
//
// A gallery page is a PNG sheet written to a second scratch file instead
// of the output, which at the close goes into the page (gallery.h), the
// pending output.
#include "sheetwrite.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "alloc.h"
#include "cmdline.h"
#include "gifwrite.h"
#include "messages.h"
#include "outfile.h"
#include "pngwrite.h"
#include "printable.h"
#include "sheetlimits.h"
#include "tiletext.h"
#include "tiling.h"

namespace {

// The most strips down whose pixels a GIF's 16-bit height holds, and a
// PNG's height that sheetcut reads.
constexpr int MAX_GIF_STRIPS = MAX_GIF_SIDE / TILE_Y;
constexpr int MAX_PNG_STRIPS = MAX_PNG_SIDE / TILE_Y;

}  // namespace

// The encoder of the sheet's format, made for the close and gone with it.
class sheet_painter::encoder {
public:
    encoder(bool png, const pixel *see_through)
    {
        if (png) {
            png_.emplace();
            png_->set_transparent(see_through);
        } else {
            gif_.set_transparent(see_through);
        }
    }

    bool begin(std::FILE *out, int width, int height, const pixel *palette, int colours)
    {
        return png_ ? png_->begin(out, width, height, palette, colours)
                    : gif_.begin(out, width, height, palette, colours);
    }
    bool row_indices(unsigned char *indices) { return png_ ? png_->row_indices(indices) : gif_.row(indices); }
    // Only a PNG has more colours than indices hold.
    bool row_pixels(const pixel *row) { return png_ && png_->row_pixels(row); }
    bool end() { return png_ ? png_->end() : gif_.end(); }

private:
    std::optional<png_encoder> png_;  // a GIF needs no deflate state
    gif_encoder gif_;
};

palette_file_format sheet_painter::palette_format() const
{
    return format_ == sheet_format::gpl   ? palette_file_format::gpl
           : format_ == sheet_format::pal ? palette_file_format::pal
                                          : palette_file_format::hex;
}

status sheet_painter::cannot_open() const
{
    const char *name = shown_name_.c_str();
    status refused = output_refusal(name);
    if (refused && writes_tileset())
        refused = output_refusal(image_name_.c_str());
    if (!refused)
        return refused;
    if (format_ == sheet_format::png)
        return status::failure(MSG_CANNOT_OPEN_PNG_FILE, name);
    if (sheet_format_is_palette(format_))
        return status::failure(MSG_CANNOT_OPEN_PALETTE_FILE, name);
    if (format_ == sheet_format::html)
        return status::failure(MSG_CANNOT_OPEN_HTML_FILE, name);
    if (writes_tileset() && page_)  // its sheet beside it
        return status::failure(MSG_CANNOT_OPEN_PNG_FILE, printable(image_name_.c_str()).c_str());
    if (format_ == sheet_format::tsx)
        return status::failure(MSG_CANNOT_OPEN_TILESET_FILE, name);
    if (format_ == sheet_format::json)
        return status::failure(MSG_CANNOT_OPEN_ATLAS_FILE, name);
    return status::failure(MSG_CANNOT_OPEN_GIF_FILE, name);
}

status sheet_painter::too_many_colours() const
{
    return status::failure(MSG_GIF_SHEET_WOULD_HAVE_MORE_THAN_256,
                           shown_name_.c_str());
}

// Closes both files and releases the strip and the rows; the sheet stays
// pending. False when anything written to the sheet failed.
bool sheet_painter::release()
{
    strip_.close();
    std::free(indices_);
    std::free(rgb_row_);
    indices_ = nullptr;
    rgb_row_ = nullptr;
    strips_.close();
    bool written = !sheet_ || output_close(sheet_) == 0;
    sheet_ = nullptr;
    if (format_ == sheet_format::html) {
        gallery_.close();
        written = (!page_ || output_close(page_) == 0) && written;
        page_ = nullptr;
    }
    if (writes_tileset()) {
        tileset_.close();
        written = (!page_ || output_close(page_) == 0) && written;
        page_ = nullptr;
    }
    return written;
}

// The next row of the scratch file to the encoder: indices, or RGB once
// indexing stopped; as indices when `colours` is the palette's size, as
// RGB when it is 0.
bool sheet_painter::encode_kept_row(encoder &to, bool as_indices, int width, int colours)
{
    const std::size_t n = static_cast<std::size_t>(width);
    if (!as_indices)
        return strips_.take(rgb_row_, n * sizeof(pixel)) && to.row_pixels(rgb_row_);
    if (!strips_.take(indices_, n))
        return false;
    if (colours > 0) {
        palette_.remap(indices_, width);
        return to.row_indices(indices_);
    }
    const pixel *collected = palette_.collected_colours();
    for (int x = 0; x < width; x++)
        rgb_row_[x] = collected[indices_[x]];
    return to.row_pixels(rgb_row_);
}

// The image from the scratch file's strips and the last strip in memory.
bool sheet_painter::encode(bool partial, int colours, const pixel *see_through)
{
    const int width = strip_.width();
    const int as_indices = indexing_ ? strip_.strips() : indexed_strips_;
    const int full_rows = strip_.strips() * TILE_Y;
    encoder to(encodes_png(), see_through);
    bool ok = strips_.rewind();
    ok = to.begin(sheet_, width, full_rows + (partial ? TILE_Y : 0), palette_.entries(), colours) && ok;
    for (int r = 0; ok && r < full_rows; r++)
        ok = encode_kept_row(to, r < as_indices * TILE_Y, width, colours);
    for (int y = 0; ok && partial && y < TILE_Y; y++)
        ok = colours > 0 ? palette_.indices(strip_.row(y), width, indices_) && to.row_indices(indices_)
                         : to.row_pixels(strip_.row(y));
    return to.end() && ok;
}

status sheet_painter::close_encoded(const pixel *see_through)
{
    const bool partial = strip_.partial();
    if (partial)
        strip_.fill(filler_);
    const char *name = shown_name_.c_str();
    if (strip_.strips() == 0 && !partial) {
        status refused;
        if (format_ == sheet_format::png)
            refused = status::failure(MSG_PNG_SHEET_NOT_WRITTEN_THE_TILE_TEXT, name);
        else if (format_ == sheet_format::html)
            refused = status::failure(MSG_HTML_PAGE_NOT_WRITTEN_THE_TILE_TEXT, name);
        else if (format_ == sheet_format::tsx)
            refused = status::failure(MSG_TILESET_NOT_WRITTEN_THE_TILE_TEXT_FILES, name);
        else if (format_ == sheet_format::json)
            refused = status::failure(MSG_ATLAS_NOT_WRITTEN_THE_TILE_TEXT_FILES, name);
        else
            refused = status::failure(MSG_GIF_SHEET_NOT_WRITTEN_THE_TILE_TEXT, name);
        release();
        return refused;
    }
    int colours = palette_.build(partial ? &filler_ : nullptr);
    if (colours > MAX_PALETTE) {
        if (format_ == sheet_format::gif) {
            release();
            return too_many_colours();
        }
        colours = 0;  // RGB
    }
    const int height = (strip_.strips() + (partial ? 1 : 0)) * TILE_Y;
    // Before the encoder is made, whose threads a failure must not leave
    // running.
    rgb_row_ = static_cast<pixel *>(try_alloc(row_bytes(strip_.width())));
    if (!rgb_row_) {
        release();
        return alloc_failure(row_bytes(strip_.width()));
    }
    bool encoded = encode(partial, colours, see_through);
    if (writes_tileset())
        encoded = encoded && tileset_.write(page_, image_name_.c_str(), strip_.width(), height,
                                            strip_.width() / TILE_X);
    if (format_ == sheet_format::html) {
        gallery_.checkerboard(see_through != nullptr);
        encoded = encoded && std::fflush(sheet_) == 0 && std::fseek(sheet_, 0, SEEK_SET) == 0 &&
                  gallery_.write(page_, sheet_);
    }
    return release() && encoded ? status() : write_failed();
}

// What a tile meets before its slot, of a PNG, GIF or page.
status sheet_painter::before_slot(const char *name)
{
    // Refused at the first tile past the last strip a GIF holds, rather
    // than after painting every tile.
    if (format_ == sheet_format::gif && strip_.strips() == MAX_GIF_STRIPS) {
        const int across = strip_.width() / TILE_X;
        return status::failure(MSG_GIF_SHEET_WOULD_BE_OVER_65535_PIXELS,
                               shown_name_.c_str(), MAX_GIF_STRIPS * across, across);
    }
    if ((format_ == sheet_format::png || writes_tileset()) && strip_.strips() == MAX_PNG_STRIPS) {
        const int across = strip_.width() / TILE_X;
        return status::failure(MSG_PNG_SHEET_WOULD_BE_OVER_16777216_PIXELS,
                               shown_name_.c_str(), static_cast<long long>(MAX_PNG_STRIPS) * across, across);
    }
    if (format_ == sheet_format::html && !gallery_.tile(name))
        return write_failed();
    if (writes_tileset() && !tileset_.tile(name))
        return write_failed();
    return status();
}

// The full strip to the scratch file, and a new one begun.
status sheet_painter::write_strip()
{
    const int width = strip_.width();
    const std::size_t n = static_cast<std::size_t>(width);
    for (int y = 0; y < TILE_Y; y++) {
        bool written;
        if (strip_.indexed()) {
            // Its indexes are the places in the order of appearance already.
            written = strips_.put(strip_.index_row(y), n);
        } else {
            written = strips_.put(strip_.row(y), n * sizeof(pixel));
        }
        if (!written)
            return write_failed();
    }
    strip_.next_strip();
    return status();
}

sheet_format sheet_format_of(const char *name)
{
    if (has_extension(name, ".png"))
        return sheet_format::png;
    if (has_extension(name, ".gif"))
        return sheet_format::gif;
    if (has_extension(name, ".html"))
        return sheet_format::html;
    if (has_extension(name, ".gpl"))
        return sheet_format::gpl;
    if (has_extension(name, ".pal"))
        return sheet_format::pal;
    if (has_extension(name, ".hex"))
        return sheet_format::hex;
    if (has_extension(name, ".tsx"))
        return sheet_format::tsx;
    if (has_extension(name, ".json"))
        return sheet_format::json;
    return sheet_format::ppm;
}

bool sheet_format_is_palette(sheet_format format)
{
    return format == sheet_format::gpl || format == sheet_format::pal || format == sheet_format::hex;
}

std::string sheet_image_of(const char *name)
{
    const sheet_format f = sheet_format_of(name);
    return f == sheet_format::tsx || f == sheet_format::json ? tileset_image_name(name) : std::string();
}

std::size_t sheet_strip_bytes(sheet_format format, int across)
{
    // A palette paints no strip.
    if (sheet_format_is_palette(format))
        return 0;
    const std::size_t column = format == sheet_format::ppm ? PPM_COLUMN_BYTES : PNG_COLUMN_BYTES;
    return static_cast<std::size_t>(across) * TILE_X * column;
}

int sheet_most_tiles_across(sheet_format format)
{
    switch (format) {
    case sheet_format::ppm:
        return MAX_PPM_TILES_ACROSS;
    case sheet_format::gif:
        return MAX_GIF_TILES_ACROSS;
    case sheet_format::png:
    case sheet_format::html:
    case sheet_format::gpl:
    case sheet_format::pal:
    case sheet_format::hex:
    case sheet_format::tsx:
    case sheet_format::json:
        break;
    }
    return MAX_PNG_TILES_ACROSS;
}

void sheet_painter::paint_with(const palette &main)
{
    main_colours_ = main.count;
    filler_ = main.filler();
}

status sheet_painter::open_palette_file(const char *name)
{
    sheet_ = output_open(name);
    if (!sheet_)
        return cannot_open();
    if (main_colours_ == 0) {
        release();  // pending, for the caller to discard
        return status::failure(MSG_NO_COLORMAP_SET_YET);
    }
    palette_file_.reset();
    palette_tiles_ = false;
    return status();
}

// Leaves sheet_ null when any output of the image's could not be opened.
void sheet_painter::open_image_outputs(const char *name, int across)
{
    if (format_ == sheet_format::html) {
        page_ = output_open(name);
        sheet_ = page_ ? output_scratch(name) : nullptr;
        if (sheet_ && !gallery_.open(name, across)) {
            output_close(sheet_);
            sheet_ = nullptr;
        }
    } else if (writes_tileset()) {
        // Both files pending, each replacing its target at the commit.
        image_name_ = tileset_image_name(name);
        page_ = output_open(name);
        sheet_ = page_ ? output_open(image_name_.c_str()) : nullptr;
        if (sheet_ && !tileset_.open(name, format_ == sheet_format::tsx ? tileset_format::tsx
                                                                          : tileset_format::json)) {
            output_close(sheet_);
            sheet_ = nullptr;
        }
    } else {
        sheet_ = output_open(name);
    }
}

status sheet_painter::begin_strips(const char *name, int across)
{
    if (!strips_.open(name)) {
        const status refused = cannot_open();
        release();
        return refused;
    }
    palette_.reset();
    indexing_ = true;
    indexed_strips_ = 0;
    status opened = strip_.open(across);
    if (opened)
        opened = strip_.index_colours(palette_.collected_colours());
    if (!opened)
        return opened;
    indices_ = static_cast<unsigned char *>(try_alloc(static_cast<std::size_t>(strip_.width())));
    return indices_ ? status() : alloc_failure(static_cast<std::size_t>(strip_.width()));
}

status sheet_painter::open(const char *name, int across)
{
    format_ = sheet_format_of(name);
    given_name_ = name;
    shown_name_ = printable(name);
    if (format_ == sheet_format::ppm)
        return ppm_.open(name, across, main_colours_ != 0);
    if (sheet_format_is_palette(format_))
        return open_palette_file(name);
    if (format_ == sheet_format::gif && across > MAX_GIF_TILES_ACROSS)
        return status::failure(MSG_GIF_SHEET_WOULD_BE_PIXELS_WIDE_A,
                               shown_name_.c_str(), across * TILE_X, MAX_GIF_TILES_ACROSS);
    open_image_outputs(name, across);
    if (!sheet_) {
        const status refused = cannot_open();
        release();  // pending, for the caller to discard
        return refused;
    }
    if (main_colours_ == 0) {
        release();  // pending, for the caller to discard
        return status::failure(MSG_NO_COLORMAP_SET_YET);
    }
    return begin_strips(name, across);
}

status sheet_painter::colours(const char *txtfile, const palette &lines, const char *keys)
{
    if (format_ == sheet_format::ppm)
        return status();
    if (sheet_format_is_palette(format_)) {
        palette_file_.colours(txtfile, lines, keys);
        return status();
    }
    if (format_ == sheet_format::html)
        gallery_.file(txtfile);
    if (writes_tileset())
        tileset_.file(txtfile);
    palette_.collect(lines);
    if (palette_.collected() > MAX_PALETTE) {
        if (format_ == sheet_format::gif)
            return too_many_colours();
        if (indexing_) {
            indexing_ = false;
            indexed_strips_ = strip_.strips();
        }
    }
    palette_.collected_entries(lines, entry_places_);
    return status();
}

status sheet_painter::place(const tile_pixels &tile, const char *name)
{
    if (format_ == sheet_format::ppm)
        return ppm_.place(tile) ? status() : write_failed();
    if (sheet_format_is_palette(format_)) {
        palette_tiles_ = true;
        return status();
    }
    status placed = before_slot(name);
    if (!placed || !strip_.place(tile))
        return placed;
    return write_strip();
}

status sheet_painter::place(const tile_indexes &tile, const char *name)
{
    if (sheet_format_is_palette(format_)) {
        palette_tiles_ = true;
        return status();
    }
    status placed = before_slot(name);
    if (!placed || !strip_.place(tile, entry_places_))
        return placed;
    return write_strip();
}

status sheet_painter::close(const pixel *see_through)
{
    if (format_ == sheet_format::ppm) {
        // A PPM of no rows is no picture to its readers, as with PNG and GIF.
        if (strip_.strips() == 0 && !strip_.partial()) {
            const status refused =
                status::failure(MSG_PPM_SHEET_NOT_WRITTEN_THE_TILE_TEXT, shown_name_.c_str());
            ppm_.abandon();
            return refused;
        }
        return ppm_.close(filler_) ? status() : write_failed();
    }
    if (sheet_format_is_palette(format_)) {
        // As a PNG sheet's palette, the filler's colours first where there
        // are tiles; without, the colours alone.
        const bool written =
            palette_file_.write(sheet_, palette_format(), given_name_.c_str(), palette_tiles_ ? &filler_ : nullptr);
        return release() && written ? status() : write_failed();
    }
    return close_encoded(see_through);
}

void sheet_painter::abandon()
{
    if (format_ == sheet_format::ppm) {
        ppm_.abandon();
        return;
    }
    release();
    output_discard();
}

status sheet_write_error(const char *name)
{
    const std::string shown = printable(name);
    switch (sheet_format_of(name)) {
    case sheet_format::ppm:
        break;
    case sheet_format::png:
        return status::failure(MSG_ERROR_WRITING_PNG_FILE, shown.c_str());
    case sheet_format::gif:
        return status::failure(MSG_ERROR_WRITING_GIF_FILE, shown.c_str());
    case sheet_format::html:
        return status::failure(MSG_ERROR_WRITING_HTML_FILE, shown.c_str());
    case sheet_format::gpl:
    case sheet_format::pal:
    case sheet_format::hex:
        return status::failure(MSG_ERROR_WRITING_PALETTE_FILE, shown.c_str());
    case sheet_format::tsx:
        return status::failure(MSG_ERROR_WRITING_TILESET_FILE, shown.c_str());
    case sheet_format::json:
        return status::failure(MSG_ERROR_WRITING_ATLAS_FILE, shown.c_str());
    }
    return status::failure(MSG_ERROR_WRITING_PPM_FILE, shown.c_str());
}
