// The sheet that sheetpaint writes, in the format its name asks for by
// its extension, in any case: ".png" a PNG, ".gif" a GIF, ".html" a
// gallery page (gallery.h) that holds the sheet as a PNG, anything else a
// binary PPM; ".gpl", ".pal" or ".hex" the files' palette instead of a
// sheet (palettefile.h); ".tsx" a Tiled tileset and ".json" a JSON atlas,
// each with its PNG sheet beside it (tileset.h). Tiles go in one at a time; the sheet is a pending output
// (outfile.h) that the caller commits or discards.
#pragma once

#include <cstddef>
#include <string>

#include "pixel.h"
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

// What placing a tile, taking a file's colours or closing came to.
enum class sheet_status {
    ok,
    write_failed,  // the sheet could not be written: see sheet_write_error
    refused,       // the format cannot hold this sheet; the message is out
};

// Opens the sheet `name`, `across` tiles a strip, once the first tile
// text file's colour lines are in the main colormap: 1, or 0 after a
// message.
int sheet_open(const char *name, int across);

// Takes the colour lines of the tile text file `txtfile` just opened (the
// current colormap) into the sheet's colours; once for each file, after
// sheet_open. Its tiles follow.
sheet_status sheet_colours(const char *txtfile);

// Places the tile in the next slot; a page takes the name of its header
// from the reader (text_tile_name).
sheet_status sheet_place(const tile_pixels &tile);

// The same for a tile of the entries of the colour lines of the file just
// taken (read_text_tile_indexes). A PNG or GIF of at most 256 colours keeps
// its pixels as indexes, with no colour looked up; a PPM or a PNG of more
// needs the colours, which a tile of pixels gives at less cost: true while
// the sheet takes indexes so, for each file after sheet_colours; tiles of
// indexes are placed only then.
bool sheet_takes_indexes();
sheet_status sheet_place_indexes(const tile_indexes &tile);

// The filler's colours, once the last file's colour lines are read.
filler_colours sheet_filler();

// Completes the last strip with the filler, writes what is still to be
// written and closes the sheet, which stays pending; refused, in every
// format, when the files held no tiles. A PNG or GIF makes `see_through`
// transparent; null for none.
sheet_status sheet_close(const pixel *see_through);

// Ends a run that failed: the sheet, if begun, is closed, and every
// pending output discarded.
void sheet_abandon();

// Reports that the sheet `name` could not be written.
void sheet_write_error(const char *name);
