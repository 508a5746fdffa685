// PNG sheets, decoded by libspng into the rows of the tiling core: rows of
// indexes for an indexed sheet, RGB rows for the rest.
//
// A PNG as read here: the 8-byte signature, then chunks (length:4
// big-endian, type:4, data, CRC:4): IHDR (width, height, bit depth, colour
// type, interlace method), PLTE for an indexed image, perhaps tRNS, the
// image data in IDAT chunks, IEND. The library checks every chunk's CRC
// and the image data's checksum, and unfilters and inflates the rows.
//
// Rows come from the library in one of three forms:
//   indexed (colour type 3)        its palette indexes, 1, 2, 4 or 8 bits
//                                  packed, high bits first; unpacked here to
//                                  a byte each, a packed byte at a time by
//                                  table, every index checked against the
//                                  palette and its tRNS alpha
//   grey or truecolour, no tRNS    RGB, 8 bits a sample: the rows' own form,
//                                  decoded straight into them
//   with an alpha channel or tRNS  RGBA, 8 bits a sample (16 when the PNG
//                                  has 16), every alpha checked: opaque is
//                                  the largest value only
// A fully transparent pixel (alpha 0, or an index whose tRNS alpha is 0)
// is the colour given for transparency, where one is; any other that is
// not opaque fails the sheet at the first such pixel in reading order.
// 16-bit samples come down to 8 bits (the high byte); greyscale of fewer
// bits is scaled to 0 .. 255 (1 bit: 0 and 255).
//
// A plain PNG is decoded 16 rows at a time, as its tiles are taken; an
// interlaced one whole, since its seven passes (Adam7) each visit every
// part of the image.
#include "pngread.h"

#include <spng.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "alloc.h"
#include "messages.h"
#include "printable.h"
#include "sheetlimits.h"
#include "streambuf.h"
#include "tiling.h"

namespace {

// --- limits and format facts ----------------------------------------------

// Pixels of a side (sheetlimits.h): larger images are refused by the
// library at the header. Narrower ones may still be too wide for the
// budget, or, interlaced, too large: those are refused here, also before
// anything is allocated for their rows.
constexpr std::uint32_t MAX_SIDE = MAX_PNG_SIDE;
// Bytes of one chunk other than image data (text, colour profiles), and of
// all of them together: a sheet needs none of them, so they only need to
// be read past without letting a hostile file claim memory. The library
// keeps those it has read until the sheet is closed, beside the rows: the
// whole is kept small enough for the widest strip and it to stay within a
// run's 300 MiB.
constexpr std::size_t MAX_CHUNK = std::size_t{1} << 20;
constexpr std::size_t MAX_CHUNK_CACHE = std::size_t{16} << 20;

constexpr unsigned char OPAQUE = 255;      // alpha
constexpr std::uint16_t OPAQUE16 = 65535;
constexpr int RGBA = 4;                    // samples of an RGBA pixel

// Adam7: the first column and the column step of each pass; the library
// gives each scanline's pass and row.
constexpr int ADAM7_PASSES = 7;
constexpr int pass_first_column[ADAM7_PASSES] = {0, 4, 0, 2, 0, 1, 0};
constexpr int pass_column_step[ADAM7_PASSES] = {8, 8, 4, 4, 2, 2, 1};

// A byte of packed indexes of DEPTH bits (1, 2 or 4) as the 8 / DEPTH
// indexes it holds, high bits first, a byte each: a row is unpacked a
// byte at a time, each in one store, rather than pixel by pixel.
template <int DEPTH>
struct unpack_table {
    static constexpr int per_byte = 8 / DEPTH;
    unsigned char indexes[256][per_byte] = {};
    constexpr unpack_table()
    {
        for (int b = 0; b < 256; b++)
            for (int k = 0; k < per_byte; k++)
                indexes[b][k] = static_cast<unsigned char>((b >> (8 - DEPTH * (k + 1))) & ((1 << DEPTH) - 1));
    }
};
template <int DEPTH>
constexpr unpack_table<DEPTH> unpacked{};

// Unpacks `count` indexes of DEPTH bits into `out`, a byte each; `out`
// has room for `count` only, so a last byte of padding bits is unpacked
// pixel by pixel.
template <int DEPTH>
void unpack_indexes(const unsigned char *in, int count, unsigned char *out)
{
    constexpr int per_byte = unpack_table<DEPTH>::per_byte;
    const int whole = count / per_byte;
    for (int i = 0; i < whole; i++, out += per_byte)
        std::memcpy(out, unpacked<DEPTH>.indexes[in[i]], per_byte);
    for (int k = 0; k < count % per_byte; k++)
        out[k] = unpacked<DEPTH>.indexes[in[whole]][k];
}

// The largest of `count` indexes, taken a block of 16 at a time so that
// the compiler keeps the block's largest in one vector register.
unsigned char largest_index(const unsigned char *indexes, int count)
{
    constexpr int BLOCK = 16;
    unsigned char block[BLOCK] = {};
    int k = 0;
    for (; k + BLOCK <= count; k += BLOCK)
        for (int j = 0; j < BLOCK; j++)
            block[j] = indexes[k + j] > block[j] ? indexes[k + j] : block[j];
    unsigned char most = 0;
    for (; k < count; k++)
        most = indexes[k] > most ? indexes[k] : most;
    for (unsigned char b : block)
        most = b > most ? b : most;
    return most;
}

}  // namespace

// --- failures -------------------------------------------------------------
//
// The calls below return true to go on; false once the sheet has failed,
// its status then in failure_, which the member called returns. The rows
// are read with no status made or copied on the way.

bool png_reader::fail(status st)
{
    failure_ = std::move(st);
    return false;
}

// A library failure: the file's name and the library's reason.
bool png_reader::check(int error)
{
    return error == 0 || fail(status::failure(MSG_PNG_FILE, name_.c_str(), spng_strerror(error)));
}

// The library's status after a row: SPNG_EOI comes with the image's last.
bool png_reader::check_row(int error) { return error == SPNG_EOI || check(error); }

bool png_reader::see_through_failure(int x, int y, int alpha)
{
    if (alpha == 0)
        return fail(status::failure(MSG_PNG_FILE_HAS_A_TRANSPARENT_PIXEL_AT,
            name_.c_str(), x, y));
    return fail(status::failure(MSG_SHEET_HAS_A_PARTLY_TRANSPARENT_PIXEL_AT,
                                name_.c_str(), x, y, alpha));
}

// A pixel that is not opaque and not read as the -t colour, at column x of
// row y: the end of a plain sheet, whose rows come in reading order.
bool png_reader::see_through_pixel(int x, int y, int alpha)
{
    if (!interlaced_)
        return see_through_failure(x, y, alpha);
    const long long at = static_cast<long long>(y) * width_ + x;
    if (first_see_through_ < 0 || at < first_see_through_) {
        first_see_through_ = at;
        first_see_through_alpha_ = alpha;
    }
    return true;
}

// --- rows -----------------------------------------------------------------

// The faults of `count` indexes placed at columns first, first + step, ...
// of `row`, row y of the image: an index past the palette (the least of
// them in the row) ends the sheet; else the first not opaque is noted.
bool png_reader::index_faults(const unsigned char *row, int count, int first, int step, int y)
{
    bool beyond[MAX_PALETTE] = {};
    bool any_beyond = false;
    for (int k = 0; k < count; k++) {
        const unsigned char v = row[first + k * step];
        if (index_fault_[v] & BEYOND)
            beyond[v] = any_beyond = true;
    }
    for (int i = 0; any_beyond && i < MAX_PALETTE; i++)
        if (beyond[i])
            return fail(status::failure(MSG_PNG_FILE_COLOUR_INDEX_IS_PAST_THE,
                                        name_.c_str(), i, palette_.count));
    for (int k = 0; k < count; k++) {
        const unsigned char v = row[first + k * step];
        if (index_fault_[v] & SEE_THROUGH)
            return see_through_pixel(first + k * step, y, entry_alpha_[v]);
    }
    return true;
}

// Looks for faults among `count` indexes, `indexes` in their order, placed
// at columns first, first + step, ... of `row`: a row of indexes all below
// the least faulty one, the common case, has none.
bool png_reader::check_indexes(const unsigned char *indexes, int count, const unsigned char *row, int first,
                               int step, int y)
{
    if (least_faulty_index_ < MAX_PALETTE && largest_index(indexes, count) >= least_faulty_index_)
        return index_faults(row, count, first, step, y);
    return true;
}

// Places `count` palette indexes of DEPTH bits, packed high bits first,
// at columns first, first + step, ... of `row`, a byte each. A pass of an
// interlaced sheet is unpacked past the scanline (room for a row) and
// spread from there.
template <int DEPTH>
bool png_reader::place_indexes(const unsigned char *in, int count, unsigned char *row, int first, int step, int y)
{
    unsigned char *const scratch = scanline_ + scanline_bytes_;
    unsigned char *const indexes = step == 1 ? row + first : scratch;
    unpack_indexes<DEPTH>(in, count, indexes);
    if (step != 1) {
        unsigned char *out = row + first;
        for (int k = 0; k < count; k++, out += step)
            *out = scratch[k];
    }
    return check_indexes(indexes, count, row, first, step, y);
}

// The pixels of a row placed from RGBA whose alphas were not all opaque
// (`alphas`, `count` of them, `stride` apart): the fully transparent ones
// become the -t colour; the first other that is not opaque is noted.
template <typename SAMPLE>
bool png_reader::see_through_row(const unsigned char *alphas, std::size_t stride, int count, pixel *row, int first,
                                 int step, int y, SAMPLE opaque)
{
    for (int k = 0; k < count; k++, alphas += stride) {
        SAMPLE a;
        std::memcpy(&a, alphas, sizeof a);
        if (a == opaque)
            continue;
        if (a == 0 && see_through_given_) {
            row[first + k * step] = see_through_colour_;
            continue;
        }
        return see_through_pixel(first + k * step, y, a);
    }
    return true;
}

bool png_reader::place_rgba(const unsigned char *in, int count, pixel *row, int first, int step, int y)
{
    const unsigned char *start = in;
    unsigned alpha = OPAQUE;
    pixel *out = row + first;
    for (int k = 0; k < count; k++, in += RGBA, out += step) {
        *out = {in[0], in[1], in[2]};
        alpha &= in[3];
    }
    return alpha == OPAQUE || see_through_row<unsigned char>(start + 3, RGBA, count, row, first, step, y, OPAQUE);
}

// Samples in the host's byte order, as the library gives them.
bool png_reader::place_rgba16(const unsigned char *in, int count, pixel *row, int first, int step, int y)
{
    const unsigned char *start = in;
    unsigned alpha = OPAQUE16;
    pixel *out = row + first;
    for (int k = 0; k < count; k++, in += RGBA * sizeof(std::uint16_t), out += step) {
        std::uint16_t s[RGBA];
        std::memcpy(s, in, sizeof s);
        *out = {static_cast<unsigned char>(s[0] >> 8), static_cast<unsigned char>(s[1] >> 8),
                static_cast<unsigned char>(s[2] >> 8)};
        alpha &= s[3];
    }
    return alpha == OPAQUE16 ||
           see_through_row<std::uint16_t>(start + 3 * sizeof(std::uint16_t), RGBA * sizeof(std::uint16_t), count,
                                          row, first, step, y, OPAQUE16);
}

// Places a scanline of `count` indexes, as the library gave it, at columns
// first, first + step, ... of `row`.
bool png_reader::place_index_row(const unsigned char *in, int count, unsigned char *row, int first, int step, int y)
{
    switch (bit_depth_) {
    case 1:
        return place_indexes<1>(in, count, row, first, step, y);
    case 2:
        return place_indexes<2>(in, count, row, first, step, y);
    case 4:
        return place_indexes<4>(in, count, row, first, step, y);
    default: {
        unsigned char *out = row + first;
        if (step == 1) {  // the last pass: half the pixels, whole rows
            std::memcpy(out, in, static_cast<std::size_t>(count));
        } else {
            for (int k = 0; k < count; k++, out += step)
                *out = in[k];
        }
        return check_indexes(in, count, row, first, step, y);
    }
    }
}

// The same for a scanline of RGBA pixels at 8 or 16 bits a sample.
bool png_reader::place(const unsigned char *in, int count, pixel *row, int first, int step, int y)
{
    if (form_ == row_form::rgba16)
        return place_rgba16(in, count, row, first, step, y);
    return place_rgba(in, count, row, first, step, y);
}

// A row of indexes, a byte each: 8-bit rows are decoded straight into it.
bool png_reader::decode_plain_index_row(unsigned char *row)
{
    const int y = rows_decoded_++;
    if (bit_depth_ == 8)
        return check_row(spng_decode_row(ctx_, row, static_cast<std::size_t>(width_))) &&
               check_indexes(row, width_, row, 0, 1, y);
    return check_row(spng_decode_row(ctx_, scanline_, scanline_bytes_)) &&
           place_index_row(scanline_, width_, row, 0, 1, y);
}

bool png_reader::decode_plain_row(pixel *row)
{
    const int y = rows_decoded_++;
    if (form_ == row_form::rgb)
        return check_row(spng_decode_row(ctx_, row, row_bytes(width_)));
    return check_row(spng_decode_row(ctx_, scanline_, scanline_bytes_)) && place(scanline_, width_, row, 0, 1, y);
}

// Every pass of an interlaced image into the rows held, which are all of
// its rows. RGB rows take the library's deinterlaced rows as they are,
// since it writes only the pass's own pixels; the other forms come as each
// pass's scanline of fewer pixels, placed here.
bool png_reader::decode_interlaced()
{
    for (;;) {
        spng_row_info info = {};
        const int row_status = spng_get_row_info(ctx_, &info);
        if (row_status == SPNG_EOI)
            return true;
        if (!check(row_status))
            return false;
        const int r = static_cast<int>(info.row_num);
        int error;
        if (form_ == row_form::rgb) {
            error = spng_decode_row(ctx_, grid_->row(r), row_bytes(width_));
        } else {
            error = spng_decode_scanline(ctx_, scanline_, scanline_bytes_);
            if (error == 0 || error == SPNG_EOI) {
                const int pass = info.pass >= 0 && info.pass < ADAM7_PASSES ? info.pass : 0;
                const int first = pass_first_column[pass], step = pass_column_step[pass];
                const int count = (width_ - first + step - 1) / step;
                const bool placed = form_ == row_form::indexes
                                        ? place_index_row(scanline_, count, grid_->index_row(r), first, step, r)
                                        : place(scanline_, count, grid_->row(r), first, step, r);
                if (!placed)
                    return false;
            }
        }
        if (error == SPNG_EOI)
            return true;
        if (!check(error))
            return false;
    }
}

// The palette as the reader's own table, and each index's colour and fault.
bool png_reader::read_palette()
{
    spng_plte plte = {};
    if (!check(spng_get_plte(ctx_, &plte)))
        return false;
    palette_.count = static_cast<int>(plte.n_entries);
    for (int i = 0; i < MAX_PALETTE; i++) {
        const bool in_palette = i < palette_.count;
        palette_[i] = in_palette ? pixel{plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue}
                                 : pixel{0, 0, 0};
        index_fault_[i] = in_palette ? 0 : BEYOND;
        entry_alpha_[i] = OPAQUE;
    }
    return true;
}

// --- the sheet ------------------------------------------------------------

png_reader::~png_reader()
{
    // The rows are the grid's, which frees them itself: at the end of a run
    // the grid may be gone before the reader.
    rows_open_ = false;
    release();
    if (file_)
        close_file();
}

void png_reader::release()
{
    spng_ctx_free(ctx_);
    ctx_ = nullptr;
    if (rows_open_)
        grid_->close();
    rows_open_ = false;
    std::free(spare_);
    spare_ = nullptr;
    form_ = row_form::rgb;  // no rows of indexes held now
    std::free(scanline_);
    scanline_ = nullptr;
    scanline_bytes_ = 0;
}

status png_reader::open_sheet(cut_grid &grid, std::FILE *file, const char *name, diagnostics &warnings)
{
    // A sheet whose open failed is still held until its close.
    close_sheet();
    failure_ = status();
    grid_ = &grid;
    open_rows(file, name, warnings);
    return failure_;
}

bool png_reader::open_rows(std::FILE *file, const char *name, diagnostics &warnings)
{
    file_ = file;
    name_ = printable(name);
    ctx_ = spng_ctx_new(0);
    if (!ctx_)
        return check(SPNG_EMEM);
    const int crc = grid_->limits().png_checksums_unchecked ? SPNG_CRC_USE : SPNG_CRC_ERROR;
    spng_ihdr ihdr = {};
    if (!check(spng_set_crc_action(ctx_, crc, crc)) || !check(spng_set_image_limits(ctx_, MAX_SIDE, MAX_SIDE)) ||
        !check(spng_set_chunk_limits(ctx_, MAX_CHUNK, MAX_CHUNK_CACHE)) || !check(spng_set_png_file(ctx_, file)) ||
        !check(spng_get_ihdr(ctx_, &ihdr)))
        return false;
    width_ = static_cast<int>(ihdr.width);
    height_ = static_cast<int>(ihdr.height);
    bit_depth_ = ihdr.bit_depth;
    colour_type_ = ihdr.color_type;
    interlaced_ = ihdr.interlace_method != 0;

    if (width_ % TILE_X != 0)
        return fail(status::failure(MSG_ERROR_WIDTH_NOT_DIVISIBLE_BY, width_, TILE_X));
    if (width_ > MAX_PNG_WIDTH)
        return fail(status::failure(MSG_PNG_FILE_IS_PIXELS_WIDE_MORE_THAN,
            name_.c_str(), width_, MAX_PNG_WIDTH, mib_of(MEMORY_BUDGET)));
    if (interlaced_) {
        const std::size_t need =
            cut_bytes(width_, height_, true, colour_type_ == INDEXED ? INDEX_PIXEL_BYTES : RGB_PIXEL_BYTES) +
            static_cast<std::size_t>(width_) * PNG_WHOLE_COLUMN_BYTES;
        if (need > MEMORY_BUDGET)
            return fail(status::failure(MSG_PNG_FILE_IS_X_PIXELS_INTERLACED_HELD,
                name_.c_str(), width_, height_, mib_of(need), mib_of(MEMORY_BUDGET)));
    }
    if (height_ % TILE_Y != 0)
        warnings.warnf(MSG_ERROR_HEIGHT_NOT_DIVISIBLE_BY, height_, TILE_Y);

    spng_trns trns = {};
    const int trns_status = spng_get_trns(ctx_, &trns);
    if (trns_status != SPNG_ECHUNKAVAIL && !check(trns_status))
        return false;
    const bool has_trns = trns_status == 0;
    int fmt;
    if (colour_type_ == INDEXED) {
        if (!read_palette())
            return false;
        if (has_trns)
            for (std::uint32_t i = 0; i < trns.n_type3_entries && i < MAX_PALETTE; i++) {
                entry_alpha_[i] = trns.type3_alpha[i];
                const bool in_palette = i < static_cast<std::uint32_t>(palette_.count);
                if (trns.type3_alpha[i] == 0 && see_through_given_ && in_palette)
                    palette_[i] = see_through_colour_;  // the entry's own colour is whatever the editor left
                else if (trns.type3_alpha[i] != OPAQUE)
                    index_fault_[i] |= SEE_THROUGH;
            }
        least_faulty_index_ = 0;
        while (least_faulty_index_ < MAX_PALETTE && index_fault_[least_faulty_index_] == 0)
            least_faulty_index_++;
        form_ = row_form::indexes;
        fmt = SPNG_FMT_PNG;
        scanline_bytes_ = (static_cast<std::size_t>(width_) * static_cast<std::size_t>(bit_depth_) + 7) / 8;
    } else if (has_trns || (colour_type_ & 4)) {  // bit 2 of the type: an alpha channel
        const bool wide = bit_depth_ == 16;
        form_ = wide ? row_form::rgba16 : row_form::rgba;
        fmt = wide ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
        scanline_bytes_ = static_cast<std::size_t>(width_) * RGBA * (wide ? 2 : 1);
    } else {
        form_ = row_form::rgb;
        fmt = SPNG_FMT_RGB8;
        scanline_bytes_ = 0;
    }

    rows_decoded_ = 0;
    first_see_through_ = -1;
    finished_ = false;
    // Rows in their order: an interlaced sheet fills them pass by pass.
    status held = form_ == row_form::indexes ? grid_->open(width_, height_, interlaced_, nullptr, palette_.colours)
                                             : grid_->open(width_, height_, interlaced_);
    if (!held)
        return fail(std::move(held));
    rows_open_ = true;
    if (scanline_bytes_ > 0) {
        // An interlaced sheet's passes of packed indexes are unpacked past
        // the scanline, then spread over their columns.
        const bool spread = interlaced_ && form_ == row_form::indexes && bit_depth_ < 8;
        const std::size_t bytes = scanline_bytes_ + (spread ? static_cast<std::size_t>(width_) : 0);
        scanline_ = static_cast<unsigned char *>(try_alloc(bytes));
        if (!scanline_)
            return fail(alloc_failure(bytes));
    }
    const bool alpha = form_ == row_form::rgba || form_ == row_form::rgba16;
    if (!check(spng_decode_image(ctx_, nullptr, 0, fmt, SPNG_DECODE_PROGRESSIVE | (alpha ? SPNG_DECODE_TRNS : 0))))
        return false;
    if (!interlaced_)
        return decode_strip();
    if (!decode_interlaced())
        return false;
    if (first_see_through_ >= 0)
        return see_through_failure(static_cast<int>(first_see_through_ % width_),
                                   static_cast<int>(first_see_through_ / width_), first_see_through_alpha_);
    return true;
}

void png_reader::transparent_colour(const pixel *colour)
{
    see_through_given_ = colour != nullptr;
    if (colour)
        see_through_colour_ = *colour;
}

status png_reader::read_strip()
{
    if (failure_)
        decode_strip();
    return failure_;
}

// The strip's rows that lie within the image: those below it are never
// wanted, so they are never decoded.
bool png_reader::decode_strip()
{
    if (interlaced_)
        return true;  // held whole, every row decoded at the open
    const int rows = grid_->strip_rows();
    for (int r = 0; r < rows; r++) {
        const bool decoded = form_ == row_form::indexes ? decode_plain_index_row(grid_->index_row(r))
                                                        : decode_plain_row(grid_->row(r));
        if (!decoded)
            return false;
    }
    return true;
}

status png_reader::finish_sheet()
{
    if (failure_ && !finished_) {
        finished_ = true;
        decode_rest();
    }
    return failure_;
}

bool png_reader::decode_rest()
{
    if (grid_->tiles_down() < height_ / TILE_Y)
        return true;
    if (!interlaced_) {
        if (rows_decoded_ < height_ && !spare_) {
            spare_ = static_cast<unsigned char *>(try_alloc(row_bytes(width_)));
            if (!spare_)
                return fail(alloc_failure(row_bytes(width_)));
        }
        while (rows_decoded_ < height_) {
            const bool decoded = form_ == row_form::indexes ? decode_plain_index_row(spare_)
                                                            : decode_plain_row(reinterpret_cast<pixel *>(spare_));
            if (!decoded)
                return false;
        }
    }
    return check(spng_decode_chunks(ctx_));
}

int png_reader::close_file() { return streams_ ? streams_->close(file_) : std::fclose(file_); }

int png_reader::close_sheet()
{
    if (!file_)
        return -1;
    release();
    const bool read_failed = std::ferror(file_) != 0;
    const int closed = close_file();
    file_ = nullptr;
    return read_failed ? -1 : closed;
}
