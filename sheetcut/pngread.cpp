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

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "alloc.h"
#include "panic.h"
#include "printable.h"
#include "sheetlimits.h"
#include "streambuf.h"
#include "tiletext.h"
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

constexpr int INDEXED = 3;                 // IHDR colour type
constexpr int MAX_PALETTE = 256;           // PLTE entries
constexpr unsigned char OPAQUE = 255;      // alpha
constexpr std::uint16_t OPAQUE16 = 65535;
constexpr int RGBA = 4;                    // samples of an RGBA pixel

// Adam7: the first column and the column step of each pass; the library
// gives each scanline's pass and row.
constexpr int ADAM7_PASSES = 7;
constexpr int pass_first_column[ADAM7_PASSES] = {0, 4, 0, 2, 0, 1, 0};
constexpr int pass_column_step[ADAM7_PASSES] = {8, 8, 4, 4, 2, 2, 1};

enum class row_form { indexes, rgb, rgba, rgba16 };

// --- state ----------------------------------------------------------------

std::FILE *png_file = nullptr;
cut_grid *grid = nullptr;        // the sheet reader's, that holds the rows
const char *png_name = nullptr;  // for messages, as they show it
std::string png_shown_name;      // what png_name points to
spng_ctx *ctx = nullptr;
spng_ihdr ihdr = {};
row_form form = row_form::rgb;
unsigned char *scanline = nullptr;  // a row as the library gives it, when not RGB
std::size_t scanline_bytes = 0;
int rows_decoded = 0;      // rows of a plain PNG so far
// A row for those past the last tile, of indexes or of pixels.
unsigned char *spare = nullptr;
bool finished = false;     // the rest of the file has been read

// Per palette index: its colour, and whether a pixel may have it (0), or
// is beyond the palette (BEYOND) or not opaque (SEE_THROUGH).
constexpr unsigned char BEYOND = 1;
constexpr unsigned char SEE_THROUGH = 2;
pixel palette[MAX_PALETTE];
unsigned char index_fault[MAX_PALETTE];
unsigned char entry_alpha[MAX_PALETTE];  // from tRNS; opaque without one
int palette_entries = 0;
// The least index whose entry of index_fault is set, MAX_PALETTE for none:
// a row whose indexes are all below it has no fault to look for.
int least_faulty_index = 0;

// The colour that fully transparent pixels stand for (-t), when one is
// given; without one they fail the sheet as the others do.
bool see_through_given = false;
pixel see_through_colour = {0, 0, 0};

// An interlaced sheet's passes do not come in reading order: its first
// pixel that is not opaque is found over all of them, then reported.
long long first_see_through = -1;  // y * width + x, or -1 for none yet
int first_see_through_alpha = 0;

// Every fatal end of a broken or unusable PNG passes through here.
[[noreturn]] void png_fatal(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

void png_fatal(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    end_program(1);
}

// A library failure: the file's name and the library's reason.
void check(int error)
{
    if (error != 0)
        png_fatal("png file %s: %s\n", png_name, spng_strerror(error));
}

int width() { return static_cast<int>(ihdr.width); }

[[noreturn]] void see_through_failure(int x, int y, int alpha)
{
    if (alpha == 0)
        png_fatal("png file %s has a transparent pixel at (%d, %d): tiles are opaque; -t R,G,B reads such pixels as that colour\n",
                  png_name, x, y);
    png_fatal("sheet %s has a partly transparent pixel at (%d, %d), alpha %d: tiles are opaque\n", png_name,
              x, y, alpha);
}

// A pixel that is not opaque and not read as the -t colour, at column x of
// row y: the end of a plain sheet, whose rows come in reading order.
void see_through_pixel(int x, int y, int alpha)
{
    if (ihdr.interlace_method == 0)
        see_through_failure(x, y, alpha);
    const long long at = static_cast<long long>(y) * width() + x;
    if (first_see_through < 0 || at < first_see_through) {
        first_see_through = at;
        first_see_through_alpha = alpha;
    }
}

// --- rows -----------------------------------------------------------------

// The faults of `count` indexes placed at columns first, first + step, ...
// of `row`, row y of the image: an index past the palette (the least of
// them in the row) ends the sheet; else the first not opaque is noted.
void index_faults(const unsigned char *row, int count, int first, int step, int y)
{
    bool beyond[MAX_PALETTE] = {};
    bool any_beyond = false;
    for (int k = 0; k < count; k++) {
        const unsigned char v = row[first + k * step];
        if (index_fault[v] & BEYOND)
            beyond[v] = any_beyond = true;
    }
    for (int i = 0; any_beyond && i < MAX_PALETTE; i++)
        if (beyond[i])
            png_fatal("png file %s: colour index %d is past the end of its palette of %d\n",
                      png_name, i, palette_entries);
    for (int k = 0; k < count; k++) {
        const unsigned char v = row[first + k * step];
        if (index_fault[v] & SEE_THROUGH) {
            see_through_pixel(first + k * step, y, entry_alpha[v]);
            return;
        }
    }
}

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

// Looks for faults among `count` indexes, `indexes` in their order, placed
// at columns first, first + step, ... of `row`: a row of indexes all below
// the least faulty one, the common case, has none.
void check_indexes(const unsigned char *indexes, int count, const unsigned char *row, int first, int step, int y)
{
    if (least_faulty_index < MAX_PALETTE && largest_index(indexes, count) >= least_faulty_index)
        index_faults(row, count, first, step, y);
}

// Places `count` palette indexes of DEPTH bits, packed high bits first,
// at columns first, first + step, ... of `row`, a byte each. A pass of an
// interlaced sheet is unpacked into `scratch` (room for a row) and spread
// from there.
template <int DEPTH>
void place_indexes(const unsigned char *in, int count, unsigned char *row, int first, int step, int y,
                   unsigned char *scratch)
{
    unsigned char *const indexes = step == 1 ? row + first : scratch;
    unpack_indexes<DEPTH>(in, count, indexes);
    if (step != 1) {
        unsigned char *out = row + first;
        for (int k = 0; k < count; k++, out += step)
            *out = scratch[k];
    }
    check_indexes(indexes, count, row, first, step, y);
}

// The pixels of a row placed from RGBA whose alphas were not all opaque
// (`alphas`, `count` of them, `stride` apart): the fully transparent ones
// become the -t colour; the first other that is not opaque is noted.
template <typename SAMPLE>
void see_through_row(const unsigned char *alphas, std::size_t stride, int count, pixel *row, int first,
                     int step, int y, SAMPLE opaque)
{
    for (int k = 0; k < count; k++, alphas += stride) {
        SAMPLE a;
        std::memcpy(&a, alphas, sizeof a);
        if (a == opaque)
            continue;
        if (a == 0 && see_through_given) {
            row[first + k * step] = see_through_colour;
            continue;
        }
        see_through_pixel(first + k * step, y, a);
        return;
    }
}

void place_rgba(const unsigned char *in, int count, pixel *row, int first, int step, int y)
{
    const unsigned char *start = in;
    unsigned alpha = OPAQUE;
    pixel *out = row + first;
    for (int k = 0; k < count; k++, in += RGBA, out += step) {
        *out = {in[0], in[1], in[2]};
        alpha &= in[3];
    }
    if (alpha != OPAQUE)
        see_through_row<unsigned char>(start + 3, RGBA, count, row, first, step, y, OPAQUE);
}

// Samples in the host's byte order, as the library gives them.
void place_rgba16(const unsigned char *in, int count, pixel *row, int first, int step, int y)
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
    if (alpha != OPAQUE16)
        see_through_row<std::uint16_t>(start + 3 * sizeof(std::uint16_t), RGBA * sizeof(std::uint16_t),
                                       count, row, first, step, y, OPAQUE16);
}

// Places a scanline of `count` indexes, as the library gave it, at columns
// first, first + step, ... of `row`.
void place_index_row(const unsigned char *in, int count, unsigned char *row, int first, int step, int y)
{
    unsigned char *const unpack_scratch = scanline + scanline_bytes;
    switch (ihdr.bit_depth) {
    case 1:
        place_indexes<1>(in, count, row, first, step, y, unpack_scratch);
        break;
    case 2:
        place_indexes<2>(in, count, row, first, step, y, unpack_scratch);
        break;
    case 4:
        place_indexes<4>(in, count, row, first, step, y, unpack_scratch);
        break;
    default: {
        unsigned char *out = row + first;
        if (step == 1) {  // the last pass: half the pixels, whole rows
            std::memcpy(out, in, static_cast<std::size_t>(count));
        } else {
            for (int k = 0; k < count; k++, out += step)
                *out = in[k];
        }
        check_indexes(in, count, row, first, step, y);
        break;
    }
    }
}

// The same for a scanline of RGBA pixels at 8 or 16 bits a sample.
void place(const unsigned char *in, int count, pixel *row, int first, int step, int y)
{
    if (form == row_form::rgba16)
        place_rgba16(in, count, row, first, step, y);
    else
        place_rgba(in, count, row, first, step, y);
}

// The library's status after a row: SPNG_EOI comes with the image's last.
void check_row(int error)
{
    if (error != SPNG_EOI)
        check(error);
}

// A row of indexes, a byte each: 8-bit rows are decoded straight into it.
void decode_plain_index_row(unsigned char *row)
{
    const int y = rows_decoded++;
    if (ihdr.bit_depth == 8) {
        check_row(spng_decode_row(ctx, row, static_cast<std::size_t>(width())));
        check_indexes(row, width(), row, 0, 1, y);
        return;
    }
    check_row(spng_decode_row(ctx, scanline, scanline_bytes));
    place_index_row(scanline, width(), row, 0, 1, y);
}

void decode_plain_row(pixel *row)
{
    const int y = rows_decoded++;
    if (form == row_form::rgb) {
        check_row(spng_decode_row(ctx, row, row_bytes(width())));
        return;
    }
    check_row(spng_decode_row(ctx, scanline, scanline_bytes));
    place(scanline, width(), row, 0, 1, y);
}

// Every pass of an interlaced image into the rows held, which are all of
// its rows. RGB rows take the library's deinterlaced rows as they are,
// since it writes only the pass's own pixels; the other forms come as each
// pass's scanline of fewer pixels, placed here.
void decode_interlaced()
{
    for (;;) {
        spng_row_info info = {};
        const int status = spng_get_row_info(ctx, &info);
        if (status == SPNG_EOI)
            return;
        check(status);
        const int r = static_cast<int>(info.row_num);
        int error;
        if (form == row_form::rgb) {
            error = spng_decode_row(ctx, grid->row(r), row_bytes(width()));
        } else {
            error = spng_decode_scanline(ctx, scanline, scanline_bytes);
            if (error == 0 || error == SPNG_EOI) {
                const int pass = info.pass >= 0 && info.pass < ADAM7_PASSES ? info.pass : 0;
                const int first = pass_first_column[pass], step = pass_column_step[pass];
                const int count = (width() - first + step - 1) / step;
                if (form == row_form::indexes)
                    place_index_row(scanline, count, grid->index_row(r), first, step, r);
                else
                    place(scanline, count, grid->row(r), first, step, r);
            }
        }
        if (error == SPNG_EOI)
            return;
        check(error);
    }
}

// The palette as the current colormap, and each index's colour and fault.
void read_palette()
{
    spng_plte plte = {};
    check(spng_get_plte(ctx, &plte));
    palette_entries = static_cast<int>(plte.n_entries);
    for (int i = 0; i < MAX_PALETTE; i++) {
        const bool in_palette = i < palette_entries;
        palette[i] = in_palette ? pixel{plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue}
                                : pixel{0, 0, 0};
        index_fault[i] = in_palette ? 0 : BEYOND;
        entry_alpha[i] = OPAQUE;
        ColorMap[0][i] = palette[i].r;
        ColorMap[1][i] = palette[i].g;
        ColorMap[2][i] = palette[i].b;
    }
    colorsinmap = palette_entries;
}

}  // namespace

void png_open_sheet(cut_grid &cutter_grid, std::FILE *file, const char *name)
{
    grid = &cutter_grid;
    png_file = file;
    png_shown_name = printable(name);
    png_name = png_shown_name.c_str();
    ctx = spng_ctx_new(0);
    if (!ctx)
        check(SPNG_EMEM);
    const int crc = grid->limits().png_checksums_unchecked ? SPNG_CRC_USE : SPNG_CRC_ERROR;
    check(spng_set_crc_action(ctx, crc, crc));
    check(spng_set_image_limits(ctx, MAX_SIDE, MAX_SIDE));
    check(spng_set_chunk_limits(ctx, MAX_CHUNK, MAX_CHUNK_CACHE));
    check(spng_set_png_file(ctx, file));
    check(spng_get_ihdr(ctx, &ihdr));

    if (width() % TILE_X != 0)
        png_fatal("error: width %d not divisible by %d\n", width(), TILE_X);
    const int height = static_cast<int>(ihdr.height);
    if (width() > MAX_PNG_WIDTH)
        png_fatal("png file %s is %d pixels wide, more than %d: its strips would need more than %zu MiB\n",
                  png_name, width(), MAX_PNG_WIDTH, mib_of(MEMORY_BUDGET));
    if (ihdr.interlace_method != 0) {
        const std::size_t need =
            cut_bytes(width(), height, true, ihdr.color_type == INDEXED ? INDEX_PIXEL_BYTES : RGB_PIXEL_BYTES) +
            static_cast<std::size_t>(width()) * PNG_WHOLE_COLUMN_BYTES;
        if (need > MEMORY_BUDGET)
            png_fatal("png file %s is %d x %d pixels, interlaced: held whole it needs %zu MiB, more than %zu\n",
                      png_name, width(), height, mib_of(need), mib_of(MEMORY_BUDGET));
    }
    if (height % TILE_Y != 0)
        std::fprintf(stderr, "error: height %d not divisible by %d\n", height, TILE_Y);

    spng_trns trns = {};
    const int trns_status = spng_get_trns(ctx, &trns);
    if (trns_status != SPNG_ECHUNKAVAIL)
        check(trns_status);
    const bool has_trns = trns_status == 0;
    int fmt;
    if (ihdr.color_type == INDEXED) {
        read_palette();
        if (has_trns)
            for (std::uint32_t i = 0; i < trns.n_type3_entries && i < MAX_PALETTE; i++) {
                entry_alpha[i] = trns.type3_alpha[i];
                const bool in_palette = i < static_cast<std::uint32_t>(palette_entries);
                if (trns.type3_alpha[i] == 0 && see_through_given && in_palette) {
                    // The entry's own colour is whatever the editor left.
                    palette[i] = see_through_colour;
                    ColorMap[0][i] = see_through_colour.r;
                    ColorMap[1][i] = see_through_colour.g;
                    ColorMap[2][i] = see_through_colour.b;
                } else if (trns.type3_alpha[i] != OPAQUE) {
                    index_fault[i] |= SEE_THROUGH;
                }
            }
        least_faulty_index = 0;
        while (least_faulty_index < MAX_PALETTE && index_fault[least_faulty_index] == 0)
            least_faulty_index++;
        form = row_form::indexes;
        fmt = SPNG_FMT_PNG;
        scanline_bytes = (static_cast<std::size_t>(ihdr.width) * ihdr.bit_depth + 7) / 8;
    } else if (has_trns || (ihdr.color_type & 4)) {  // bit 2 of the type: an alpha channel
        const bool wide = ihdr.bit_depth == 16;
        form = wide ? row_form::rgba16 : row_form::rgba;
        fmt = wide ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
        scanline_bytes = static_cast<std::size_t>(ihdr.width) * RGBA * (wide ? 2 : 1);
    } else {
        form = row_form::rgb;
        fmt = SPNG_FMT_RGB8;
        scanline_bytes = 0;
    }

    const bool interlaced = ihdr.interlace_method != 0;
    rows_decoded = 0;
    first_see_through = -1;
    finished = false;
    // Rows in their order: an interlaced sheet fills them pass by pass.
    // A failure's message is taken out of its status before the fatal end,
    // which in a fuzz build jumps past the status's destructor.
    char failure[160] = "";
    {
        const status held = form == row_form::indexes
                                ? grid->open_indexes(width(), height, interlaced, nullptr, palette)
                                : grid->open(width(), height, interlaced);
        if (!held)
            std::snprintf(failure, sizeof failure, "%s", held.message().c_str());
    }
    if (failure[0] != '\0')
        png_fatal("%s", failure);
    if (scanline_bytes > 0) {
        // An interlaced sheet's passes of packed indexes are unpacked past
        // the scanline, then spread over their columns.
        const bool spread = interlaced && form == row_form::indexes && ihdr.bit_depth < 8;
        scanline = static_cast<unsigned char *>(alloc(scanline_bytes + (spread ? width() : 0)));
    }
    const bool alpha = form == row_form::rgba || form == row_form::rgba16;
    check(spng_decode_image(ctx, nullptr, 0, fmt, SPNG_DECODE_PROGRESSIVE | (alpha ? SPNG_DECODE_TRNS : 0)));
    if (interlaced) {
        decode_interlaced();
        if (first_see_through >= 0)
            see_through_failure(static_cast<int>(first_see_through % width()),
                                static_cast<int>(first_see_through / width()), first_see_through_alpha);
    } else {
        png_read_strip();
    }
}

void png_transparent_colour(const pixel *colour)
{
    see_through_given = colour != nullptr;
    if (colour)
        see_through_colour = *colour;
}

bool png_has_palette() { return ihdr.color_type == INDEXED; }

const pixel *png_index_colours() { return form == row_form::indexes ? palette : nullptr; }

// The strip's rows that lie within the image: those below it are never
// wanted, so they are never decoded.
void png_read_strip()
{
    if (ihdr.interlace_method != 0)
        return;  // held whole, every row decoded at the open
    const int rows = grid->strip_rows();
    for (int r = 0; r < rows; r++) {
        if (form == row_form::indexes)
            decode_plain_index_row(grid->index_row(r));
        else
            decode_plain_row(grid->row(r));
    }
}

void png_finish_sheet()
{
    if (finished)
        return;
    finished = true;
    if (grid->tiles_down() < static_cast<int>(ihdr.height) / TILE_Y)
        return;
    if (ihdr.interlace_method == 0) {
        if (rows_decoded < static_cast<int>(ihdr.height) && !spare)
            spare = static_cast<unsigned char *>(alloc(row_bytes(width())));
        while (rows_decoded < static_cast<int>(ihdr.height)) {
            if (form == row_form::indexes)
                decode_plain_index_row(spare);
            else
                decode_plain_row(reinterpret_cast<pixel *>(spare));
        }
    }
    check(spng_decode_chunks(ctx));
}

int png_close_sheet()
{
    if (!png_file)
        return -1;
    spng_ctx_free(ctx);
    ctx = nullptr;
    grid->close();
    std::free(spare);
    spare = nullptr;
    form = row_form::rgb;  // no rows of indexes held now
    std::free(scanline);
    scanline = nullptr;
    scanline_bytes = 0;
    const bool read_failed = std::ferror(png_file) != 0;
    const int status = stream_close(png_file);
    png_file = nullptr;
    return read_failed ? -1 : status;
}
