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
#include "gallery.h"
#include "gifwrite.h"
#include "outfile.h"
#include "palette.h"
#include "palettefile.h"
#include "pngwrite.h"
#include "ppmwrite.h"
#include "printable.h"
#include "sheetlimits.h"
#include "tileset.h"
#include "tiletext.h"
#include "tiling.h"

namespace {

// The most strips down whose pixels a GIF's 16-bit height holds, and a
// PNG's height that sheetcut reads.
constexpr int MAX_GIF_STRIPS = MAX_GIF_SIDE / TILE_Y;
constexpr int MAX_PNG_STRIPS = MAX_PNG_SIDE / TILE_Y;

sheet_format format = sheet_format::ppm;
const char *sheet_name = nullptr;  // for messages, as they show it
std::string sheet_shown_name;      // what sheet_name points to
std::FILE *sheet = nullptr;        // the pending output (PNG, GIF); a page's PNG
std::FILE *page = nullptr;         // the pending output of a page, a tileset, an atlas
std::FILE *strips = nullptr;       // the scratch file of full strips (PNG, GIF)
bool indexing = true;              // strips go to the scratch file as indices
int indexed_strips = 0;            // strips kept as indices once indexing stopped
unsigned char *indices = nullptr;  // a row of indices
// The place among the sheet's colours (palette.h) of each entry of the
// colour lines of the file being painted: a tile of indexes goes into the
// strip through it.
unsigned char entry_places[MAXCOLORMAPSIZE];
pixel *rgb_row = nullptr;          // a row of pixels read back

// A tileset or an atlas: a PNG sheet beside it, and its file.
bool writes_tileset() { return format == sheet_format::tsx || format == sheet_format::json; }

// The formats that are a PNG or hold one.
bool encodes_png() { return format == sheet_format::png || format == sheet_format::html || writes_tileset(); }

std::string image_name;  // a tileset's sheet, as given

bool palette_tiles = false;  // a palette's files held tiles: the filler's colours come first
std::string palette_given_name;  // the palette's name as given, which names a GIMP palette

palette_file_format palette_format()
{
    return format == sheet_format::gpl   ? palette_file_format::gpl
           : format == sheet_format::pal ? palette_file_format::pal
                                         : palette_file_format::hex;
}

void report_cannot_open()
{
    if (output_refused(sheet_name) || (writes_tileset() && output_refused(image_name.c_str())))
        return;
    if (format == sheet_format::png)
        std::fprintf(stderr, "cannot open png file %s\n", sheet_name);
    else if (sheet_format_is_palette(format))
        std::fprintf(stderr, "cannot open palette file %s\n", sheet_name);
    else if (format == sheet_format::html)
        std::fprintf(stderr, "cannot open html file %s\n", sheet_name);
    else if (writes_tileset() && page)  // its sheet beside it
        std::fprintf(stderr, "cannot open png file %s\n", printable(image_name.c_str()).c_str());
    else if (format == sheet_format::tsx)
        std::fprintf(stderr, "cannot open tileset file %s\n", sheet_name);
    else if (format == sheet_format::json)
        std::fprintf(stderr, "cannot open atlas file %s\n", sheet_name);
    else
        std::fprintf(stderr, "cannot open gif file %s\n", sheet_name);
}

void report_too_many_colours()
{
    std::fprintf(stderr,
                 "gif sheet %s would have more than 256 colours, which a GIF cannot hold: paint "
                 "a png sheet instead\n",
                 sheet_name);
}

// Closes both files and releases the strip and the rows; the sheet stays
// pending. False when anything written to the sheet failed.
bool release()
{
    paint_close();
    std::free(indices);
    std::free(rgb_row);
    indices = nullptr;
    rgb_row = nullptr;
    if (strips)
        output_close(strips);
    strips = nullptr;
    bool written = !sheet || output_close(sheet) == 0;
    sheet = nullptr;
    if (format == sheet_format::html) {
        gallery_close();
        written = (!page || output_close(page) == 0) && written;
        page = nullptr;
    }
    if (writes_tileset()) {
        tileset_close();
        written = (!page || output_close(page) == 0) && written;
        page = nullptr;
    }
    return written;
}

// The encoder of the sheet's format, made for the close and gone with it.
class sheet_encoder {
public:
    explicit sheet_encoder(const pixel *see_through)
    {
        if (encodes_png()) {
            png.emplace();
            png->set_transparent(see_through);
        } else {
            gif.set_transparent(see_through);
        }
    }

    bool begin(int width, int height, int colours)
    {
        return png ? png->begin(sheet, width, height, palette_entries(), colours)
                   : gif.begin(sheet, width, height, palette_entries(), colours);
    }
    bool row_indices() { return png ? png->row_indices(indices) : gif.row(indices); }
    // Only a PNG has more colours than indices hold.
    bool row_pixels(const pixel *row) { return png && png->row_pixels(row); }
    bool end() { return png ? png->end() : gif.end(); }

private:
    std::optional<png_encoder> png;  // a GIF needs no deflate state
    gif_encoder gif;
};

// The next row of the scratch file to the encoder: indices, or RGB once
// indexing stopped; as indices when `colours` is the palette's size, as
// RGB when it is 0.
bool encode_kept_row(sheet_encoder &encoder, bool as_indices, int width, int colours)
{
    const std::size_t n = static_cast<std::size_t>(width);
    if (!as_indices)
        return std::fread(rgb_row, sizeof(pixel), n, strips) == n && encoder.row_pixels(rgb_row);
    if (std::fread(indices, 1, n, strips) != n)
        return false;
    if (colours > 0) {
        palette_remap(indices, width);
        return encoder.row_indices();
    }
    for (int x = 0; x < width; x++)
        rgb_row[x] = palette_collected_colours()[indices[x]];
    return encoder.row_pixels(rgb_row);
}

// The image from the scratch file's strips and the last strip in memory.
bool encode(bool partial, int colours, const pixel *see_through)
{
    const int width = paint_width();
    const int as_indices = indexing ? paint_strips() : indexed_strips;
    const int full_rows = paint_strips() * TILE_Y;
    // Before the encoder is made: an allocation that fails ends the run
    // past any destructor, which would leave the encoder's threads running.
    rgb_row = static_cast<pixel *>(alloc(row_bytes(width)));
    sheet_encoder encoder(see_through);
    bool ok = std::fflush(strips) == 0 && std::fseek(strips, 0, SEEK_SET) == 0;
    ok = encoder.begin(width, full_rows + (partial ? TILE_Y : 0), colours) && ok;
    for (int r = 0; ok && r < full_rows; r++)
        ok = encode_kept_row(encoder, r < as_indices * TILE_Y, width, colours);
    for (int y = 0; ok && partial && y < TILE_Y; y++)
        ok = colours > 0 ? palette_indices(paint_row(y), width, indices) && encoder.row_indices()
                         : encoder.row_pixels(paint_row(y));
    return encoder.end() && ok;
}

sheet_status close_encoded(const pixel *see_through)
{
    const bool partial = paint_partial();
    const filler_colours filler = sheet_filler();
    if (partial)
        paint_fill(filler);
    if (paint_strips() == 0 && !partial) {
        if (format == sheet_format::png)
            std::fprintf(stderr, "png sheet %s not written: the tile text files hold no tiles\n",
                         sheet_name);
        else if (format == sheet_format::html)
            std::fprintf(stderr, "html page %s not written: the tile text files hold no tiles\n",
                         sheet_name);
        else if (format == sheet_format::tsx)
            std::fprintf(stderr, "tileset %s not written: the tile text files hold no tiles\n",
                         sheet_name);
        else if (format == sheet_format::json)
            std::fprintf(stderr, "atlas %s not written: the tile text files hold no tiles\n",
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
            report_too_many_colours();
            release();
            return sheet_status::refused;
        }
        colours = 0;  // RGB
    }
    const int height = (paint_strips() + (partial ? 1 : 0)) * TILE_Y;
    bool encoded = encode(partial, colours, see_through);
    if (writes_tileset())
        encoded = encoded && tileset_write(page, image_name.c_str(), paint_width(), height,
                                           paint_width() / TILE_X);
    if (format == sheet_format::html)
        encoded = encoded && std::fflush(sheet) == 0 && std::fseek(sheet, 0, SEEK_SET) == 0 &&
                  gallery_write(page, sheet);
    return release() && encoded ? sheet_status::ok : sheet_status::write_failed;
}

// What a tile meets before its slot, of a PNG, GIF or page.
sheet_status before_slot()
{
    // Refused at the first tile past the last strip a GIF holds, rather
    // than after painting every tile.
    if (format == sheet_format::gif && paint_strips() == MAX_GIF_STRIPS) {
        const int across = paint_width() / TILE_X;
        std::fprintf(stderr,
                     "gif sheet %s would be over 65535 pixels high: at most %d tiles fit at %d "
                     "tiles across\n",
                     sheet_name, MAX_GIF_STRIPS * across, across);
        return sheet_status::refused;
    }
    if ((format == sheet_format::png || writes_tileset()) && paint_strips() == MAX_PNG_STRIPS) {
        const int across = paint_width() / TILE_X;
        std::fprintf(stderr,
                     "png sheet %s would be over 16777216 pixels high: at most %lld tiles fit at %d "
                     "tiles across\n",
                     sheet_name, static_cast<long long>(MAX_PNG_STRIPS) * across, across);
        return sheet_status::refused;
    }
    if (format == sheet_format::html && !gallery_tile(text_tile_name()))
        return sheet_status::write_failed;
    if (writes_tileset() && !tileset_tile(text_tile_name()))
        return sheet_status::write_failed;
    return sheet_status::ok;
}

// The full strip to the scratch file, and a new one begun.
sheet_status write_strip()
{
    const int width = paint_width();
    const std::size_t n = static_cast<std::size_t>(width);
    for (int y = 0; y < TILE_Y; y++) {
        bool written;
        if (paint_indexed()) {
            // Its indexes are the places in the order of appearance already.
            written = std::fwrite(paint_index_row(y), 1, n, strips) == n;
        } else {
            written = std::fwrite(paint_row(y), sizeof(pixel), n, strips) == n;
        }
        if (!written)
            return sheet_status::write_failed;
    }
    paint_next_strip();
    return sheet_status::ok;
}

}  // namespace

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

int sheet_open(const char *name, int across)
{
    format = sheet_format_of(name);
    sheet_shown_name = printable(name);
    sheet_name = sheet_shown_name.c_str();
    if (format == sheet_format::ppm) {
        tiles_across = across;
        return fopen_ppm_file(name, "w+b");
    }
    if (sheet_format_is_palette(format)) {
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
        palette_file_reset();
        palette_tiles = false;
        palette_given_name = name;
        return 1;
    }
    if (format == sheet_format::gif && across > MAX_GIF_TILES_ACROSS) {
        std::fprintf(stderr,
                     "gif sheet %s would be %d pixels wide; a GIF holds 65535: at most %d tiles "
                     "across\n",
                     sheet_name, across * TILE_X, MAX_GIF_TILES_ACROSS);
        return 0;
    }
    if (format == sheet_format::html) {
        page = output_open(name);
        sheet = page ? output_scratch(name) : nullptr;
        if (sheet && !gallery_open(name, across)) {
            output_close(sheet);
            sheet = nullptr;
        }
    } else if (writes_tileset()) {
        // Both files pending, each replacing its target at the commit.
        image_name = tileset_image_name(name);
        page = output_open(name);
        sheet = page ? output_open(image_name.c_str()) : nullptr;
        if (sheet && !tileset_open(name, format == sheet_format::tsx ? tileset_format::tsx
                                                                     : tileset_format::json)) {
            output_close(sheet);
            sheet = nullptr;
        }
    } else {
        sheet = output_open(name);
    }
    if (!sheet) {
        report_cannot_open();
        release();  // pending, for the caller to discard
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
    palette_reset();
    indexing = true;
    indexed_strips = 0;
    paint_open(across);
    paint_index_colours(palette_collected_colours());
    indices = static_cast<unsigned char *>(alloc(static_cast<std::size_t>(paint_width())));
    return 1;
}

sheet_status sheet_colours(const char *txtfile)
{
    if (format == sheet_format::ppm)
        return sheet_status::ok;
    if (sheet_format_is_palette(format)) {
        palette_file_colours(txtfile);
        return sheet_status::ok;
    }
    if (format == sheet_format::html)
        gallery_file(txtfile);
    if (writes_tileset())
        tileset_file(txtfile);
    palette_collect();
    if (palette_collected() > MAX_PALETTE) {
        if (format == sheet_format::gif) {
            report_too_many_colours();
            return sheet_status::refused;
        }
        if (indexing) {
            indexing = false;
            indexed_strips = paint_strips();
        }
    }
    palette_collected_entries(entry_places);
    return sheet_status::ok;
}

sheet_status sheet_place(const tile_pixels &tile)
{
    if (format == sheet_format::ppm)
        return write_ppm_tile(tile) ? sheet_status::ok : sheet_status::write_failed;
    if (sheet_format_is_palette(format)) {
        palette_tiles = true;
        return sheet_status::ok;
    }
    const sheet_status status = before_slot();
    if (status != sheet_status::ok || !paint_place(tile))
        return status;
    return write_strip();
}

bool sheet_takes_indexes() { return indexing && format != sheet_format::ppm; }

sheet_status sheet_place_indexes(const tile_indexes &tile)
{
    if (sheet_format_is_palette(format)) {
        palette_tiles = true;
        return sheet_status::ok;
    }
    const sheet_status status = before_slot();
    if (status != sheet_status::ok || !paint_place_indexes(tile, entry_places))
        return status;
    return write_strip();
}

// Entries 0 and 1 of the main colormap as they stand, whatever its count,
// as the PPM writer paints them.
filler_colours sheet_filler()
{
    return {{MainColorMap[0][0], MainColorMap[1][0], MainColorMap[2][0]},
            {MainColorMap[0][1], MainColorMap[1][1], MainColorMap[2][1]}};
}

sheet_status sheet_close(const pixel *see_through)
{
    if (format == sheet_format::ppm) {
        // A PPM of no rows is no picture to its readers, as with PNG and GIF.
        if (paint_strips() == 0 && !paint_partial()) {
            std::fprintf(stderr, "ppm sheet %s not written: the tile text files hold no tiles\n",
                         sheet_name);
            abandon_ppm_file();
            return sheet_status::refused;
        }
        return fclose_ppm_file() == 0 ? sheet_status::ok : sheet_status::write_failed;
    }
    if (sheet_format_is_palette(format)) {
        // As a PNG sheet's palette, the filler's colours first where there
        // are tiles; without, the colours alone.
        const filler_colours filler = sheet_filler();
        const bool written = palette_file_write(sheet, palette_format(), palette_given_name.c_str(),
                                                palette_tiles ? &filler : nullptr);
        return release() && written ? sheet_status::ok : sheet_status::write_failed;
    }
    return close_encoded(see_through);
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
        std::fprintf(stderr, "error writing ppm file %s\n", printable(name).c_str());
        break;
    case sheet_format::png:
        std::fprintf(stderr, "error writing png file %s\n", printable(name).c_str());
        break;
    case sheet_format::gif:
        std::fprintf(stderr, "error writing gif file %s\n", printable(name).c_str());
        break;
    case sheet_format::html:
        std::fprintf(stderr, "error writing html file %s\n", printable(name).c_str());
        break;
    case sheet_format::gpl:
    case sheet_format::pal:
    case sheet_format::hex:
        std::fprintf(stderr, "error writing palette file %s\n", printable(name).c_str());
        break;
    case sheet_format::tsx:
        std::fprintf(stderr, "error writing tileset file %s\n", printable(name).c_str());
        break;
    case sheet_format::json:
        std::fprintf(stderr, "error writing atlas file %s\n", printable(name).c_str());
        break;
    }
}
