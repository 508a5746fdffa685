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
// (line_order).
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

#include "alloc.h"
#include "messages.h"
#include "pngread.h"
#include "printable.h"

namespace {

// A PNG starts 0x89 "PNG" CR LF 0x1a LF; a GIF with "GIF", and no other
// sheet is read. The first byte tells them apart without reading past it,
// so a sheet may come through a pipe; the library checks the rest.
constexpr int PNG_FIRST_BYTE = 0x89;

// The colours a first reading has seen: a bit for each of the 2^24.
constexpr std::size_t COLOUR_SET_BYTES = (std::size_t{1} << 24) / 8;

unsigned colour_number(const pixel &p) { return colour_index::packed(p); }

}  // namespace

sheet_cutter::~sheet_cutter() { close(); }

bool sheet_cutter::in_set(const pixel &p) const
{
    const unsigned n = colour_number(p);
    return (colour_set[n >> 3] >> (n & 7)) & 1;
}

void sheet_cutter::set_colour(const pixel &p, bool on)
{
    const unsigned n = colour_number(p);
    const unsigned char bit = static_cast<unsigned char>(1u << (n & 7));
    colour_set[n >> 3] = static_cast<unsigned char>(on ? colour_set[n >> 3] | bit : colour_set[n >> 3] & ~bit);
}

// A colour not among the places (see place_of): noted when it is new.
unsigned char sheet_cutter::place_of_new(const pixel &p, unsigned n)
{
    if (in_set(p))
        return BEYOND;
    set_colour(p, true);
    unsigned char place = BEYOND;
    if (colours_seen < ORDERED_COLOURS) {
        ordered[colours_seen] = p;
        place = static_cast<unsigned char>(colours_seen);
        places.add(n, place);
    }
    colours_seen++;
    return place;
}

// A colour's place in the order the tiles show it: the colour noted when
// it is new, and kept in order among the first ORDERED_COLOURS. `n` is
// its colour_number. Colours already placed, nearly every pixel's, are
// found here; the rest are left to place_of_new.
inline unsigned char sheet_cutter::place_of(const pixel &p, unsigned n)
{
    int place;
    return places.find(n, place) ? static_cast<unsigned char>(place) : place_of_new(p, n);
}

// Notes the tile's colours; `out` gets each pixel's place. Runs of one
// colour, the rule in artwork, look up its place once: a pixel is told
// from the one before by its three bytes loaded as one word (and a fourth,
// the next pixel's, masked off; the last pixel has none after it).
void sheet_cutter::note_colours(const tile_pixels &tile, unsigned char *out)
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
bool sheet_cutter::replay_write(const tile_pixels &tile)
{
    unsigned char out[TILE_Y * TILE_X];
    note_colours(tile, out);
    return replay.put(out, sizeof out);
}

void sheet_cutter::replay_close()
{
    replay.close();
    replaying = false;
}

void sheet_cutter::release_first_reading()
{
    std::free(colour_set);
    colour_set = nullptr;
    colours_seen = 0;
}

// --- the formats ------------------------------------------------------------

status sheet_cutter::open_format(std::FILE *file, const char *path, diagnostics &open_warnings)
{
    filler_seen = false;
    if (format_ == input::gif) {
        const status opened = gif.open_stream(file, path, open_warnings, colours_);
        colours_ = gif.table();
        gif.warnings_to(warnings);
        return opened;
    }
    png.transparent_colour(see_through_given ? &see_through : nullptr);
    png_open = true;
    const status opened = png.open_sheet(grid, file, path, open_warnings);
    if (!opened)
        return opened;
    if (png.index_colours())
        colours_ = png.table();
    return status();
}

int sheet_cutter::close_format()
{
    filler_seen = grid.filler(&filler);
    if (format_ == input::gif)
        return gif.close();
    if (!png_open)
        return -1;
    png_open = false;
    return png.close_sheet();
}

status sheet_cutter::cannot_open(const char *path) const
{
    if (format_ == input::gif)
        return status::failure(MSG_CANNOT_OPEN_GIF_FILE, printable(path).c_str());
    return status::failure(MSG_CANNOT_OPEN_PNG_FILE, printable(path).c_str());
}

// A sheet read twice must be there to read again: a pipe's bytes are gone.
status sheet_cutter::readable_twice(std::FILE *file, const char *path) const
{
    struct stat st;
    if (fstat(fileno(file), &st) != 0 || S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))
        return status();  // a stream with no descriptor is taken on trust
    if (format_ == input::gif)
        return status::failure(MSG_GIF_FILE_IS_READ_TWICE_TO_FIND,
                               printable(path).c_str());
    return status::failure(MSG_PNG_FILE_IS_READ_TWICE_TO_FIND,
                           printable(path).c_str());
}

// `ahead` false at the end of a PNG's tiles, where the rest of the file is
// read; otherwise its next tile is in the rows.
status sheet_cutter::png_tile_ahead(bool &ahead)
{
    ahead = false;
    switch (grid.next()) {
    case cut_step::end:
        return png.finish_sheet();
    case cut_step::new_strip: {
        const status read = png.read_strip();
        if (!read)
            return read;
        break;
    }
    case cut_step::tile:
        break;
    }
    ahead = true;
    return status();
}

// A PNG's next tile: as indexes for an indexed PNG, as pixels for one of
// RGB rows.
template <class cell>
status sheet_cutter::next_png_tile(tile<cell> &tile, bool &taken)
{
    taken = false;
    bool ahead = false;
    const status st = png_tile_ahead(ahead);
    if (!st || !ahead)
        return st;
    taken = grid.take(tile);
    return taken ? status() : png.finish_sheet();
}

status sheet_cutter::next_tile(tile_pixels &tile, bool &taken)
{
    if (format_ == input::gif)
        return gif.read_tile(tile, taken);
    if (const pixel *colours = png.index_colours()) {
        tile_indexes indexes;
        const status st = next_png_tile(indexes, taken);
        if (taken)
            tile_colours(indexes, colours, tile);
        return st;
    }
    return next_png_tile(tile, taken);
}

void sheet_cutter::add_line(const pixel &p)
{
    if (line_count < MAXCOLORMAPSIZE)
        lines[line_count] = p;
    line_count++;
}

// The filler's colours as the first two lines, where it was found.
void sheet_cutter::filler_lines()
{
    line_count = 0;
    if (filler_seen) {
        add_line(filler.even);
        add_line(filler.odd);
    }
}

bool sheet_cutter::is_filler_colour(const pixel &p) const
{
    return filler_seen && (same(p, filler.even) || same(p, filler.odd));
}

// The colour lines of a table: entries 0 and 1, the colours a painted
// sheet's filler has, or the filler's own where it was found; then the
// colours used, in table order.
void sheet_cutter::lines_of_table()
{
    filler_lines();
    for (int i = 0; i < colours_.count; i++) {
        const pixel &p = colours_[i];
        if (is_filler_colour(p) || ((i >= 2 || filler_seen) && !in_set(p)))
            continue;
        add_line(p);
        set_colour(p, false);  // later entries of the colour are not needed
    }
}

// The colour lines of a truecolour sheet: the filler's, then the colours
// in the order its tiles first show them; the count of colours the tiles
// use.
long sheet_cutter::lines_of_pixels()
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
void sheet_cutter::replay_start(long tiles, long seen)
{
    if (!replay.rewind()) {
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
            taken = same(lines[i], none);
        if (taken)
            none.b++;  // at most MAX_KEYS lines: found within MAX_KEYS + 1 tries
    }
    for (int i = 0; i < MAXCOLORMAPSIZE; i++)
        replay_colours[i] = i < count ? lines[i] : none;
    std::memset(line_of_place, BEYOND, sizeof line_of_place);
    for (long place = 0; place < seen && place < ORDERED_COLOURS; place++)
        for (int i = 0; i < count; i++)
            if (same(ordered[place], replay_colours[i])) {
                line_of_place[place] = static_cast<unsigned char>(i);
                break;
            }
    replaying = true;
}

// The next tile taken back, as the places' lines; false after the last
// before the filler, or when reading the scratch file failed.
bool sheet_cutter::replay_tile(tile_indexes &tile)
{
    if (replay_failed || replay_taken >= replay_tiles)
        return false;
    unsigned char in[TILE_Y * TILE_X];
    if (!replay.take(in, sizeof in)) {
        warnings.warnf(MSG_CANNOT_READ_BACK_THE_TILES_OF_PNG,
                       printable(replay_sheet).c_str());
        replay_failed = true;
        return false;
    }
    replay_taken++;
    const unsigned char *p = in;
    for (auto &row : tile)
        for (unsigned char &index : row)
            index = line_of_place[*p++];
    return true;
}

// Cuts the sheet open now to its end, noting the colours of its tiles, and
// closes it; then sets the colour lines. Fails when they are too many or
// reading failed.
status sheet_cutter::first_reading(const char *path)
{
    const bool table = format_ == input::gif || png.has_palette();
    colour_set = static_cast<unsigned char *>(try_alloc(COLOUR_SET_BYTES));
    if (!colour_set)
        return alloc_failure(COLOUR_SET_BYTES);
    colours_seen = 0;
    tile_pixels tile;
    places.clear();
    if (!table) {
        replay.open(nullptr);  // in the temporary folder: the cutter knows of no output to put it beside
        replay_sheet = path;
    }
    long t = 0;
    for (;; t++) {
        bool taken = false;
        const status cut = next_tile(tile, taken);
        if (!cut)
            return cut;
        if (!taken)
            break;
        if (!replay.is_open()) {
            unsigned char places_of_tile[TILE_PIXELS];
            note_colours(tile, places_of_tile);
        }
        else if (!replay_write(tile))
            replay_close();  // read twice after all: the colours are noted the same
    }
    if (close_format() != 0) {
        replay_close();
        return reading_failed(path);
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
        replay_close();
        return status::failure(MSG_TOO_MANY_COLORS_LONG, too_many);
    }
    if (replay.is_open())
        replay_start(t, seen);
    return status();
}

// The colour lines found become the cutter's colours.
void sheet_cutter::use_lines()
{
    for (int i = 0; i < line_count; i++)
        colours_[i] = lines[i];
    colours_.count = line_count;
}

status sheet_cutter::open(const char *path)
{
    // A sheet whose open or reading failed is still held until its close.
    close();
    std::FILE *file = open_sheet_file(path, &streams);
    if (!file) {
        format_ = input::gif;  // a sheet unread is taken for a GIF, as ever
        return cannot_open(path);
    }
    const int first = std::getc(file);
    if (first != EOF)
        std::ungetc(first, file);
    format_ = first == PNG_FIRST_BYTE ? input::png : input::gif;
    status st = open_format(file, path, warnings);
    if (!st)
        return st;
    const bool table = format_ == input::gif || png.has_palette();
    if (table && colours_.count <= MAX_KEYS)
        return status();

    st = readable_twice(file, path);
    if (!st) {
        close_format();
        return st;
    }
    st = first_reading(path);
    if (!st)
        return st;
    if (replaying) {
        use_lines();
        return status();
    }
    file = open_sheet_file(path, &streams);
    if (!file)
        return cannot_open(path);
    st = open_format(file, path, quiet);
    if (!st)
        return st;
    if (table) {
        table_reduced = true;
        full_table = colours_;
    }
    use_lines();
    return status();
}

status sheet_cutter::read_tile(tile_pixels &tile, bool &taken)
{
    if (!replaying)
        return next_tile(tile, taken);
    tile_indexes indexes;
    taken = replay_tile(indexes);
    if (taken)
        tile_colours(indexes, replay_colours, tile);
    return status();
}

const pixel *sheet_cutter::index_colours() const
{
    if (replaying)
        return replay_colours;
    return format_ == input::gif ? gif.index_colours() : png.index_colours();
}

// The tiles of a sheet taken back, or of an indexed PNG.
status sheet_cutter::other_tile(tile_indexes &tile, bool &taken)
{
    if (!replaying)
        return next_png_tile(tile, taken);
    taken = replay_tile(tile);
    return status();
}

int sheet_cutter::close()
{
    // A sheet read once was closed at the end of its reading.
    const int closed = replaying ? (replay_failed || replay.failed() ? -1 : 0) : close_format();
    replay_close();
    release_first_reading();
    if (table_reduced) {
        colours_ = full_table;
        table_reduced = false;
    }
    return closed;
}

status sheet_cutter::reading_failed(const char *path) const
{
    if (format_ == input::gif)
        return status::failure(MSG_ERROR_READING_GIF_FILE, printable(path).c_str());
    return status::failure(MSG_ERROR_READING_PNG_FILE, printable(path).c_str());
}

void sheet_cutter::transparent_colour(const pixel *colour)
{
    see_through_given = colour != nullptr;
    if (colour)
        see_through = *colour;
    gif.transparent_colour(colour);
}

int sheet_cutter::line_order(int *order) const
{
    filler_colours f;
    // A sheet read twice, or once through a scratch file, has its lines made
    // with the filler's first.
    if (replaying || table_reduced || !grid.filler(&f))
        return 0;
    int even = -1, odd = -1;
    for (int i = 0; i < colours_.count; i++) {
        const pixel &p = colours_[i];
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
    for (int i = 0; i < colours_.count; i++)
        if (i != even && i != odd)
            order[n++] = i;
    return n;
}
