// PNG sheets: the rows of a PNG, decoded through libspng, for the sheet
// reader to cut. A broken or unusable PNG fails the call that meets it,
// with a status whose message names the file (exit status 1).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "palette.h"
#include "pixel.h"
#include "status.h"
#include "tiling.h"

struct spng_ctx;

// One sheet at a time, through the tiling core; its owner makes it, opens
// and closes sheets with it, and destroys it. After a failure the sheet is
// read no further: the reading calls give the same failure again, and
// close_sheet still releases it. The files it closes have their buffers
// from `streams`, when given.
class png_reader {
public:
    explicit png_reader(sheet_streams *streams = nullptr) : streams_(streams) {}
    ~png_reader();
    png_reader(const png_reader &) = delete;
    png_reader &operator=(const png_reader &) = delete;

    // Reads the header of the PNG open as `file` (from its start; closed by
    // close_sheet), named `name` in messages; takes the palette of an
    // indexed PNG as its own (index_colours); holds its rows in `grid`
    // (rows of indexes for an indexed PNG), within the grid's limits,
    // until close_sheet, and decodes the first strip, or every row when it
    // is interlaced. A height that is not a whole number of tiles is a
    // warning.
    status open_sheet(cut_grid &grid, std::FILE *file, const char *name, diagnostics &warnings);

    // The colour that the fully transparent pixels of the sheets opened from
    // now on stand for, whatever colour the file stores under them; null, as
    // at the start, refuses them as any pixel that is not opaque.
    void transparent_colour(const pixel *colour);

    // True when the sheet is indexed: its colour table is its palette.
    // Greyscale and truecolour sheets have none; their colours come from the
    // pixels.
    bool has_palette() const { return colour_type_ == INDEXED; }

    // The colours of an indexed sheet's 256 indexes (past its palette black,
    // a fully transparent entry the -t colour), whose rows are then held as
    // indexes (cut_grid::index_row); null for the rest, whose rows are RGB
    // (cut_grid::row).
    const pixel *index_colours() const { return form_ == row_form::indexes ? palette_.colours : nullptr; }
    // Those colours as the sheet's table, its count the palette's entries.
    const palette &table() const { return palette_; }

    // Decodes the next strip into the rows held (a plain PNG; an interlaced
    // one is held whole from the start).
    status read_strip();

    // Reads the rest of the file once the tiles have ended: the rows past the
    // last tile taken, whose pixels are checked as any, and the chunks after
    // the image data, so that a fault anywhere in the file, a CRC that does
    // not match most of all, fails the sheet. A sheet cut short by the tile
    // limit (see sheetlimits.h) is read no further.
    status finish_sheet();

    // Releases the decoder and the rows and closes the file: 0, or -1 when no
    // sheet is open or reading the file failed. Also after a failure.
    int close_sheet();

private:
    static constexpr int INDEXED = 3;        // IHDR colour type
    static constexpr int MAX_PALETTE = 256;  // PLTE entries
    static_assert(MAX_PALETTE == MAXCOLORMAPSIZE, "a palette holds every entry");

    enum class row_form { indexes, rgb, rgba, rgba16 };

    bool fail(status st);
    bool check(int error);
    bool check_row(int error);
    bool see_through_failure(int x, int y, int alpha);
    bool see_through_pixel(int x, int y, int alpha);
    bool read_palette();
    bool index_faults(const unsigned char *row, int count, int first, int step, int y);
    bool check_indexes(const unsigned char *indexes, int count, const unsigned char *row, int first, int step, int y);
    template <int DEPTH>
    bool place_indexes(const unsigned char *in, int count, unsigned char *row, int first, int step, int y);
    bool place_index_row(const unsigned char *in, int count, unsigned char *row, int first, int step, int y);
    template <typename SAMPLE>
    bool see_through_row(const unsigned char *alphas, std::size_t stride, int count, pixel *row, int first,
                         int step, int y, SAMPLE opaque);
    bool place_rgba(const unsigned char *in, int count, pixel *row, int first, int step, int y);
    bool place_rgba16(const unsigned char *in, int count, pixel *row, int first, int step, int y);
    bool place(const unsigned char *in, int count, pixel *row, int first, int step, int y);
    bool decode_plain_index_row(unsigned char *row);
    bool decode_plain_row(pixel *row);
    bool decode_interlaced();
    bool open_rows(std::FILE *file, const char *name, diagnostics &warnings);
    bool decode_strip();
    bool decode_rest();
    void release();
    int close_file();

    sheet_streams *streams_;     // the buffers of the file, or null
    cut_grid *grid_ = nullptr;  // holds the rows, within its limits, from the open

    std::FILE *file_ = nullptr;
    std::string name_;  // for messages, as they show it
    spng_ctx *ctx_ = nullptr;
    // The header's.
    int width_ = 0;
    int height_ = 0;
    int bit_depth_ = 0;
    int colour_type_ = 0;
    bool interlaced_ = false;

    row_form form_ = row_form::rgb;
    unsigned char *scanline_ = nullptr;  // a row as the library gives it, when not RGB
    std::size_t scanline_bytes_ = 0;
    int rows_decoded_ = 0;  // rows of a plain PNG so far
    // A row for those past the last tile, of indexes or of pixels.
    unsigned char *spare_ = nullptr;
    bool finished_ = false;   // the rest of the file has been read
    bool rows_open_ = false;  // this reader holds rows in the tiling core
    status failure_;          // the sheet's failure, once it has one: every reading call returns it

    // Per palette index: its colour, and whether a pixel may have it (0), or
    // is beyond the palette (BEYOND) or not opaque (SEE_THROUGH).
    static constexpr unsigned char BEYOND = 1;
    static constexpr unsigned char SEE_THROUGH = 2;
    palette palette_;
    unsigned char index_fault_[MAX_PALETTE] = {};
    unsigned char entry_alpha_[MAX_PALETTE] = {};  // from tRNS; opaque without one
    // The least index whose entry of index_fault_ is set, MAX_PALETTE for
    // none: a row whose indexes are all below it has no fault to look for.
    int least_faulty_index_ = 0;

    // The colour that fully transparent pixels stand for (-t), when one is
    // given; without one they fail the sheet as the others do.
    bool see_through_given_ = false;
    pixel see_through_colour_ = {0, 0, 0};

    // An interlaced sheet's passes do not come in reading order: its first
    // pixel that is not opaque is found over all of them, then reported.
    long long first_see_through_ = -1;  // y * width + x, or -1 for none yet
    int first_see_through_alpha_ = 0;
};
