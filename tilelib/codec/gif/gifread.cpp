// GIF sheets: the stream reader and the tile sheet reader.
//
// A GIF file as read here (numbers little-endian, unsigned):
//
//   "GIF87a" | "GIF89a"
//   screen descriptor   width:2 height:2 packed:1 background:1 aspect:1
//                       packed: bit 7 global table, bits 4-6 colour
//                       resolution - 1, bits 0-2 table size n (2^(n+1))
//   [global colour table: 2^(n+1) x (red, green, blue)]
//   { "!" label sub-blocks... 0 | stray byte }   extensions, reported
//   "," left:2 top:2 width:2 height:2 packed:1   the first image
//                       packed: bit 7 local table, bit 6 interlaced,
//                       bits 0-2 table size n
//   [local colour table]
//   minimum code size:1, then data sub-blocks (count:1, count bytes) up
//   to a sub-block of count 0, the terminator
//
// Only the first image is read; the images after it are only counted, by
// their blocks, for a warning. Its data is a stream of variable-width
// LZW codes, least significant bit first, which the decoder (lzw.h) turns
// into colour indexes, kept as they are, a byte a pixel: the tiles are
// taken as indexes, and only a caller that wants RGB gets them through the
// colour table. A plain sheet is decoded 16 rows at a time, as its tiles
// are taken. An interlaced one is held whole, since its passes visit the
// rows out of order: its first three passes at the open, its fourth a
// strip at a time, each strip's rows given back once out of reach.
#include "gifread.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lzw.h"
#include "messages.h"
#include "printable.h"
#include "sheetlimits.h"
#include "streambuf.h"
#include "tiling.h"

namespace {

// --- limits and format facts ----------------------------------------------

constexpr int MAX_SUB_BLOCK = 255;              // data bytes in a sub-block

constexpr unsigned char GLOBAL_TABLE = 0x80;    // screen descriptor packed field
constexpr unsigned char LOCAL_TABLE = 0x80;     // image descriptor packed field
constexpr unsigned char INTERLACE = 0x40;
constexpr unsigned char TABLE_SIZE_BITS = 0x07;

// An aspect ratio byte b means a ratio of (b + 15) / 64: 49 is square
// pixels, 0 says nothing.
constexpr int ASPECT_NONE = 0;
constexpr int ASPECT_SQUARE = 49;

constexpr unsigned char TRANSPARENT_GIVEN = 0x01;  // Graphic Control Extension packed field

constexpr int EXT_PLAIN_TEXT = 0x01;
constexpr int EXT_GRAPHIC_CONTROL = 0xf9;
constexpr int EXT_COMMENT = 0xfe;
constexpr int EXT_APPLICATION = 0xff;

// Interlace passes: first row and step of each of the four.
constexpr int pass_first[4] = {0, 4, 2, 1};
constexpr int pass_step[4] = {8, 8, 4, 2};

bool ReadOK(FILE *file, void *buffer, size_t length)
{
    return std::fread(buffer, 1, length, file) == length;
}

unsigned int LM_to_uint(unsigned char low, unsigned char high)
{
    return static_cast<unsigned int>(high) << 8 | low;
}

// Skips sub-blocks up to the terminator without a word: false when the
// file ends first.
bool pass_sub_blocks(FILE *file)
{
    unsigned char buf[MAX_SUB_BLOCK];
    for (int count; (count = std::getc(file)) != 0;)
        if (count == EOF || !ReadOK(file, buf, static_cast<size_t>(count)))
            return false;
    return true;
}

// A colour table of `number` entries into `table`, over what it held: an
// entry cut short is left as far as it was read.
bool ReadColorMap(FILE *file, int number, palette &table)
{
    for (int i = 0; i < number; i++) {
        unsigned char rgb[3];
        if (!ReadOK(file, rgb, sizeof rgb))
            return false;
        table[i] = {rgb[0], rgb[1], rgb[2]};
    }
    table.count = number;
    return true;
}

}  // namespace

// --- GIF stream reader ----------------------------------------------------

int gif_reader::data_block(unsigned char *buf)
{
    int count = std::getc(file);
    if (count == EOF) {
        warnings->warn(MSG_ERROR_IN_GETTING_DATABLOCK_SIZE);
        return -1;
    }
    zero_data_block = count == 0;
    if (count != 0 && !ReadOK(file, buf, static_cast<size_t>(count))) {
        warnings->warn(MSG_ERROR_IN_READING_DATABLOCK);
        return -1;
    }
    return count;
}

void gif_reader::skip_sub_blocks()
{
    while (data_block(extension_buf) > 0) {
    }
}

void gif_reader::extension(int label)
{
    const char *name;
    switch (label) {
    case EXT_PLAIN_TEXT:
        name = MSG_PLAIN_TEXT_EXTENSION;
        break;
    case EXT_GRAPHIC_CONTROL: {
        // packed:1 delay:2 transparent index:1; only the index is used
        if (data_block(extension_buf) <= 0)
            return;
        if (extension_buf[0] & TRANSPARENT_GIVEN)
            transparent = extension_buf[3];
        skip_sub_blocks();
        return;
    }
    case EXT_COMMENT: {
        // The text ends at the sub-block's end or at a zero byte.
        int count;
        while ((count = data_block(extension_buf)) > 0) {
            const char *text = reinterpret_cast<const char *>(extension_buf);
            const size_t length = strnlen(text, static_cast<size_t>(count));
            warnings->warnf(MSG_GIF_COMMENT, printable(text, length).c_str());
        }
        return;
    }
    case EXT_APPLICATION:
        name = MSG_APPLICATION_EXTENSION;
        break;
    default:
        std::snprintf(reinterpret_cast<char *>(extension_buf), sizeof extension_buf,
                      "UNKNOWN (0x%02x)", label);
        name = reinterpret_cast<const char *>(extension_buf);
        break;
    }
    warnings->warnf(MSG_GOT_A_EXTENSION, name);
    skip_sub_blocks();
}

status gif_reader::read_header()
{
    unsigned char buf[16];
    if (!ReadOK(file, buf, 6))
        return status::failure(MSG_ERROR_READING_MAGIC_NUMBER);
    if (std::strncmp(reinterpret_cast<char *>(buf), "GIF", 3) != 0)
        return status::failure(MSG_NOT_A_GIF_FILE);
    if (std::strncmp(reinterpret_cast<char *>(buf) + 3, "87a", 3) != 0 &&
        std::strncmp(reinterpret_cast<char *>(buf) + 3, "89a", 3) != 0)
        return status::failure(MSG_BAD_VERSION_NUMBER_NOT_87A_OR_89A);

    if (!ReadOK(file, buf, 7))
        return status::failure(MSG_FAILED_TO_READ_SCREEN_DESCRIPTOR);
    width = static_cast<int>(LM_to_uint(buf[0], buf[1]));
    height = static_cast<int>(LM_to_uint(buf[2], buf[3]));
    if ((buf[4] & GLOBAL_TABLE) && !ReadColorMap(file, 2 << (buf[4] & TABLE_SIZE_BITS), table_))
        return status::failure(MSG_ERROR_READING_GLOBAL_COLORMAP);
    if (buf[6] != ASPECT_NONE && buf[6] != ASPECT_SQUARE)
        warnings->warn(MSG_WARNING_NON_SQUARE_PIXELS);

    for (;;) {
        int c = std::getc(file);
        if (c == EOF)
            return status::failure(MSG_EOF_READ_ERROR_ON_IMAGE_DATA);
        if (c == ';')
            return status();  // a trailer before any image
        if (c == '!') {
            int label = std::getc(file);
            if (label == EOF)
                return status::failure(MSG_EOF_READ_ERROR_ON_EXTENSION_FUNCTION_CODE);
            extension(label);
            continue;
        }
        if (c == ',')
            break;
        warnings->warnf(MSG_BOGUS_CHARACTER_0X_IGNORING, c);
    }

    if (!ReadOK(file, buf, 9))
        return status::failure(MSG_COULDN_T_READ_LEFT_TOP_WIDTH_HEIGHT);
    if ((buf[8] & LOCAL_TABLE) && !ReadColorMap(file, 2 << (buf[8] & TABLE_SIZE_BITS), table_))
        return status::failure(MSG_ERROR_READING_LOCAL_COLORMAP);
    const int image_width = static_cast<int>(LM_to_uint(buf[4], buf[5]));
    const int image_height = static_cast<int>(LM_to_uint(buf[6], buf[7]));
    if (image_width != width) {
        warnings->warn(MSG_WARNING_WIDTHS_DON_T_MATCH);
        width = image_width;
    }
    if (image_height != height) {
        warnings->warn(MSG_WARNING_HEIGHTS_DON_T_MATCH);
        height = image_height;
    }
    interlaced = (buf[8] & INTERLACE) != 0;
    return status();
}

static_assert(INDEX_ROWS_SLACK >= LZW_SLACK, "the decoder may read past the rows it fills");

// --- the image data ---------------------------------------------------------

int gif_reader::next_sub_block(void *reader, unsigned char *into)
{
    return static_cast<gif_reader *>(reader)->data_block(into);
}

// The end of the image data: skips what is left of the sub-blocks, up to
// the terminator, unless it has been read already.
void gif_reader::skip_rest_of_data(void *reader)
{
    gif_reader &r = *static_cast<gif_reader *>(reader);
    if (r.zero_data_block)
        return;
    unsigned char buf[MAX_SUB_BLOCK + 5];
    int count;
    while ((count = r.data_block(buf)) > 0) {
    }
    if (count < 0)
        r.warnings->warn(MSG_MISSING_EOD_IN_DATA_STREAM_COMMON_OCCURRENCE);
}

// The decoder's indexes, `got` of them, its stops told as they happen:
// data that runs out short of a whole code, then left to the caller; a
// loop in the table, which fails the sheet.
status gif_reader::decode(unsigned char *out, std::size_t n, std::size_t &got)
{
    got = lzw.decode(out, n);
    if (got < n) {
        if (lzw.stopped() == lzw_stop::ran_out)
            warnings->warn(MSG_RAN_OFF_THE_END_OF_MY_BITS);
        else if (lzw.stopped() == lzw_stop::circular)
            return status::failure(MSG_CIRCULAR_TABLE_ENTRY_BIG_ERROR);
    }
    return status();
}

// All `n` indexes, checked against the table: data that ends first fails
// the sheet.
status gif_reader::decode_all(unsigned char *out, std::size_t n)
{
    std::size_t got = 0;
    status st = decode(out, n, got);
    if (!st)
        return st;
    if (got < n)
        return image_incomplete();
    return check_indexes(out, n);
}

// --- row fillers ----------------------------------------------------------

void gif_reader::count_table_entries()
{
    static_assert(COLOURS == MAXCOLORMAPSIZE, "a colour for each index");
    table_entries = table_.count > 0 ? table_.count : MAXCOLORMAPSIZE;
}

// Data that ends before the rows it was to fill are full leaves pixels
// that no data reached: the sheet is broken, however far it got.
status gif_reader::image_incomplete() const
{
    return status::failure(MSG_GIF_FILE_ENDS_BEFORE_ITS_IMAGE_IS, shown_name.c_str());
}

// Fails the sheet at the first of `n` indexes just decoded that lies past
// its table, before a tile is taken from them. A GIF's own table has a
// power of two of entries, so an index past it has a bit set above them:
// the indexes or'd together a word at a time tell, at little cost beside
// the decoding, and only then are they looked at one by one. A table of
// another size, carried over from a sheet of another kind, is checked
// index by index.
status gif_reader::check_indexes(const unsigned char *indexes, std::size_t n) const
{
    if (table_entries >= MAXCOLORMAPSIZE)
        return status();
    const unsigned entries = static_cast<unsigned>(table_entries);
    if ((entries & (entries - 1)) == 0) {
        // 16 indexes a turn, in two words that do not wait on each other.
        std::uint64_t seen = 0, other = 0;
        std::size_t i = 0;
        for (; i + 2 * sizeof seen <= n; i += 2 * sizeof seen) {
            std::uint64_t first, second;
            std::memcpy(&first, indexes + i, sizeof first);
            std::memcpy(&second, indexes + i + sizeof first, sizeof second);
            seen |= first;
            other |= second;
        }
        for (; i < n; i++)
            seen |= indexes[i];
        seen |= other;
        const std::uint64_t past = UINT64_C(0x0101010101010101) * (0xff & ~(entries - 1));
        if ((seen & past) == 0)
            return status();
    }
    for (std::size_t i = 0; i < n; i++)
        if (indexes[i] >= entries)
            return status::failure(MSG_GIF_FILE_HAS_PIXELS_OF_COLOUR_INDEX,
                                   shown_name.c_str(), indexes[i], table_entries);
    return status();
}

// The rows in the order the four interlace passes send them.
const int *gif_reader::pass_order(int rows)
{
    row_order.clear();
    row_order.reserve(static_cast<std::size_t>(rows));
    for (int pass = 0; pass < 4; pass++)
        for (int row = pass_first[pass]; row < rows; row += pass_step[pass])
            row_order.push_back(row);
    return row_order.data();
}

// An interlaced sheet's rows are held one after the other in the order
// they come, from row 0, the first sent. The first three passes, the even
// rows, come at the open; the fourth, the odd rows, a strip at a time as
// the tiles need them, each strip a window of the decoder's of its own, so
// that the rows of a strip INTERLACED_REACH + 1 back are out of its reach
// and go back to the system: memory holds the even rows still to be cut
// and a few strips, not the sheet. A window of a strip's odd rows holds
// some 10 to 30 codes a row of blocky art: the strings of earlier strips
// stay in reach, copied rather than rebuilt from the table.
constexpr int INTERLACED_REACH = 16;

// Decodes the fourth pass's rows above row `limit`, which follow each
// other in memory; a sheet whose data ends first is broken.
status gif_reader::decode_odd_rows(int limit)
{
    const int want = limit / 2;
    if (want <= odd_rows_decoded)
        return status();
    const std::size_t n = static_cast<std::size_t>(want - odd_rows_decoded) *
                          static_cast<std::size_t>(width);
    unsigned char *const rows = grid.index_row(2 * odd_rows_decoded + 1);
    grid.rows_to_write(rows, n);
    status st = decode_all(rows, n);
    if (!st)
        return st;
    odd_rows_decoded = want;
    return status();
}

status gif_reader::read_interlaced_image()
{
    odd_rows_decoded = 0;
    if (width == 0 || height == 0)
        return status();
    lzw.reach(INTERLACED_REACH);
    const std::size_t even = static_cast<std::size_t>((height + 1) / 2) * static_cast<std::size_t>(width);
    grid.rows_to_write(grid.index_row(0), even);
    status st = decode_all(grid.index_row(0), even);
    if (!st)
        return st;
    return decode_odd_rows(height < TILE_Y ? height : TILE_Y);
}

// The strip `strip` of an interlaced sheet: its odd rows decoded, and the
// rows of the strip that has just left the decoder's reach given back.
status gif_reader::next_interlaced_strip(int strip)
{
    lzw.new_window();
    const int end = TILE_Y * (strip + 1);
    status st = decode_odd_rows(end < height ? end : height);
    if (!st)
        return st;
    if (strip > INTERLACED_REACH)
        grid.release_rows(TILE_Y * (strip - INTERLACED_REACH - 1), TILE_Y);
    return status();
}

// The rest of an interlaced sheet once its tiles have ended (at the last
// strip, or at the filler): every row is decoded, as if it were read
// whole at the open, so that data that ends early fails the sheet however
// few tiles it had.
status gif_reader::finish_interlaced()
{
    if (!interlaced || interlaced_finished)
        return status();
    interlaced_finished = true;
    if (width == 0 || height == 0)
        return status();
    status st = decode_odd_rows(height);
    if (!st)
        return st;
    // Indexes left of the last string are extra data too.
    unsigned char extra[1 + LZW_SLACK];
    std::size_t got = 0;
    if (lzw.pending() == 0) {
        st = decode(extra, 1, got);
        if (!st)
            return st;
    }
    if (lzw.pending() > 0 || got == 1)
        warnings->warn(MSG_TOO_MUCH_INPUT_DATA_IGNORING_EXTRA);
    return status();
}

// Fills the strip's rows that lie within the image, which follow each
// other in the strip buffer: those of a last strip below the image's
// height are never wanted, so no data is read for them.
status gif_reader::read_tile_strip()
{
    const std::size_t n = static_cast<std::size_t>(grid.strip_rows()) * static_cast<std::size_t>(width);
    return n > 0 ? decode_all(grid.index_row(0), n) : status();
}

// The images in the file, the first among them: the rest of the first
// image's data and every block after it are skipped over, never decoded,
// and whatever does not read as a block ends the count.
int gif_reader::count_images()
{
    int images = 1;
    if (!zero_data_block && !pass_sub_blocks(file))
        return images;
    for (;;) {
        const int c = std::getc(file);
        if (c == '!') {
            if (std::getc(file) == EOF || !pass_sub_blocks(file))
                return images;
            continue;
        }
        unsigned char descriptor[9];
        if (c != ',' || !ReadOK(file, descriptor, sizeof descriptor))
            return images;
        if (descriptor[8] & LOCAL_TABLE) {
            unsigned char table[3 * MAXCOLORMAPSIZE];
            if (!ReadOK(file, table, static_cast<size_t>(3 * (2 << (descriptor[8] & TABLE_SIZE_BITS)))))
                return images;
        }
        if (std::getc(file) == EOF)  // the minimum code size
            return images;
        images++;
        if (!pass_sub_blocks(file))
            return images;
    }
}

// The end of the sheet's tiles: the rest of an interlaced image decoded,
// and images after the first told of.
status gif_reader::end_of_tiles()
{
    status st = finish_interlaced();
    if (!st || sheet_ended)
        return st;
    sheet_ended = true;
    const int images = count_images();
    if (images > 1)
        warnings->warnf(MSG_WARNING_GIF_FILE_HAS_IMAGES_ONLY_THE, shown_name.c_str(), images);
    return status();
}

// The next tile's indexes; `taken` 1, 0 for a filler tile (the tile taken
// all the same), -1 at the end of the sheet (the tile untouched).
status gif_reader::next_tile(tile_indexes &tile, int &taken)
{
    taken = -1;
    switch (grid.next()) {
    case cut_step::end:
        return end_of_tiles();
    case cut_step::new_strip: {
        status st = interlaced ? next_interlaced_strip(grid.strip()) : read_tile_strip();
        if (!st)
            return st;
        break;
    }
    case cut_step::tile:
        break;
    }
    if (grid.take(tile)) {
        taken = 1;
        return status();
    }
    taken = 0;
    return end_of_tiles();
}

status gif_reader::open(const char *path, diagnostics &sink)
{
    FILE *opened = open_sheet_file(path, streams);
    if (!opened)
        return status::failure(MSG_CANNOT_OPEN_GIF_FILE, printable(path).c_str());
    return open_stream(opened, path, sink, table_);
}

status gif_reader::open_stream(FILE *stream, const char *path, diagnostics &sink, const palette &before)
{
    close();
    if (&before != &table_)
        table_ = before;
    file = stream;
    warnings = &sink;
    shown_name = printable(path);
    transparent = -1;  // each sheet's own Graphic Control Extension
    status st = read_header();
    if (!st)
        return st;
    if (see_through_given && transparent >= 0)
        table_[transparent] = see_through_colour;

    if (width % TILE_X != 0)
        return status::failure(MSG_ERROR_WIDTH_NOT_DIVISIBLE_BY, width, TILE_X);
    // An interlaced sheet is held whole: one too large for the budget is
    // refused by its size, before its rows or their order cost anything.
    // A plain one holds two strips, at most 2 MiB at a GIF's widest.
    if (interlaced) {
        const std::size_t need = cut_bytes(width, height, true, INDEX_PIXEL_BYTES) +
                                 static_cast<std::size_t>(height) * sizeof(int);
        if (need > MEMORY_BUDGET)
            return status::failure(MSG_GIF_FILE_IS_X_PIXELS_INTERLACED_HELD,
                      shown_name.c_str(), width, height, mib_of(need), mib_of(MEMORY_BUDGET));
    }
    if (height % TILE_Y != 0)
        warnings->warnf(MSG_ERROR_HEIGHT_NOT_DIVISIBLE_BY, height, TILE_Y);
    st = grid.open(width, height, interlaced, interlaced ? pass_order(height) : nullptr, table_.colours);
    std::vector<int>().swap(row_order);
    if (!st)
        return st;

    const int min_code_size = std::getc(file);
    if (min_code_size == EOF)
        return status::failure(MSG_EOF_READ_ERROR_ON_IMAGE_DATA);
    if (!lzw.start(min_code_size, {next_sub_block, skip_rest_of_data, this}))
        return status::failure(MSG_ERROR_READING_IMAGE);
    count_table_entries();
    interlaced_finished = false;
    sheet_ended = false;

    return interlaced ? read_interlaced_image() : read_tile_strip();
}

status gif_reader::read_tile(tile_pixels &tile, bool &taken)
{
    tile_indexes indexes;
    int next = -1;
    status st = next_tile(indexes, next);
    taken = st && next > 0;
    if (st && next >= 0)
        tile_colours(indexes, table_.colours, tile);
    return st;
}



void gif_reader::transparent_colour(const pixel *colour)
{
    see_through_given = colour != nullptr;
    if (colour)
        see_through_colour = *colour;
}

int gif_reader::close()
{
    if (!file)
        return -1;
    grid.close();
    // A read error in the middle of the file ended the data early, as if
    // the file were cut short: the tiles cut from it are not to be trusted.
    const bool read_failed = std::ferror(file) != 0;
    const int status = streams ? streams->close(file) : std::fclose(file);
    file = nullptr;
    return read_failed ? -1 : status;
}
