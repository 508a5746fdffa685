// The tiling core that sheetcut and sheetpaint share, whatever the image
// format: a sheet is a grid of 16 x 16 tiles in strips of 16 rows, taken or
// placed in reading order, left to right along a strip, strips top to
// bottom. The empty slots of a painted sheet's last strip hold the filler:
// one-pixel vertical stripes of two colours, the first colour in the slot's
// first column. A sheet being cut ends at the filler only where a run of
// slots that show it, all in the same two colours, reaches the last slot of
// the last whole strip: a striped tile with any other tile after it is a
// tile. The colours are compared, not the indexes, so a palette in any
// order finds the filler.
//
// The format modules only fill or write rows: a reader fills the rows held
// here (a strip, or every row of a sheet decoded whole), a writer writes
// the strip's rows out once it is full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "palette.h"
#include "pixel.h"
#include "sheetlimits.h"
#include "status.h"
#include "streambuf.h"
#include "tile.h"

// Bytes in a row of `width` pixels, counted in size_t: rows of the widest
// images do not fit a 32-bit count.
inline std::size_t row_bytes(int width)
{
    return static_cast<std::size_t>(width) * sizeof(pixel);
}


// Whether the tile shows the filler's pattern: one colour in every even
// column and another in every odd one, in all 16 rows; *colours gets them.
// A tile of indexes shows the colours they stand for, of the 256
// `colours`: a file may give one colour two lines.
bool shows_filler(const tile_pixels &tile, filler_colours *colours);
bool shows_filler(const tile_indexes &tile, const pixel *colours, filler_colours *found);

// --- cutting a sheet ----------------------------------------------------

// The buffers of the streams a sheet being cut has open at once: its file,
// and the scratch file of the tiles of a sheet read once.
constexpr int SHEET_STREAMS = 2;
using sheet_streams = stream_buffers<SHEET_STREAMS>;

// The sheet `path` open for reading, with a buffer from `streams` when
// given; null when it cannot be opened or read (a directory opens, but
// does not read).
std::FILE *open_sheet_file(const char *path, sheet_streams *streams);

// What the next tile needs.
enum class cut_step {
    end,        // the sheet has no more tiles
    tile,       // the next tile is in the rows held
    new_strip,  // the next tile starts a strip that a strip reader must fill
};

// Bytes past the last row of each buffer of indexes that a reader may
// read (see cut_grid::open).
constexpr std::size_t INDEX_ROWS_SLACK = 16;

// The bytes that cut_grid::open holds for such a sheet, of pixels
// (`pixel_bytes` 3) or of indexes (1), for a reader to weigh against the
// budget before it opens one.
std::size_t cut_bytes(int width, int height, bool whole, std::size_t pixel_bytes);

// The grid of one sheet being cut, as its reader fills the rows: made by
// its owner (the sheet reader), which opens and closes sheets with it.
// Each grid cuts within the limits it is given, none at the start.
class cut_grid {
public:
    cut_grid() = default;
    ~cut_grid() { close(); }
    cut_grid(const cut_grid &) = delete;
    cut_grid &operator=(const cut_grid &) = delete;

    void set_limits(const sheet_limits &limits) { limits_ = limits; }
    const sheet_limits &limits() const { return limits_; }

    // Starts cutting a sheet `width` (a multiple of 16) by `height`
    // pixels: holds a strip of 16 rows, or all `height` rows when `whole`.
    // Rows come zeroed (black); fails when memory runs out or the rows
    // pass the limits.
    status open(int width, int height, bool whole);

    // Row r of those held: 0 .. 15 of the current strip, or 0 .. height - 1.
    pixel *row(int r) { return rows_[r]; }

    // Rows of the current strip that lie within the sheet, for a reader
    // that fills a strip: 16, or fewer for a last strip below the last
    // whole one.
    int strip_rows() const;

    cut_step next();

    // Copies the next tile into `tile` and moves on; false when it is the
    // first slot of the filler, which ends the sheet. The last strip is
    // looked at for the filler when its first tile is taken: its rows must
    // be filled. A tile of indexes is taken from a sheet of indexes.
    bool take(tile_pixels &tile);
    bool take(tile_indexes &tile);

    // Whether the filler was found, and its colours: known once a tile of
    // the last strip has been taken.
    bool filler(filler_colours *colours) const;

    // Tiles per strip and whole strips of the sheet open, and the strip
    // the next tile is in, from 0.
    int tiles_across() const { return tiles_across_; }
    int tiles_down() const { return tiles_down_; }
    int strip() const { return strip_; }

    // Releases the rows.
    void close();

    // --- a sheet of colour indexes ---

    // The same for a reader of indexed rows (a GIF's), a byte a pixel;
    // next, strip_rows, the counts and close serve both. A sheet held
    // whole is one block with its rows in the order `order` lists them
    // (the order their data comes, so that rows that follow in the data
    // follow in memory; null: top to bottom); a strip reader's strips take
    // turns in two buffers, so that the strip before is left as it was
    // while the next is filled. Each buffer has INDEX_ROWS_SLACK bytes past
    // its last row that may be read (the GIF decoder's copies read ahead).
    // `colours` are those of the 256 indexes, for the filler's colours;
    // kept, not copied, so they may be filled in after the open.
    status open(int width, int height, bool whole, const int *order, const pixel *colours);

    // Row r of those held, as row. A sheet held whole tells each new strip
    // too (cut_step::new_strip), so that its reader may fill rows as late
    // as the strip's tiles need them.
    unsigned char *index_row(int r) { return index_rows_[r]; }

    // Gives back the memory of `count` rows from row `first` of a sheet
    // held whole, which are not to be read or written again: the pages
    // that only they and rows given back before lie on go back to the
    // system.
    void release_rows(int first, int count);

    // Tells that the `n` bytes of held rows from `from`, which follow each
    // other in the block, are about to be written in order: the pages
    // under them, and some ahead, are made in one call to the system
    // rather than a fault each.
    void rows_to_write(const unsigned char *from, std::size_t n);

private:
    // Pages whose rows are all given back, not yet returned to the
    // system: they go in batches, as a call to the system a strip cost
    // more than the pages it returned.
    static constexpr int RELEASE_BATCH = 64;                // pages, 256 KiB of 4 KiB pages
    static constexpr int MAX_RELEASED = 4 * RELEASE_BATCH;  // returned early when a strip fills it

    status start(int width, int height, bool whole, std::size_t pixel_bytes);
    void point_strip();
    void row_pages(int r, std::size_t *from, std::size_t *to) const;
    void give_back_released();
    template <typename Cell>
    void look_for_filler(Cell *const *rows);
    template <typename Cell>
    bool take_slot(tile<Cell> &tile, Cell *const *from);

    sheet_limits limits_ = {0, 0, false};

    int width_ = 0;         // pixels, a multiple of 16
    int height_ = 0;        // pixels
    bool whole_ = false;    // every row held, not a strip
    int tiles_across_ = 0;  // width_ / 16
    int tiles_down_ = 0;    // whole strips: height_ / 16, rounded down
    int taken_ = 0;         // tiles taken from the current strip, 0 .. tiles_across_
    int strip_ = 0;         // the current strip, from 0
    pixel **rows_ = nullptr;  // the rows held
    int rows_held_ = 0;
    // Rows of indexes: a whole sheet's one block, or a strip reader's two
    // strips, of which `turn_` is being filled.
    unsigned char **index_rows_ = nullptr;
    unsigned char *index_blocks_[2] = {nullptr, nullptr};
    int turn_ = 0;
    // Of a sheet held whole: the rows still held on each page of its
    // block, from the block's first whole page; pages the block only
    // partly covers are never given back.
    unsigned short *rows_on_page_ = nullptr;
    std::uintptr_t first_page_ = 0;  // address of the block's first whole page
    std::size_t whole_pages_ = 0;    // pages wholly within the block
    std::size_t page_bytes_ = 0;
    std::size_t released_[MAX_RELEASED] = {};  // from the first whole page
    int released_count_ = 0;
    // Of a sheet held whole: the end of the pages made ahead of the writes.
    std::uintptr_t made_to_ = 0;

    // The filler of the sheet being cut: looked for when the last strip's
    // first tile is taken. `filler_from_` is the slot of the last strip
    // where it begins, tiles_across_ when there is none.
    const pixel *colours_ = nullptr;  // of the indexes, for rows of indexes
    bool filler_looked_for_ = false;
    int filler_from_ = 0;
    filler_colours filler_found_ = {};
};

// A tile of indexes as the colours they show, of the 256 `colours`.
void tile_colours(const tile_indexes &indexes, const pixel *colours, tile_pixels &tile);

// --- painting a sheet ---------------------------------------------------

// A sheet being painted, `tiles_across` tiles a strip: holds one strip.
// The strip begins as colour indexes, a byte a pixel, and turns into RGB
// for good once a tile of pixels is placed or the filler painted. The RGB
// strip is held from the open, the one of indexes from index_colours: a
// sheet painted from pixels alone (a PPM) never holds it. Two can paint at
// once.
class paint_strip {
public:
    paint_strip() = default;
    ~paint_strip() { close(); }
    paint_strip(const paint_strip &) = delete;
    paint_strip &operator=(const paint_strip &) = delete;

    // Starts a sheet: the strip's rows come zeroed (black).
    status open(int tiles_across);

    // The colours that the strip's indexes stand for, up to 256: kept, not
    // copied, and may grow while the strip is painted. Holds the strip of
    // indexes, zeroed, whose pages cost nothing until tiles reach them.
    status index_colours(const pixel *colours);

    // Places a tile of indexes, each through `map` to the strip's, in the
    // next slot of a strip of indexes (index_colours given); true when the
    // strip is now full, as for a tile of pixels.
    bool place(const tile_indexes &tile, const unsigned char *map);

    // True while the strip is of indexes; row r (0 .. 15) of them.
    bool indexed() const { return indexed_; }
    const unsigned char *index_row(int r) const
    {
        return index_strip_ + static_cast<std::size_t>(r) * static_cast<std::size_t>(width_);
    }

    // Places the tile in the next slot; true when the strip is now full, to
    // be written (row) and then begun anew (next_strip).
    bool place(const tile_pixels &tile);

    // True when tiles stand in a strip that is not full: the sheet's last.
    bool partial() const { return slots_filled_ != 0; }

    // Fills the empty slots of the partial strip with the filler.
    void fill(const filler_colours &filler);

    // Row r (0 .. 15) of the strip of pixels, `width()` of them.
    const pixel *row(int r) const { return rows_[r]; }
    int width() const { return width_; }

    // Counts the strip just written and empties it.
    void next_strip()
    {
        slots_filled_ = 0;
        strips_written_++;
    }

    // Strips written so far.
    int strips() const { return strips_written_; }

    // Releases the strip.
    void close();

private:
    // The tiles placed so far as RGB, and the strip RGB from now on.
    void to_pixels();

    int across_ = 0;          // tiles a strip
    int width_ = 0;           // pixels: across_ * 16
    int slots_filled_ = 0;    // tiles in the strip being filled, < across_
    int strips_written_ = 0;  // strips written so far
    pixel **rows_ = nullptr;  // TILE_Y rows of width_ pixels
    // The strip as indexes, TILE_Y rows of width_ bytes in one block, while
    // `indexed_`; then rows_ holds it.
    unsigned char *index_strip_ = nullptr;
    bool indexed_ = false;
    const pixel *index_colours_ = nullptr;  // what the indexes stand for; null: none given
};
