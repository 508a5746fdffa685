// GIF sheets: the stream reader, the LZW decoder and the tile sheet reader.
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

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lzw.h"
#include "panic.h"
#include "printable.h"
#include "sheetlimits.h"
#include "streambuf.h"
#include "tiletext.h"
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

constexpr int EXT_PLAIN_TEXT = 0x01;
constexpr int EXT_GRAPHIC_CONTROL = 0xf9;
constexpr int EXT_COMMENT = 0xfe;
constexpr int EXT_APPLICATION = 0xff;

// Interlace passes: first row and step of each of the four.
constexpr int pass_first[4] = {0, 4, 2, 1};
constexpr int pass_step[4] = {8, 8, 4, 2};

// --- stream reader state --------------------------------------------------

struct gif_screen {
    int Width;            // 0 .. 65535: the image's own once its descriptor is read
    int Height;           // likewise
    int ColorMapSize;     // 2 .. 256: entries of the table announced last
    int ColorResolution;  // 1 .. 8 bits per primary
    int Background;       // 0 .. 255
    int AspectRatio;      // 0 .. 255
    int Interlace;        // 0 or 1; kept from the file before until a descriptor
};

struct gif89 {
    int transparent;  // -1 (none) or 0 .. 255
    int delayTime;    // -1 or 0 .. 65535 hundredths of a second
    int inputFlag;    // -1 or 0 .. 1
    int disposal;     // 0 .. 7
};

gif_screen GifScreen = {0, 0, 0, 0, 0, 0, 0};
gif89 Gif89 = {-1, -1, -1, 0};
int ZeroDataBlock = 0;  // 1 when the last count byte read was the terminator
unsigned char extension_buf[256];

// --- sheet reader state ---------------------------------------------------

FILE *gif_file = nullptr;
const char *gif_name = nullptr;  // the open sheet's file name, as messages show it
std::string gif_shown_name;      // what gif_name points to
unsigned char input_code_size = 0;

// The colour that the transparent index stands for (-t), when one is given;
// without one it is the colour the table stores under it.
bool see_through_given = false;
pixel see_through_colour = {0, 0, 0};

// Every fatal end of a broken or unusable GIF passes through here.
[[noreturn]] void gif_fatal(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

void gif_fatal(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    end_program(1);
}

bool ReadOK(FILE *file, void *buffer, size_t length)
{
    return std::fread(buffer, 1, length, file) == length;
}

unsigned int LM_to_uint(unsigned char low, unsigned char high)
{
    return static_cast<unsigned int>(high) << 8 | low;
}

// --- GIF stream reader ----------------------------------------------------

int GetDataBlock(FILE *file, unsigned char *buf)
{
    int count = std::getc(file);
    if (count == EOF) {
        std::fputs("error in getting DataBlock size\n", stderr);
        return -1;
    }
    ZeroDataBlock = count == 0;
    if (count != 0 && !ReadOK(file, buf, static_cast<size_t>(count))) {
        std::fputs("error in reading DataBlock\n", stderr);
        return -1;
    }
    return count;
}

void skip_sub_blocks(FILE *file)
{
    while (GetDataBlock(file, extension_buf) > 0) {
    }
}

void DoExtension(FILE *file, int label)
{
    const char *name;
    switch (label) {
    case EXT_PLAIN_TEXT:
        name = "Plain Text Extension";
        break;
    case EXT_GRAPHIC_CONTROL: {
        if (GetDataBlock(file, extension_buf) <= 0)
            return;
        Gif89.disposal = (extension_buf[0] >> 2) & 0x7;
        Gif89.inputFlag = (extension_buf[0] >> 1) & 0x1;
        Gif89.delayTime = static_cast<int>(LM_to_uint(extension_buf[1], extension_buf[2]));
        if (extension_buf[0] & 0x1)
            Gif89.transparent = extension_buf[3];
        skip_sub_blocks(file);
        return;
    }
    case EXT_COMMENT: {
        // The text ends at the sub-block's end or at a zero byte.
        int count;
        while ((count = GetDataBlock(file, extension_buf)) > 0) {
            const char *text = reinterpret_cast<const char *>(extension_buf);
            const size_t length = strnlen(text, static_cast<size_t>(count));
            std::fprintf(stderr, "gif comment: %s\n", printable(text, length).c_str());
        }
        return;
    }
    case EXT_APPLICATION:
        name = "Application Extension";
        break;
    default:
        std::snprintf(reinterpret_cast<char *>(extension_buf), sizeof extension_buf,
                      "UNKNOWN (0x%02x)", label);
        name = reinterpret_cast<const char *>(extension_buf);
        break;
    }
    std::fprintf(stderr, "got a '%s' extension\n", name);
    skip_sub_blocks(file);
}

bool ReadColorMap(FILE *file, int number)
{
    for (int i = 0; i < number; i++) {
        unsigned char rgb[3];
        if (!ReadOK(file, rgb, sizeof rgb))
            return false;
        ColorMap[0][i] = rgb[0];
        ColorMap[1][i] = rgb[1];
        ColorMap[2][i] = rgb[2];
    }
    colorsinmap = number;
    return true;
}

void read_header(FILE *file)
{
    unsigned char buf[16];
    if (!ReadOK(file, buf, 6))
        gif_fatal("error reading magic number\n");
    if (std::strncmp(reinterpret_cast<char *>(buf), "GIF", 3) != 0)
        gif_fatal("not a GIF file\n");
    if (std::strncmp(reinterpret_cast<char *>(buf) + 3, "87a", 3) != 0 &&
        std::strncmp(reinterpret_cast<char *>(buf) + 3, "89a", 3) != 0)
        gif_fatal("bad version number, not '87a' or '89a'\n");

    if (!ReadOK(file, buf, 7))
        gif_fatal("failed to read screen descriptor\n");
    GifScreen.Width = static_cast<int>(LM_to_uint(buf[0], buf[1]));
    GifScreen.Height = static_cast<int>(LM_to_uint(buf[2], buf[3]));
    GifScreen.ColorMapSize = 2 << (buf[4] & TABLE_SIZE_BITS);
    GifScreen.ColorResolution = ((buf[4] >> 4) & 0x7) + 1;
    GifScreen.Background = buf[5];
    GifScreen.AspectRatio = buf[6];
    if ((buf[4] & GLOBAL_TABLE) && !ReadColorMap(file, GifScreen.ColorMapSize))
        gif_fatal("error reading global colormap\n");
    if (GifScreen.AspectRatio != ASPECT_NONE && GifScreen.AspectRatio != ASPECT_SQUARE)
        std::fputs("warning - non-square pixels\n", stderr);

    for (;;) {
        int c = std::getc(file);
        if (c == EOF)
            gif_fatal("EOF / read error on image data\n");
        if (c == ';')
            return;  // a trailer before any image
        if (c == '!') {
            int label = std::getc(file);
            if (label == EOF)
                gif_fatal("EOF / read error on extension function code\n");
            DoExtension(file, label);
            continue;
        }
        if (c == ',')
            break;
        std::fprintf(stderr, "bogus character 0x%02x, ignoring\n", c);
    }

    if (!ReadOK(file, buf, 9))
        gif_fatal("couldn't read left/top/width/height\n");
    if (buf[8] & LOCAL_TABLE) {
        GifScreen.ColorMapSize = 2 << (buf[8] & TABLE_SIZE_BITS);
        if (!ReadColorMap(file, GifScreen.ColorMapSize))
            gif_fatal("error reading local colormap\n");
    }
    const int width = static_cast<int>(LM_to_uint(buf[4], buf[5]));
    const int height = static_cast<int>(LM_to_uint(buf[6], buf[7]));
    if (width != GifScreen.Width) {
        std::fputs("warning: widths don't match\n", stderr);
        GifScreen.Width = width;
    }
    if (height != GifScreen.Height) {
        std::fputs("warning: heights don't match\n", stderr);
        GifScreen.Height = height;
    }
    GifScreen.Interlace = (buf[8] & INTERLACE) != 0;
}

static_assert(INDEX_ROWS_SLACK >= LZW_SLACK, "the decoder may read past the rows it fills");

// --- the image data ---------------------------------------------------------

int next_sub_block(unsigned char *into) { return GetDataBlock(gif_file, into); }

// The end of the image data: skips what is left of the sub-blocks, up to
// the terminator, unless it has been read already.
void skip_rest_of_data()
{
    if (ZeroDataBlock)
        return;
    unsigned char buf[MAX_SUB_BLOCK + 5];
    int count;
    while ((count = GetDataBlock(gif_file, buf)) > 0) {
    }
    if (count < 0)
        std::fputs("missing EOD in data stream (common occurrence)\n", stderr);
}

void circular_table() { gif_fatal("circular table entry BIG ERROR\n"); }

// --- row fillers ----------------------------------------------------------

// The current colormap as pixels, made when an image's decoding starts:
// one copy per colour index instead of three array reads per pixel.
pixel palette[MAXCOLORMAPSIZE];

// The entries of the table the image is cut with: its own, or, for a
// sheet without one, the table of the sheet before. Past them the palette
// holds what an earlier table left, so an index there fails the sheet.
// With no table at all the text writer refuses the sheet: nothing to check.
int table_entries = MAXCOLORMAPSIZE;

void make_palette()
{
    for (int i = 0; i < MAXCOLORMAPSIZE; i++)
        palette[i] = {ColorMap[0][i], ColorMap[1][i], ColorMap[2][i]};
    table_entries = colorsinmap > 0 ? colorsinmap : MAXCOLORMAPSIZE;
}

// Data that ends before the rows it was to fill are full leaves pixels
// that no data reached: the sheet is broken, however far it got.
[[noreturn]] void image_incomplete()
{
    gif_fatal("gif file %s ends before its image is complete\n", gif_name);
}

// Fails the sheet at the first of `n` indexes just decoded that lies past
// its table, before a tile is taken from them. A GIF's own table has a
// power of two of entries, so an index past it has a bit set above them:
// the indexes or'd together a word at a time tell, at little cost beside
// the decoding, and only then are they looked at one by one. A table of
// another size, carried over from a sheet of another kind, is checked
// index by index.
void check_indexes(const unsigned char *indexes, std::size_t n)
{
    if (table_entries >= MAXCOLORMAPSIZE)
        return;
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
            return;
    }
    for (std::size_t i = 0; i < n; i++)
        if (indexes[i] >= entries)
            gif_fatal("gif file %s has pixels of colour index %d, beyond its table of %d\n", gif_name,
                      indexes[i], table_entries);
}

// The rows in the order the four interlace passes send them. Module state
// rather than a value of the open: a sheet too large to hold ends the run
// in the middle of the open, past any destructor.
std::vector<int> row_order;

const int *pass_order(int height)
{
    row_order.clear();
    row_order.reserve(static_cast<std::size_t>(height));
    for (int pass = 0; pass < 4; pass++)
        for (int row = pass_first[pass]; row < height; row += pass_step[pass])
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
int odd_rows_decoded = 0;  // rows of the fourth pass decoded, from row 1

// Decodes the fourth pass's rows above row `limit`, which follow each
// other in memory; a sheet whose data ends first is broken.
void decode_odd_rows(int limit)
{
    const int want = limit / 2;
    if (want <= odd_rows_decoded)
        return;
    const std::size_t n = static_cast<std::size_t>(want - odd_rows_decoded) *
                          static_cast<std::size_t>(GifScreen.Width);
    unsigned char *const rows = cut_index_row(2 * odd_rows_decoded + 1);
    cut_rows_to_write(rows, n);
    if (lzw_decode(rows, n) < n)
        image_incomplete();
    check_indexes(rows, n);
    odd_rows_decoded = want;
}

void ReadInterleavedImage(int len, int height)
{
    odd_rows_decoded = 0;
    if (len == 0 || height == 0)
        return;
    lzw_reach(INTERLACED_REACH);
    const std::size_t even = static_cast<std::size_t>((height + 1) / 2) * static_cast<std::size_t>(len);
    cut_rows_to_write(cut_index_row(0), even);
    if (lzw_decode(cut_index_row(0), even) < even)
        image_incomplete();
    check_indexes(cut_index_row(0), even);
    decode_odd_rows(height < TILE_Y ? height : TILE_Y);
}

// The strip `strip` of an interlaced sheet: its odd rows decoded, and the
// rows of the strip that has just left the decoder's reach given back.
void next_interlaced_strip(int strip)
{
    lzw_new_window();
    const int end = TILE_Y * (strip + 1);
    decode_odd_rows(end < GifScreen.Height ? end : GifScreen.Height);
    if (strip > INTERLACED_REACH)
        cut_release_rows(TILE_Y * (strip - INTERLACED_REACH - 1), TILE_Y);
}

// The rest of an interlaced sheet once its tiles have ended (at the last
// strip, or at the filler): every row is decoded, as if it were read
// whole at the open, so that data that ends early fails the sheet however
// few tiles it had.
bool interlaced_finished = false;
void finish_interlaced()
{
    if (!GifScreen.Interlace || interlaced_finished)
        return;
    interlaced_finished = true;
    if (GifScreen.Width == 0 || GifScreen.Height == 0)
        return;
    decode_odd_rows(GifScreen.Height);
    // Indexes left of the last string are extra data too.
    unsigned char extra[1 + LZW_SLACK];
    if (lzw_pending() > 0 || lzw_decode(extra, 1) == 1)
        std::fputs("too much input data, ignoring extra...\n", stderr);
}

// Fills the strip's rows that lie within the image, which follow each
// other in the strip buffer: those of a last strip below the image's
// height are never wanted, so no data is read for them.
void ReadTileStrip(int len)
{
    const std::size_t n = static_cast<std::size_t>(cut_strip_rows()) * static_cast<std::size_t>(len);
    if (n > 0 && lzw_decode(cut_index_row(0), n) < n)
        image_incomplete();
    if (n > 0)
        check_indexes(cut_index_row(0), n);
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

// The images in the file, the first among them: the rest of the first
// image's data and every block after it are skipped over, never decoded,
// and whatever does not read as a block ends the count.
int count_images(FILE *file)
{
    int images = 1;
    if (!ZeroDataBlock && !pass_sub_blocks(file))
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
bool sheet_ended = false;
void end_of_tiles()
{
    finish_interlaced();
    if (sheet_ended)
        return;
    sheet_ended = true;
    const int images = count_images(gif_file);
    if (images > 1)
        std::fprintf(stderr, "warning: gif file %s has %d images: only the first is cut\n", gif_name, images);
}

// The next tile's indexes: 1, 0 for a filler tile (the tile taken all the
// same), -1 at the end of the sheet (the tile untouched).
int next_tile_indexes(tile_indexes &tile)
{
    switch (cut_next()) {
    case cut_step::end:
        end_of_tiles();
        return -1;
    case cut_step::new_strip:
        if (GifScreen.Interlace)
            next_interlaced_strip(cut_strip());
        else
            ReadTileStrip(GifScreen.Width);
        break;
    case cut_step::tile:
        break;
    }
    if (cut_take_indexes(tile))
        return 1;
    end_of_tiles();
    return 0;
}

}  // namespace

int LWZReadByte(std::FILE *file, int flag, int input_code_size)
{
    if (flag) {
        gif_file = file;
        return lzw_start(input_code_size, {next_sub_block, skip_rest_of_data, circular_table}) ? 0 : -1;
    }
    unsigned char index[1 + LZW_SLACK];
    if (lzw_decode(index, 1) == 1)
        return index[0];
    return lzw_stopped() == lzw_stop::end ? -2 : -1;
}

int fopen_gif_file(const char *path, const char *mode)
{
    if (std::strcmp(mode, "rb") != 0) {
        std::fputs("using reading routine for non-reading?\n", stderr);
        return 0;
    }
    FILE *file = fopen_readable(path, mode);
    if (!file) {
        std::fprintf(stderr, "cannot open gif file %s\n", printable(path).c_str());
        return 0;
    }
    return fopen_gif_stream(file, path);
}

int fopen_gif_stream(FILE *file, const char *path)
{
    gif_file = file;
    gif_shown_name = printable(path);
    gif_name = gif_shown_name.c_str();
    Gif89.transparent = -1;  // each sheet's own Graphic Control Extension
    read_header(gif_file);
    if (see_through_given && Gif89.transparent >= 0) {
        ColorMap[0][Gif89.transparent] = see_through_colour.r;
        ColorMap[1][Gif89.transparent] = see_through_colour.g;
        ColorMap[2][Gif89.transparent] = see_through_colour.b;
    }

    if (GifScreen.Width % TILE_X != 0)
        gif_fatal("error: width %d not divisible by %d\n", GifScreen.Width, TILE_X);
    // An interlaced sheet is held whole: one too large for the budget is
    // refused by its size, before its rows or their order cost anything.
    // A plain one holds two strips, at most 2 MiB at a GIF's widest.
    if (GifScreen.Interlace) {
        const std::size_t need = cut_bytes(GifScreen.Width, GifScreen.Height, true, INDEX_PIXEL_BYTES) +
                                 static_cast<std::size_t>(GifScreen.Height) * sizeof(int);
        if (need > MEMORY_BUDGET)
            gif_fatal("gif file %s is %d x %d pixels, interlaced: held whole it needs %zu MiB, more than %zu\n",
                      gif_name, GifScreen.Width, GifScreen.Height, mib_of(need), mib_of(MEMORY_BUDGET));
    }
    if (GifScreen.Height % TILE_Y != 0)
        std::fprintf(stderr, "error: height %d not divisible by %d\n", GifScreen.Height, TILE_Y);
    cut_open_indexes(GifScreen.Width, GifScreen.Height, GifScreen.Interlace != 0,
                     GifScreen.Interlace ? pass_order(GifScreen.Height) : nullptr, palette);
    std::vector<int>().swap(row_order);

    int c = std::getc(gif_file);
    if (c == EOF)
        gif_fatal("EOF / read error on image data\n");
    input_code_size = static_cast<unsigned char>(c);
    if (LWZReadByte(gif_file, 1, input_code_size) < 0)
        gif_fatal("error reading image\n");
    make_palette();
    interlaced_finished = false;
    sheet_ended = false;

    if (GifScreen.Interlace)
        ReadInterleavedImage(GifScreen.Width, GifScreen.Height);
    else
        ReadTileStrip(GifScreen.Width);
    return 1;
}

int read_gif_tile(tile_pixels &tile)
{
    tile_indexes indexes;
    const int taken = next_tile_indexes(indexes);
    if (taken < 0)
        return 0;
    tile_colours(indexes, palette, tile);
    return taken;
}

int read_gif_tile_indexes(tile_indexes &tile) { return next_tile_indexes(tile) > 0 ? 1 : 0; }

const pixel *gif_index_colours() { return palette; }

void gif_transparent_colour(const pixel *colour)
{
    see_through_given = colour != nullptr;
    if (colour)
        see_through_colour = *colour;
}

int fclose_gif_file()
{
    if (!gif_file)
        return -1;
    cut_close();
    // A read error in the middle of the file ended the data early, as if
    // the file were cut short: the tiles cut from it are not to be trusted.
    const bool read_failed = std::ferror(gif_file) != 0;
    const int status = stream_close(gif_file);
    gif_file = nullptr;
    return read_failed ? -1 : status;
}
