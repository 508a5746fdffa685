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
// A truecolour sheet has no colours 0 and 1 to paint its filler with, yet
// a painted sheet that an editor saved as truecolour still ends in filler
// slots. They are found by their pattern: when the last slot of the last
// strip, and each slot before it back to the first that is not, shows one
// colour x in every even column and another y in every odd one, the same
// two in each, x and y become colours 0 and 1, and the sheet ends at the
// first tile that shows them as the filler. Without such slots every tile
// is cut.
//
// The second reading opens the file again by its name and cuts it with
// that table; its messages are those of the first, so it goes quietly.
#include "sheetread.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "alloc.h"
#include "gifread.h"
#include "pngread.h"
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
bool filler_test = true;  // whether the filler ends the sheet
filler_colours filler = {};
// An indexed PNG's: which of its indexes show the filler's colours, for
// the colours it was made for; made again when they or the sheet change.
filler_indexes filler_of_index = {};
filler_colours filler_index_made_for = {};
bool filler_index_made = false;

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

// A tile whose columns 0 to 3 show two different colours as the filler
// does, and how many colours the tiles before it have shown.
struct stripes {
    long tile;
    filler_colours colours;
    long colours_before;
};
std::vector<stripes> striped;

// Standard error while a second reading goes quietly.
std::FILE *loud = nullptr;
std::FILE *silent = nullptr;

bool same(const pixel &a, const pixel &b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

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

void note_colours(const tile_pixels &tile)
{
    const pixel *last = nullptr;
    for (const auto &row : tile)
        for (const pixel &p : row) {
            if (last && same(p, *last))
                continue;  // runs of one colour are the rule in artwork
            last = &p;
            if (in_set(p))
                continue;
            set_colour(p, true);
            if (colours_seen < ORDERED_COLOURS)
                ordered[colours_seen] = p;
            colours_seen++;
        }
}

// Every column of the tile in the filler's colours, not only columns 0 to 3.
bool filler_slot(const tile_pixels &tile, const filler_colours &f)
{
    for (const auto &row : tile)
        for (int c = 0; c < TILE_X; c++)
            if (!same(row[c], c % 2 ? f.odd : f.even))
                return false;
    return true;
}

void release_first_reading()
{
    std::free(colour_set);
    colour_set = nullptr;
    colours_seen = 0;
    std::vector<stripes>().swap(striped);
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
    filler_index_made = false;  // a palette of its own
    if (format == sheet_format::gif)
        return fopen_gif_stream(file, path);
    png_open_sheet(file, path);
    return 1;
}

int close_format()
{
    return format == sheet_format::gif ? fclose_gif_file() : png_close_sheet();
}

void cannot_open(const char *path)
{
    if (format == sheet_format::gif)
        std::fprintf(stderr, "cannot open gif file %s\n", path);
    else
        std::fprintf(stderr, "cannot open png file %s\n", path);
}

// A sheet read twice must be there to read again: a pipe's bytes are gone.
bool readable_twice(std::FILE *file, const char *path)
{
    struct stat st;
    if (fstat(fileno(file), &st) != 0 || S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))
        return true;  // a stream with no descriptor is taken on trust
    if (format == sheet_format::gif)
        std::fprintf(stderr, "gif file %s is read twice to find its colours: give it as a file, not a pipe\n", path);
    else
        std::fprintf(stderr, "png file %s is read twice to find its colours: give it as a file, not a pipe\n", path);
    return false;
}

void reading_failed(const char *path)
{
    if (format == sheet_format::gif)
        std::fprintf(stderr, "error reading gif file %s\n", path);
    else
        std::fprintf(stderr, "error reading png file %s\n", path);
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

// An indexed PNG's next tile as indexes, tested for the filler through the
// colours of its indexes.
int next_png_tile_indexes(tile_indexes &tile)
{
    if (!png_tile_ahead())
        return 0;
    if (!filler_index_made || !same(filler.even, filler_index_made_for.even) ||
        !same(filler.odd, filler_index_made_for.odd)) {
        const pixel *colours = png_index_colours();
        for (int i = 0; i < MAXCOLORMAPSIZE; i++)
            filler_of_index[i] = static_cast<unsigned char>((same(colours[i], filler.even) ? FILLER_EVEN : 0) |
                                                            (same(colours[i], filler.odd) ? FILLER_ODD : 0));
        filler_index_made_for = filler;
        filler_index_made = true;
    }
    if (cut_take_indexes(tile, filler_of_index) || !filler_test)
        return 1;
    png_finish_sheet();
    return 0;
}

int next_tile(tile_pixels &tile)
{
    if (format == sheet_format::gif)
        return read_gif_tile(tile);  // the filler test in colours 0 and 1 of its table
    if (const pixel *colours = png_index_colours()) {
        tile_indexes indexes;
        if (!next_png_tile_indexes(indexes))
            return 0;
        for (int y = 0; y < TILE_Y; y++)
            for (int x = 0; x < TILE_X; x++)
                tile[y][x] = colours[indexes[y][x]];
        return 1;
    }
    if (!png_tile_ahead())
        return 0;
    if (cut_take(tile, filler) || !filler_test)
        return 1;
    png_finish_sheet();
    return 0;
}

// The filler is painted in colours 0 and 1 of the colour table.
void filler_from_table()
{
    filler_test = colorsinmap >= 2;
    filler = {{ColorMap[0][0], ColorMap[1][0], ColorMap[2][0]},
              {ColorMap[0][1], ColorMap[1][1], ColorMap[2][1]}};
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

// The colour lines of a table: entries 0 and 1, then the colours used.
void lines_of_table()
{
    line_count = 0;
    for (int i = 0; i < colorsinmap; i++) {
        const pixel p = {ColorMap[0][i], ColorMap[1][i], ColorMap[2][i]};
        if (i >= 2 && !in_set(p))
            continue;
        add_line(p);
        set_colour(p, false);  // later entries of the colour are not needed
    }
}

// The colour lines of a truecolour sheet; sets the filler and its test.
// The colours that its tiles use: those of the tiles before the filler.
long lines_of_pixels(bool trailing, const filler_colours &trail)
{
    long used = colours_seen;
    filler_test = trailing;
    line_count = 0;
    if (trailing) {
        filler = trail;
        for (const stripes &s : striped)
            if (same(s.colours.even, trail.even) && same(s.colours.odd, trail.odd)) {
                used = s.colours_before;
                break;
            }
        add_line(trail.even);
        add_line(trail.odd);
    }
    if (used > MAX_KEYS)
        return used;
    for (long i = 0; i < used; i++)
        if (!trailing || (!same(ordered[i], trail.even) && !same(ordered[i], trail.odd)))
            add_line(ordered[i]);
    return used;
}

// Cuts the sheet open now to its end, noting the colours of its tiles, and
// closes it; then sets the colour lines. False, with a message, when they
// are too many or reading failed.
bool first_reading(const char *path)
{
    const bool table = format == sheet_format::gif || png_has_palette();
    if (!table)
        filler_test = false;  // no colours 0 and 1 yet: every tile counts
    colour_set = static_cast<unsigned char *>(alloc(COLOUR_SET_BYTES));
    colours_seen = 0;
    const long last_strip = static_cast<long>(cut_tiles_down() - 1) * cut_tiles_across();
    bool trailing = false;
    filler_colours trail = {};
    tile_pixels tile;
    for (long t = 0; next_tile(tile); t++) {
        if (!table) {
            const filler_colours f = {tile[0][0], tile[0][1]};
            const bool striped_tile = !same(f.even, f.odd) && is_filler(tile, f);
            if (striped_tile)
                striped.push_back({t, f, colours_seen});
            if (t >= last_strip) {
                const bool slot = striped_tile && filler_slot(tile, f);
                if (slot && !(trailing && same(f.even, trail.even) && same(f.odd, trail.odd)))
                    trail = f;
                trailing = slot;
            }
        }
        note_colours(tile);
    }
    if (close_format() != 0) {
        reading_failed(path);
        return false;
    }
    const long used = table ? colours_seen : lines_of_pixels(trailing, trail);
    if (table)
        lines_of_table();
    release_first_reading();
    // More colours than keys: the count that the tiles use, or, when
    // those fit, the colour lines with the filler's two.
    const long too_many = used > MAX_KEYS ? used : line_count > MAX_KEYS ? line_count : 0;
    if (too_many > 0) {
        std::fprintf(stderr, "too many colors (%ld)\n", too_many);
        return false;
    }
    return true;
}

}  // namespace

int fopen_sheet_file(const char *path)
{
    quiet_end();
    release_first_reading();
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
    if (table && colorsinmap <= MAX_KEYS) {
        filler_from_table();
        return 1;
    }

    if (!readable_twice(file, path)) {
        close_format();
        return 0;
    }
    if (!first_reading(path))
        return 0;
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
    for (int k = 0; k < 3; k++)
        for (int i = 0; i < line_count; i++)
            ColorMap[k][i] = lines[k][i];
    colorsinmap = line_count;
    if (table)
        filler_from_table();
    return 1;
}

int read_sheet_tile(tile_pixels &tile) { return next_tile(tile); }

const pixel *sheet_index_colours()
{
    return format == sheet_format::gif ? gif_index_colours() : png_index_colours();
}

int read_sheet_tile_indexes(tile_indexes &tile)
{
    return format == sheet_format::gif ? read_gif_tile_indexes(tile) : next_png_tile_indexes(tile);
}

int fclose_sheet_file()
{
    quiet_end();
    const int status = close_format();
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
