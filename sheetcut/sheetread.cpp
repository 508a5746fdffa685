// The tile sheet reader: picks the format module by the sheet's first byte
// and takes the tiles from the rows it fills; makes the colour table when
// the sheet's own cannot be the colour lines as it is.
//
// Such a sheet is read twice. The first reading cuts it as the second
// will, writing nothing, and notes the colours of the tiles cut:
//
//   a colour table of more than 62 entries   the colour lines are entries 0
//                                            and 1 (the filler's colours),
//                                            then each entry whose colour a
//                                            tile uses, in table order, a
//                                            colour's first entry only
//   a greyscale or truecolour PNG            the colours in the order the
//                                            tiles first show them
//
// The filler is found by its pattern at the end of the last strip (see
// tiling.h), whatever the sheet's palette order. Its two colours are the
// colour lines 0 and 1, the even columns' first, so that painting the
// text again gives the same sheet: a sheet read twice puts them first when
// it makes the lines; a sheet whose own table is the lines finds them at
// its end, once the tiles are written, and the text is then reordered
// (sheet_line_order).
//
// The second reading opens the file again by its name and cuts it with
// that table; its messages are those of the first, so it goes quietly.
//
// A greyscale or truecolour sheet is mostly read once: its first reading
// also writes each tile to a scratch file as the places of its colours in
// the order the tiles show them (a byte a pixel), and the tiles are taken
// back from there, each place turned into its colour line, once the lines
// are known. Decoding the sheet is most of its cost. Where no scratch file
// can be made, the sheet is read twice as above.
#include "sheetread.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "alloc.h"
#include "gifread.h"
#include "pngread.h"
#include "printable.h"
#include "streambuf.h"
#include "tiletext.h"
#include "tiling.h"

namespace {

// A PNG starts 0x89 "PNG" CR LF 0x1a LF; a GIF with "GIF", and no other
// sheet is read. The first byte tells them apart without reading past it,
// so a sheet may come through a pipe; the library checks the rest.
constexpr int PNG_FIRST_BYTE = 0x89;

// The colours a first reading has seen: a bit for each of the 2^24.
constexpr std::size_t COLOUR_SET_BYTES = (std::size_t{1} << 24) / 8;

// First colours kept in order: colour lines, and the filler's two beyond.
constexpr int ORDERED_COLOURS = MAX_KEYS + 2;

sheet_format format = sheet_format::gif;
// The filler found in the sheet cut, kept past its close.
bool filler_seen = false;
filler_colours filler = {};

// The sheet's own colour table while the colour lines are fewer entries:
// given back when the sheet is closed, since a GIF without a table of its
// own is cut with the table of the sheet before.
bool table_reduced = false;
colormap full_table;
int full_entries = 0;

// The colour lines that a first reading found, for the second.
colormap lines;
int line_count = 0;

// --- the first reading ----------------------------------------------------

unsigned char *colour_set = nullptr;
long colours_seen = 0;
pixel ordered[ORDERED_COLOURS];  // the first colours seen, in order

// The tiles of a sheet read once (see above), in the scratch file `replay`:
// null when none is being written or taken back.
std::FILE *replay = nullptr;
bool replaying = false;     // the first reading is over: tiles are taken back
long replay_tiles = 0;      // tiles to take back: those before the filler
long replay_taken = 0;
bool replay_failed = false; // a read of the scratch file failed
const char *replay_sheet = "";  // the sheet's name, for the message of that
// A place beyond the first ORDERED_COLOURS colours: only tiles from the
// filler on, which are never taken back, or too many colours, show one.
constexpr unsigned char BEYOND = 255;
static_assert(ORDERED_COLOURS < BEYOND, "a place of the first colours is a byte");
unsigned char line_of_place[256];     // the colour line of each place
pixel replay_colours[MAXCOLORMAPSIZE];  // the colours of the lines, as indexes

// The places of the first colours seen, by colour: open addressing, a
// colour number + 1 in `colour` (0 for a free slot).
constexpr unsigned PLACE_SLOTS = 128;  // a power of two, over twice ORDERED_COLOURS
static_assert(PLACE_SLOTS >= 2 * ORDERED_COLOURS, "the place table has room to spare");
struct place_slot {
    unsigned colour;
    unsigned char place;
};
place_slot places[PLACE_SLOTS];

// Standard error while a second reading goes quietly.
std::FILE *loud = nullptr;
std::FILE *silent = nullptr;

unsigned colour_number(const pixel &p)
{
    return static_cast<unsigned>(p.r) << 16 | static_cast<unsigned>(p.g) << 8 | p.b;
}

bool in_set(const pixel &p)
{
    const unsigned n = colour_number(p);
    return (colour_set[n >> 3] >> (n & 7)) & 1;
}

void set_colour(const pixel &p, bool on)
{
    const unsigned n = colour_number(p);
    const unsigned char bit = static_cast<unsigned char>(1u << (n & 7));
    colour_set[n >> 3] = static_cast<unsigned char>(on ? colour_set[n >> 3] | bit : colour_set[n >> 3] & ~bit);
}

// A colour not among the places (see place_of), which `slot` would hold:
// noted when it is new.
unsigned char place_of_new(const pixel &p, unsigned n, unsigned slot)
{
    if (in_set(p))
        return BEYOND;
    set_colour(p, true);
    unsigned char place = BEYOND;
    if (colours_seen < ORDERED_COLOURS) {
        ordered[colours_seen] = p;
        place = static_cast<unsigned char>(colours_seen);
        places[slot] = {n + 1, place};
    }
    colours_seen++;
    return place;
}

// A colour's place in the order the tiles show it: the colour noted when
// it is new, and kept in order among the first ORDERED_COLOURS. `n` is
// its colour_number. Colours already placed, nearly every pixel's, are
// found here; the rest are left to place_of_new.
inline unsigned char place_of(const pixel &p, unsigned n)
{
    unsigned slot = (n * 2654435761u) >> 25;  // the top 7 bits: PLACE_SLOTS
    for (; places[slot].colour != 0; slot = (slot + 1) & (PLACE_SLOTS - 1))
        if (places[slot].colour == n + 1)
            return places[slot].place;
    return place_of_new(p, n, slot);
}

// Notes the tile's colours; `out` gets each pixel's place. Runs of one
// colour, the rule in artwork, look up its place once: a pixel is told
// from the one before by its three bytes loaded as one word (and a fourth,
// the next pixel's, masked off; the last pixel has none after it).
void note_colours(const tile_pixels &tile, unsigned char *out)
{
    const pixel *p = &tile[0][0];
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&tile);
    static_assert(sizeof(pixel) == 3, "a pixel is three bytes");
    const std::uint32_t rgb_bytes = [] {  // the word's first three bytes, whatever the host's order
        const unsigned char mask[4] = {0xff, 0xff, 0xff, 0};
        std::uint32_t m;
        std::memcpy(&m, mask, sizeof m);
        return m;
    }();
    std::uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    std::uint32_t last = word;
    unsigned char place = place_of(p[0], colour_number(p[0]));
    for (int k = 0; k < TILE_PIXELS - 1; k++) {
        std::memcpy(&word, bytes + 3 * k, sizeof word);
        if (((word ^ last) & rgb_bytes) != 0) {
            place = place_of(p[k], colour_number(p[k]));
            last = word;
        }
        out[k] = place;
    }
    const pixel &end = p[TILE_PIXELS - 1];
    out[TILE_PIXELS - 1] = same(end, p[TILE_PIXELS - 2]) ? place : place_of(end, colour_number(end));
}

// The tile's colours noted and the tile written to the scratch file as
// their places; false when writing failed.
bool replay_write(const tile_pixels &tile)
{
    unsigned char out[TILE_Y * TILE_X];
    note_colours(tile, out);
    return std::fwrite(out, 1, sizeof out, replay) == sizeof out;
}

void replay_close()
{
    if (replay)
        stream_close(replay);
    replay = nullptr;
    replaying = false;
}

void release_first_reading()
{
    std::free(colour_set);
    colour_set = nullptr;
    colours_seen = 0;
}

void quiet_begin()
{
    if (!silent)
        silent = std::fopen("/dev/null", "w");
    if (!silent)
        return;  // the messages then show twice: no harm
    std::fflush(stderr);
    loud = stderr;
    stderr = silent;
}

void quiet_end()
{
    if (!loud)
        return;
    std::fflush(stderr);
    stderr = loud;
    loud = nullptr;
}

// --- the formats ------------------------------------------------------------

int open_format(std::FILE *file, const char *path)
{
    filler_seen = false;
    if (format == sheet_format::gif)
        return fopen_gif_stream(file, path);
    png_open_sheet(file, path);
    return 1;
}

int close_format()
{
    filler_seen = cut_filler(&filler);
    return format == sheet_format::gif ? fclose_gif_file() : png_close_sheet();
}

void cannot_open(const char *path)
{
    if (format == sheet_format::gif)
        std::fprintf(stderr, "cannot open gif file %s\n", printable(path).c_str());
    else
        std::fprintf(stderr, "cannot open png file %s\n", printable(path).c_str());
}

// A sheet read twice must be there to read again: a pipe's bytes are gone.
bool readable_twice(std::FILE *file, const char *path)
{
    struct stat st;
    if (fstat(fileno(file), &st) != 0 || S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))
        return true;  // a stream with no descriptor is taken on trust
    if (format == sheet_format::gif)
        std::fprintf(stderr, "gif file %s is read twice to find its colours: give it as a file, not a pipe\n",
                     printable(path).c_str());
    else
        std::fprintf(stderr, "png file %s is read twice to find its colours: give it as a file, not a pipe\n",
                     printable(path).c_str());
    return false;
}

// False at the end of a PNG's tiles; otherwise its next tile is in the rows.
bool png_tile_ahead()
{
    switch (cut_next()) {
    case cut_step::end:
        png_finish_sheet();
        return false;
    case cut_step::new_strip:
        png_read_strip();
        break;
    case cut_step::tile:
        break;
    }
    return true;
}

// An indexed PNG's next tile as indexes.
int next_png_tile_indexes(tile_indexes &tile)
{
    if (!png_tile_ahead())
        return 0;
    if (cut_take_indexes(tile))
        return 1;
    png_finish_sheet();
    return 0;
}

int next_tile(tile_pixels &tile)
{
    if (format == sheet_format::gif)
        return read_gif_tile(tile);
    if (const pixel *colours = png_index_colours()) {
        tile_indexes indexes;
        if (!next_png_tile_indexes(indexes))
            return 0;
        tile_colours(indexes, colours, tile);
        return 1;
    }
    if (!png_tile_ahead())
        return 0;
    if (cut_take(tile))
        return 1;
    png_finish_sheet();
    return 0;
}

void add_line(const pixel &p)
{
    if (line_count < MAXCOLORMAPSIZE) {
        lines[0][line_count] = p.r;
        lines[1][line_count] = p.g;
        lines[2][line_count] = p.b;
    }
    line_count++;
}

// The filler's colours as the first two lines, where it was found.
void filler_lines()
{
    line_count = 0;
    if (filler_seen) {
        add_line(filler.even);
        add_line(filler.odd);
    }
}

bool is_filler_colour(const pixel &p)
{
    return filler_seen && (same(p, filler.even) || same(p, filler.odd));
}

// The colour lines of a table: entries 0 and 1, the colours a painted
// sheet's filler has, or the filler's own where it was found; then the
// colours used, in table order.
void lines_of_table()
{
    filler_lines();
    for (int i = 0; i < colorsinmap; i++) {
        const pixel p = {ColorMap[0][i], ColorMap[1][i], ColorMap[2][i]};
        if (is_filler_colour(p) || ((i >= 2 || filler_seen) && !in_set(p)))
            continue;
        add_line(p);
        set_colour(p, false);  // later entries of the colour are not needed
    }
}

// The colour lines of a truecolour sheet: the filler's, then the colours
// in the order its tiles first show them; the count of colours the tiles
// use.
long lines_of_pixels()
{
    filler_lines();
    if (colours_seen > MAX_KEYS)
        return colours_seen;
    for (long i = 0; i < colours_seen; i++)
        if (!is_filler_colour(ordered[i]))
            add_line(ordered[i]);
    return colours_seen;
}

// The lines are known: each place of a tile taken back becomes its line
// (`seen` colours have places), up to tile `tiles`.
// A place without a line gets a colour that no line has, so that a tile
// showing one could never pass for a good one.
void replay_start(long tiles, long seen)
{
    if (std::fflush(replay) != 0 || std::fseek(replay, 0, SEEK_SET) != 0) {
        replay_close();  // the scratch file is no good: read twice after all
        return;
    }
    replay_tiles = tiles;
    replay_taken = 0;
    replay_failed = false;
    const int count = line_count < MAXCOLORMAPSIZE ? line_count : MAXCOLORMAPSIZE;
    pixel none = {0, 0, 0};
    for (bool taken = true; taken;) {
        taken = false;
        for (int i = 0; i < count && !taken; i++)
            taken = lines[0][i] == none.r && lines[1][i] == none.g && lines[2][i] == none.b;
        if (taken)
            none.b++;  // at most MAX_KEYS lines: found within MAX_KEYS + 1 tries
    }
    for (int i = 0; i < MAXCOLORMAPSIZE; i++)
        replay_colours[i] = i < count ? pixel{lines[0][i], lines[1][i], lines[2][i]} : none;
    std::memset(line_of_place, BEYOND, sizeof line_of_place);
    for (long place = 0; place < seen && place < ORDERED_COLOURS; place++)
        for (int i = 0; i < count; i++)
            if (same(ordered[place], replay_colours[i])) {
                line_of_place[place] = static_cast<unsigned char>(i);
                break;
            }
    replaying = true;
}

// The next tile taken back, as the places' lines; 0 after the last before
// the filler, or when reading the scratch file failed.
int replay_tile_indexes(tile_indexes &tile)
{
    if (replay_failed || replay_taken >= replay_tiles)
        return 0;
    unsigned char in[TILE_Y * TILE_X];
    if (std::fread(in, 1, sizeof in, replay) != sizeof in) {
        std::fprintf(stderr, "cannot read back the tiles of png file %s from a scratch file\n",
                     printable(replay_sheet).c_str());
        replay_failed = true;
        return 0;
    }
    replay_taken++;
    const unsigned char *p = in;
    for (auto &row : tile)
        for (unsigned char &index : row)
            index = line_of_place[*p++];
    return 1;
}

// Cuts the sheet open now to its end, noting the colours of its tiles, and
// closes it; then sets the colour lines. False, with a message, when they
// are too many or reading failed.
bool first_reading(const char *path)
{
    const bool table = format == sheet_format::gif || png_has_palette();
    colour_set = static_cast<unsigned char *>(alloc(COLOUR_SET_BYTES));
    colours_seen = 0;
    tile_pixels tile;
    std::memset(places, 0, sizeof places);
    if (!table) {
        replay = std::tmpfile();
        if (replay)
            stream_buffer(replay, stream_kind::scratch);
        replay_sheet = path;
    }
    long t = 0;
    for (; next_tile(tile); t++) {
        if (!replay) {
            unsigned char places_of_tile[TILE_PIXELS];
            note_colours(tile, places_of_tile);
        }
        else if (!replay_write(tile))
            replay_close();  // read twice after all: the colours are noted the same
    }
    if (close_format() != 0) {
        reading_failed(path);
        replay_close();
        return false;
    }
    const long used = table ? colours_seen : lines_of_pixels();
    if (table)
        lines_of_table();
    const long seen = colours_seen;
    release_first_reading();
    // More colours than keys: the count that the tiles use, or, when
    // those fit, the colour lines with the filler's two.
    const long too_many = used > MAX_KEYS ? used : line_count > MAX_KEYS ? line_count : 0;
    if (too_many > 0) {
        std::fprintf(stderr, "too many colors (%ld)\n", too_many);
        replay_close();
        return false;
    }
    if (replay)
        replay_start(t, seen);
    return true;
}

// The colour lines found become the current colormap.
void use_lines()
{
    for (int k = 0; k < 3; k++)
        for (int i = 0; i < line_count; i++)
            ColorMap[k][i] = lines[k][i];
    colorsinmap = line_count;
}

}  // namespace

int fopen_sheet_file(const char *path)
{
    quiet_end();
    release_first_reading();
    replay_close();
    std::FILE *file = fopen_readable(path, "rb");
    if (!file) {
        format = sheet_format::gif;  // a sheet unread is taken for a GIF, as ever
        cannot_open(path);
        return 0;
    }
    const int first = std::getc(file);
    if (first != EOF)
        std::ungetc(first, file);
    format = first == PNG_FIRST_BYTE ? sheet_format::png : sheet_format::gif;
    if (!open_format(file, path))
        return 0;
    const bool table = format == sheet_format::gif || png_has_palette();
    if (table && colorsinmap <= MAX_KEYS)
        return 1;

    if (!readable_twice(file, path)) {
        close_format();
        return 0;
    }
    if (!first_reading(path))
        return 0;
    if (replaying) {
        use_lines();
        return 1;
    }
    quiet_begin();
    file = fopen_readable(path, "rb");
    if (!file) {
        quiet_end();
        cannot_open(path);
        return 0;
    }
    const int opened = open_format(file, path);
    quiet_end();
    if (!opened)
        return 0;
    if (table) {
        table_reduced = true;
        full_entries = colorsinmap;
        for (int k = 0; k < 3; k++)
            for (int i = 0; i < MAXCOLORMAPSIZE; i++)
                full_table[k][i] = ColorMap[k][i];
    }
    use_lines();
    return 1;
}

int read_sheet_tile(tile_pixels &tile)
{
    if (!replaying)
        return next_tile(tile);
    tile_indexes indexes;
    if (!replay_tile_indexes(indexes))
        return 0;
    tile_colours(indexes, replay_colours, tile);
    return 1;
}

const pixel *sheet_index_colours()
{
    if (replaying)
        return replay_colours;
    return format == sheet_format::gif ? gif_index_colours() : png_index_colours();
}

int read_sheet_tile_indexes(tile_indexes &tile)
{
    if (replaying)
        return replay_tile_indexes(tile);
    return format == sheet_format::gif ? read_gif_tile_indexes(tile) : next_png_tile_indexes(tile);
}

int fclose_sheet_file()
{
    quiet_end();
    // A sheet read once was closed at the end of its reading.
    const int status = replaying ? (replay_failed || std::ferror(replay) ? -1 : 0) : close_format();
    replay_close();
    release_first_reading();
    if (table_reduced) {
        for (int k = 0; k < 3; k++)
            for (int i = 0; i < MAXCOLORMAPSIZE; i++)
                ColorMap[k][i] = full_table[k][i];
        colorsinmap = full_entries;
        table_reduced = false;
    }
    return status;
}

sheet_format sheet_file_format() { return format; }

void reading_failed(const char *path)
{
    if (format == sheet_format::gif)
        std::fprintf(stderr, "error reading gif file %s\n", printable(path).c_str());
    else
        std::fprintf(stderr, "error reading png file %s\n", printable(path).c_str());
}

void sheet_transparent_colour(const pixel *colour)
{
    png_transparent_colour(colour);
    gif_transparent_colour(colour);
}

int sheet_line_order(int *order)
{
    filler_colours f;
    // A sheet read twice, or once through a scratch file, has its lines made
    // with the filler's first.
    if (replaying || table_reduced || !cut_filler(&f))
        return 0;
    int even = -1, odd = -1;
    for (int i = 0; i < colorsinmap; i++) {
        const pixel p = {ColorMap[0][i], ColorMap[1][i], ColorMap[2][i]};
        if (even < 0 && same(p, f.even))
            even = i;
        if (odd < 0 && same(p, f.odd))
            odd = i;
    }
    // Colours past the table have no line to move.
    if (even < 0 || odd < 0 || (even == 0 && odd == 1))
        return 0;
    int n = 0;
    order[n++] = even;
    order[n++] = odd;
    for (int i = 0; i < colorsinmap; i++)
        if (i != even && i != odd)
            order[n++] = i;
    return n;
}
