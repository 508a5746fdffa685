// The tile sheet reader: a GIF sheet cut into 16 x 16 tiles in reading
// order. A broken or unusable GIF fails the call with its message; the
// warnings of a sheet go to the diagnostics its open is given.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "lzw.h"
#include "palette.h"
#include "pixel.h"
#include "status.h"
#include "tile.h"
#include "tiling.h"

// One sheet at a time, cut through the grid its owner hands in; its owner
// makes it, opens and closes sheets with it, and destroys it. The streams
// it closes have their buffers from `streams`, when given.
class gif_reader {
public:
    explicit gif_reader(cut_grid &grid, sheet_streams *streams = nullptr) : grid(grid), streams(streams) {}
    gif_reader(const gif_reader &) = delete;
    gif_reader &operator=(const gif_reader &) = delete;
    ~gif_reader() { close(); }

    // Opens the sheet and reads it as open_stream does, with the table of
    // the sheet before. Fails also when the file cannot be opened.
    status open(const char *path, diagnostics &warnings);

    // Reads the header and colour table of the sheet open as `file` (by
    // the sheet reader, which looked at its first byte), from where it
    // stands, and decodes its first strip, or all of it when it is
    // interlaced; `file` is closed by close. `path` names it in messages.
    // The sheet's table is `before`, the table of the sheet before, with
    // the sheet's own entries read over it: a GIF without a table of its
    // own is cut with that one. Fails when the sheet is broken. The
    // sheet's warnings go to `warnings` until the close or warnings_to.
    status open_stream(std::FILE *file, const char *path, diagnostics &warnings, const palette &before);

    // Where the open sheet's warnings go from now on.
    void warnings_to(diagnostics &warnings) { this->warnings = &warnings; }

    // The colour that the transparent index of the sheets opened from now
    // on (their Graphic Control Extension's) stands for, whatever colour
    // their table stores under it; null, as at the start, keeps that
    // stored colour.
    void transparent_colour(const pixel *colour);

    // The next tile, in reading order; `taken` false when the sheet has no
    // more tiles or the tile just taken is a filler tile, which ends the
    // sheet. A tile of indexes gets them as the sheet holds them, into
    // index_colours: the first reader of tiles that need no colour of
    // their own.
    status read_tile(tile_pixels &tile, bool &taken);
    status read_tile(tile_indexes &tile, bool &taken)
    {
        int next;
        status st = next_tile(tile, next);
        taken = next > 0;
        return st;
    }

    // The colour table that the sheet was opened with, its transparent
    // index the -t colour: its own entries, and past them those of the
    // table before, which no pixel shows (a sheet with an index past its
    // table is refused).
    const palette &table() const { return table_; }

    // The colour of each of the 256 indexes: the table's.
    const pixel *index_colours() const { return table_.colours; }

    // Releases the row buffers and closes the file: 0, or -1 when no sheet
    // is open or reading the file failed.
    int close();

private:
    static constexpr int COLOURS = 256;  // indexes of a byte

    int data_block(unsigned char *buf);
    void skip_sub_blocks();
    void extension(int label);
    status read_header();
    static int next_sub_block(void *reader, unsigned char *into);
    static void skip_rest_of_data(void *reader);
    status decode(unsigned char *out, std::size_t n, std::size_t &got);
    status decode_all(unsigned char *out, std::size_t n);
    void count_table_entries();
    status image_incomplete() const;
    status check_indexes(const unsigned char *indexes, std::size_t n) const;
    const int *pass_order(int height);
    status decode_odd_rows(int limit);
    status read_interlaced_image();
    status next_interlaced_strip(int strip);
    status finish_interlaced();
    status read_tile_strip();
    int count_images();
    status end_of_tiles();
    status next_tile(tile_indexes &tile, int &taken);

    // The image's: the screen's until its descriptor is read.
    int width = 0;                // 0 .. 65535
    int height = 0;               // 0 .. 65535
    bool interlaced = false;      // kept from the sheet before until a descriptor
    int transparent = -1;         // the Graphic Control Extension's index, -1 for none
    bool zero_data_block = false;  // the last count byte read was the terminator
    unsigned char extension_buf[256] = {};

    std::FILE *file = nullptr;
    std::string shown_name;  // the open sheet's file name, as messages show it

    // The colour that the transparent index stands for (-t), when one is
    // given; without one it is the colour the table stores under it.
    bool see_through_given = false;
    pixel see_through_colour = {0, 0, 0};

    // The sheet's colour table, a colour per index.
    palette table_;
    // The entries of the table the image is cut with: its own, or, for a
    // sheet without one, the table of the sheet before. Past them the
    // palette holds what an earlier table left, so an index there fails the
    // sheet. With no table at all the text writer refuses the sheet:
    // nothing to check.
    int table_entries = COLOURS;

    // The rows in the order the four interlace passes send them, for the
    // open of an interlaced sheet's grid.
    std::vector<int> row_order;
    int odd_rows_decoded = 0;  // rows of the fourth pass decoded, from row 1
    bool interlaced_finished = false;
    bool sheet_ended = false;

    cut_grid &grid;
    sheet_streams *streams;  // the buffers of the file, or null
    diagnostics *warnings = nullptr;  // of the open sheet
    lzw_decoder lzw;
};
