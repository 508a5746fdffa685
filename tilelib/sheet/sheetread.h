// The tile sheet reader: a GIF or PNG sheet, told apart by its first byte,
// cut into 16 x 16 tiles in reading order, and its colour table, which
// becomes the tile text file's colour lines. A broken or unusable sheet
// fails the call with its message; the tool prints it and ends with the
// status's exit status.
//
// The colour table is the sheet's own (a GIF's, an indexed PNG's palette)
// when it has at most 62 entries. A larger one needs the sheet read twice:
// first to find the colours that its tiles use, then to cut it with those
// in the table. A greyscale or truecolour PNG is read once, its tiles kept
// in a scratch file until its colours are known (read twice where no
// scratch file can be made).
#pragma once

#include <cstdio>

#include "colourindex.h"
#include "gifread.h"
#include "pixel.h"
#include "pngread.h"
#include "sheetlimits.h"
#include "spool.h"
#include "status.h"
#include "tile.h"
#include "tiletext.h"
#include "tiling.h"

// One sheet open at a time; its owner makes it, opens and closes sheets
// with it, and destroys it. Warnings go to the diagnostics it is made
// with, as they come.
class sheet_cutter {
public:
    explicit sheet_cutter(diagnostics &warnings) : warnings(warnings) {}
    ~sheet_cutter();
    sheet_cutter(const sheet_cutter &) = delete;
    sheet_cutter &operator=(const sheet_cutter &) = delete;

    // How much of a sheet this cutter takes on: none of the limits, as at
    // the start, for the tools.
    void set_limits(const sheet_limits &limits) { grid.set_limits(limits); }

    // The colour that the sheets opened from now on hold under their fully
    // transparent pixels (-t): a PNG's of alpha 0, a GIF's transparent
    // index. Null, as at the start: a PNG's are refused, a GIF's keep
    // their colour.
    void transparent_colour(const pixel *colour);

    // Opens the sheet, makes its colour table the cutter's colours and
    // decodes its first strip, or all of it when it is interlaced. Fails
    // when the file cannot be opened, the sheet is broken, or its tiles use
    // more colours than a tile text file can hold.
    status open(const char *path);

    // The next tile, in reading order; `taken` false when the sheet has no
    // more tiles or the tile just taken is a filler tile, which ends the
    // sheet. A tile of indexes is for a sheet of indexes (index_colours).
    status read_tile(tile_pixels &tile, bool &taken);
    status read_tile(tile_indexes &tile, bool &taken)
    {
        if (!replaying && format_ == input::gif)
            return gif.read_tile(tile, taken);
        return other_tile(tile, taken);
    }

    // The colour lines of the sheet open now, or closed last: its own
    // table, or the colours its tiles use when that table cannot be the
    // lines; from the close on, its own table again. A GIF without a table
    // of its own is cut with these.
    const palette &colours() const { return colours_; }

    // For a sheet of colour indexes (a GIF, an indexed PNG): the colours of
    // its 256 indexes, for text_index_keys; null for one of RGB pixels (a
    // greyscale or truecolour PNG). The tiles may then be taken as
    // indexes, as read_tile would take their colours.
    const pixel *index_colours() const;

    // Once the tiles have ended, before the close: where the sheet's own
    // table is the colour lines and the filler was found in colours other
    // than its entries 0 and 1, the order of the lines that puts the
    // filler's even colour first and its odd one second, the rest as they
    // stand (order[i] is the entry that becomes line i), and the count of
    // lines; 0 when the lines stay as they are.
    int line_order(int *order) const;

    // Releases the rows and closes the file: 0, or -1 when no sheet is
    // open or reading the file failed. Also after a failure.
    int close();

    // That reading the sheet `path`, open now or closed last, failed,
    // naming its format.
    status reading_failed(const char *path) const;

private:
    // What a sheet is read as.
    enum class input { gif, png };

    // First colours kept in order: colour lines, and the filler's two beyond.
    static constexpr int ORDERED_COLOURS = MAX_KEYS + 2;
    // The places of the first colours seen, by colour number.
    static constexpr unsigned PLACE_BITS = 7;  // 128 slots, over twice ORDERED_COLOURS
    static_assert((1u << PLACE_BITS) >= 2 * ORDERED_COLOURS, "the place index has room to spare");
    // A place beyond the first ORDERED_COLOURS colours: only tiles from the
    // filler on, which are never taken back, or too many colours, show one.
    static constexpr unsigned char BEYOND = 255;
    static_assert(ORDERED_COLOURS < BEYOND, "a place of the first colours is a byte");

    bool in_set(const pixel &p) const;
    void set_colour(const pixel &p, bool on);
    unsigned char place_of_new(const pixel &p, unsigned n);
    unsigned char place_of(const pixel &p, unsigned n);
    void note_colours(const tile_pixels &tile, unsigned char *out);
    bool replay_write(const tile_pixels &tile);
    void replay_close();
    void release_first_reading();
    status open_format(std::FILE *file, const char *path, diagnostics &open_warnings);
    int close_format();
    status cannot_open(const char *path) const;
    status readable_twice(std::FILE *file, const char *path) const;
    status png_tile_ahead(bool &ahead);
    template <class cell>
    status next_png_tile(tile<cell> &tile, bool &taken);
    status next_tile(tile_pixels &tile, bool &taken);
    void add_line(const pixel &p);
    void filler_lines();
    bool is_filler_colour(const pixel &p) const;
    void lines_of_table();
    long lines_of_pixels();
    void replay_start(long tiles, long seen);
    bool replay_tile(tile_indexes &tile);
    status first_reading(const char *path);
    status other_tile(tile_indexes &tile, bool &taken);
    void use_lines();

    diagnostics &warnings;
    // The second reading's messages are those of the first.
    dropped_diagnostics quiet;

    // The sheet's file and scratch file; they outlive the readers, which
    // close the sheet's.
    sheet_streams streams;
    cut_grid grid;
    gif_reader gif{grid, &streams};
    png_reader png{&streams};
    bool png_open = false;  // png holds a sheet
    bool see_through_given = false;
    pixel see_through = {0, 0, 0};

    input format_ = input::gif;
    // The filler found in the sheet cut, kept past its close.
    bool filler_seen = false;
    filler_colours filler = {};

    // The sheet's own colour table while the colour lines are fewer
    // entries: given back when the sheet is closed, since a GIF without a
    // table of its own is cut with the table of the sheet before.
    bool table_reduced = false;
    palette full_table;

    // The colours of the sheet being cut: its table, or the colour lines.
    palette colours_;

    // The colour lines that a first reading found, for the second.
    palette lines;
    int line_count = 0;  // past MAXCOLORMAPSIZE when there are too many

    // The first reading: the colours it has seen, a bit for each of the
    // 2^24, and the first of them in order.
    unsigned char *colour_set = nullptr;
    long colours_seen = 0;
    pixel ordered[ORDERED_COLOURS] = {};

    // The tiles of a sheet read once, a record of TILE_PIXELS places each:
    // closed when none is being written or taken back.
    tile_spool replay;
    bool replaying = false;      // the first reading is over: tiles are taken back
    long replay_tiles = 0;       // tiles to take back: those before the filler
    long replay_taken = 0;
    bool replay_failed = false;  // a read of the scratch file failed
    const char *replay_sheet = "";  // the sheet's name, for the message of that
    unsigned char line_of_place[256] = {};     // the colour line of each place
    pixel replay_colours[MAXCOLORMAPSIZE] = {};  // the colours of the lines, as indexes
    colour_index places{PLACE_BITS};
};
