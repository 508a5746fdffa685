// The sheet that sheetpaint writes, in the format its name asks for by
// its extension, in any case: ".png" a PNG, ".gif" a GIF, ".html" a
// gallery page (gallery.h) that holds the sheet as a PNG, anything else a
// binary PPM; ".gpl", ".pal" or ".hex" the files' palette instead of a
// sheet (palettefile.h); ".tsx" a Tiled tileset and ".json" a JSON atlas,
// each with its PNG sheet beside it (tileset.h). Tiles go in one at a time; the sheet is a pending output
// (outfile.h) that the caller commits or discards.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "gallery.h"
#include "colourcollect.h"
#include "palettefile.h"
#include "pixel.h"
#include "ppmwrite.h"
#include "spool.h"
#include "status.h"
#include "tile.h"
#include "tiletext.h"
#include "tileset.h"
#include "tiling.h"

enum class sheet_format { ppm, png, gif, html, gpl, pal, hex, tsx, json };

sheet_format sheet_format_of(const char *name);

// Whether the format is a palette file rather than a picture.
bool sheet_format_is_palette(sheet_format format);

// The PNG sheet that a tileset or atlas `name` writes beside it, "" for
// the other formats, whose sheet is `name` itself.
std::string sheet_image_of(const char *name);

// The bytes that a strip of `across` tiles holds, with the rows that go
// with it, in a sheet of `format`; and the most tiles across that the
// format allows within the budget, and sheetcut reads (sheetlimits.h).
std::size_t sheet_strip_bytes(sheet_format format, int across);
int sheet_most_tiles_across(sheet_format format);

// The status that tells that the sheet `name` could not be written.
status sheet_write_error(const char *name);

// One sheet being painted, from its open to its close or abandon; two can
// be painted at once. A call that fails returns the message to print: the
// sheet cannot be written, or its format cannot hold it.
class sheet_painter {
public:
    sheet_painter() = default;
    // Closes what is still open; an output left pending stays so.
    ~sheet_painter() { release(); }
    sheet_painter(const sheet_painter &) = delete;
    sheet_painter &operator=(const sheet_painter &) = delete;

    // The colours the sheet is painted with, the main palette's: how many
    // it holds, and its filler (entries 0 and 1 as they stand, whatever
    // that count). Given again after each file's colour lines are merged
    // in; the sheet opens only once there are some.
    void paint_with(const palette &main);

    // Opens the sheet `name`, `across` tiles a strip, once the first tile
    // text file's colours are given.
    status open(const char *name, int across);

    // Takes the colour lines of the tile text file `txtfile` just opened:
    // the entries of `lines`, bound to `keys`; once for each file, after
    // open. Its tiles follow.
    status colours(const char *txtfile, const palette &lines, const char *keys);

    // Places the tile in the next slot; `name`, its header's as the reader
    // gave it (text_tile_name), is what a page or a tileset shows.
    status place(const tile_pixels &tile, const char *name);

    // The same for a tile of the entries of the colour lines of the file
    // just taken (read_text_tile into a tile of indexes). A PNG or GIF of
    // at most 256 colours keeps its pixels as indexes, with no colour
    // looked up; a PPM or a PNG of more needs the colours, which a tile of
    // pixels gives at less cost: true while the sheet takes indexes so,
    // for each file after colours; tiles of indexes are placed only then.
    bool takes_indexes() const { return indexing_ && format_ != sheet_format::ppm; }
    status place(const tile_indexes &tile, const char *name);

    // The filler's colours, once the last file's colours are given.
    filler_colours filler() const { return filler_; }

    // Completes the last strip with the filler, writes what is still to be
    // written and closes the sheet, which stays pending; refused, in every
    // format, when the files held no tiles. A PNG or GIF makes
    // `see_through` transparent, and a page shows a checkerboard behind
    // it; null for none.
    status close(const pixel *see_through);

    // Ends a run that failed: the sheet, if begun, is closed, and every
    // pending output discarded.
    void abandon();

private:
    class encoder;

    bool writes_tileset() const { return format_ == sheet_format::tsx || format_ == sheet_format::json; }
    bool encodes_png() const
    {
        return format_ == sheet_format::png || format_ == sheet_format::html || writes_tileset();
    }
    palette_file_format palette_format() const;
    status cannot_open() const;
    status too_many_colours() const;
    status open_palette_file(const char *name);
    void open_image_outputs(const char *name, int across);
    status begin_strips(const char *name, int across);
    status write_failed() const { return sheet_write_error(given_name_.c_str()); }
    bool release();
    bool encode_kept_row(encoder &to, bool as_indices, int width, int colours);
    bool encode(bool partial, int colours, const pixel *see_through);
    status close_encoded(const pixel *see_through);
    status before_slot(const char *name);
    status write_strip();

    sheet_format format_ = sheet_format::ppm;
    std::string given_name_;   // as given
    std::string shown_name_;   // for messages, as they show it
    int main_colours_ = 0;     // entries of the main palette
    filler_colours filler_ = {};
    std::FILE *sheet_ = nullptr;   // the pending output (PNG, GIF); a page's PNG
    std::FILE *page_ = nullptr;    // the pending output of a page, a tileset, an atlas
    tile_spool strips_;            // the full strips (PNG, GIF), a record a row
    bool indexing_ = true;         // strips go to the scratch file as indices
    int indexed_strips_ = 0;       // strips kept as indices once indexing stopped
    unsigned char *indices_ = nullptr;  // a row of indices
    pixel *rgb_row_ = nullptr;          // a row of pixels read back
    // The place among the sheet's colours of each entry of the colour lines
    // of the file being painted: a tile of indexes goes into the strip
    // through it.
    unsigned char entry_places_[MAXCOLORMAPSIZE] = {};
    std::string image_name_;      // a tileset's sheet, as given
    bool palette_tiles_ = false;  // a palette's files held tiles: the filler's colours come first

    paint_strip strip_;
    ppm_writer ppm_{strip_};
    palette_collection palette_;
    palette_file palette_file_;
    gallery gallery_;
    tileset tileset_;
};
