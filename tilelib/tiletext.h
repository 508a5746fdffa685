// Tile text files: colour lines binding key characters to RGB colours,
// then one block of 16 x 16 key characters per tile. A text_reader and a
// text_writer (at the end) each read or write one file of their own, so
// that several can be open at once; the free calls below are one module
// reader's and one module writer's, over the module's colormaps, for the
// callers not yet holding objects of their own, and through them one file
// is open at a time. Truth values are 1 and 0; on 0 the reason has gone to
// the diagnostics (the free calls': standard error), except at the plain
// end of the tiles.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "palette.h"
#include "pixel.h"
#include "status.h"

constexpr int MAX_KEYS = 62;          // key characters: colours a file can be written with

// A colormap's entry i is (map[0][i], map[1][i], map[2][i]): red, green, blue.
using colormap = unsigned char[3][MAXCOLORMAPSIZE];

// The current colormap: the colours of the input in hand (a tile text
// file's colour lines, or a GIF colour table).
extern colormap ColorMap;
extern int colorsinmap;  // 0 .. 256

// The main colormap: the colours that output is written with.
extern colormap MainColorMap;
extern int colorsinmainmap;  // 0 .. 256

// Opens a file for reading as std::fopen does, but gives null also for a
// directory, which opens as a stream and then fails its first read. Both
// tools' readers open their input through it, with the input's buffer
// (streambuf.h), and close it with stream_close; a text_reader of the
// owner's own opens its file alike but without that buffer, which is one
// for all threads.
std::FILE *fopen_readable(const char *path, const char *mode);

// Opens `filename` with mode "r" (reads its colour lines into the current
// colormap and merges them into the main colormap) or "w+b" (writes the
// main colormap as colour lines, to a pending output: see outfile.h).
int fopen_text_file(const char *filename, const char *mode);

// Reads the next tile block; 0 at the end of the tiles and on a bad block
// (text_file_problems tells the two apart).
int read_text_tile(tile_pixels &tile);

// The same, each pixel the entry of the current colormap that its key binds
// (a key bound again: its last colour line), as read_text_tile gives the
// entry's colour; a key no colour line binds leaves the byte as it was.
int read_text_tile_indexes(tile_indexes &tile);

// The header of the tile block read_text_tile took last (also when the
// block itself was bad): its name, "" when it has none, valid until the
// next read; and the number it gives, -1 when no header was found.
const char *text_tile_name();
int text_tile_number();

// The tile set (tilemap.h) whose catalogue names the tiles of a file so
// called: monsters.txt, objects.txt or other.txt, only the part after the
// last "/" counting; TILESET_NONE for any other name.
int text_file_tile_set(const char *filename);

// Whether read_text_tile warns of a header name that differs from the
// catalogue's (1, the default) or not (0): a tool comparing two versions of a
// file expects names to move and reports them itself.
void check_tile_names(int on);

// Writes one tile block: 1, or 0 when writing to the file has failed.
int write_text_tile(const tile_pixels &tile);

// For tiles of colour indexes: sets the key of each of the 256 indexes
// whose colours are `colours` to the key that write_text_tile gives a pixel
// of that colour, the key of its first colour line. Once per table, after
// opening the file for writing.
void text_index_keys(const pixel *colours);

// Writes one tile block of indexes through those keys, as write_text_tile
// writes the tile of their colours.
int write_text_tile_indexes(const tile_indexes &tile);

// The keys that the next file opened for writing gives the main colormap's
// entries, keys[i] for entry i, in place of the key order; null for the key
// order. A pixel takes the first line of its colour whose key no later line
// binds again. Kept, not copied, until that open.
void text_line_keys(const char *keys);

// The key character of each colour line of the file read last, entry i of
// the current colormap (the first character of its key run).
const char *text_colour_line_keys();

// Whether the reader keeps the key characters of each block it reads (0,
// the default, or 1), and those of the block read last, row by row, valid
// until the next read: a tool that writes a tile back unchanged into a
// file of the same colour lines copies its keys rather than looking each
// pixel's colour up again.
void keep_tile_keys(int on);
const unsigned char *text_tile_keys();

// Writes one tile block of those 256 key characters as they are, with the
// header write_text_tile gives it: 1, or 0 when writing failed.
int write_text_tile_keys(const unsigned char *keys);

// A tile name that a merge marked as one side of a conflict, which is to
// be resolved before the file ships: it holds CONFLICT_MARK.
constexpr char CONFLICT_MARK[] = "[conflict: ";
bool is_conflict_name(const char *name);

// The name that the next block written takes in its header instead of the
// catalogue's; "" writes the header without a name, "# tile N", as such a
// tile reads. Kept, not copied, until then.
void text_next_tile_name(const char *name);

// Once the last block is written: the colour lines written again in the
// order `order` gives (order[i] is the entry that becomes line i, with key
// number i), and the keys of the blocks written so far made to match, in
// place. The file must be one that output_open made. 1, or 0 when the
// file could not be rewritten.
int text_reorder_lines(const int *order);

// Closes the file: 0 on success, -1 when nothing is open or when anything
// read from or written to the file failed. A file written stays pending
// until output_commit.
int fclose_text_file();

// Problems met in the tile text file open now, or closed last: when reading,
// malformed blocks, unexpected text, key characters its colour lines do not
// bind and colour components outside 0 to 255; when writing, pixels whose
// colour has no colour line. Each is reported as it is met, but only the
// first MAX_PROBLEM_MESSAGES of a file: a flood is summed up by the caller.
constexpr int MAX_PROBLEM_MESSAGES = 100;
int text_file_problems();

// The position (from 0) of the tile where the file's first problem was met;
// for text the reader could not take as a tile header, the number of tiles
// read before it. -1 when the file has had no problem.
int text_file_first_problem();

// Sums up a file's problems once it is closed, for the tool to print:
// "errors in text file NAME, the first in tile N", and how many were not
// shown past the first MAX_PROBLEM_MESSAGES.
std::string text_file_problems_report(const char *filename, int problems, int first_tile);

// The main colormap becomes a copy of the current colormap.
void init_colormap();

// Appends the current colormap's colours that the main colormap lacks.
void merge_colormap();

// A reader of one tile text file at a time, with state of its own: the
// reading calls above are this object's, on the module's one reader, whose
// colour tables are ColorMap and MainColorMap. A reader made by its owner
// has tables of its own, so that readers on several threads each read
// their own file. Each call is as the one above of the same name; the
// file's messages go to the diagnostics its owner hands in, as they are
// met.
class text_reader {
public:
    // Colour tables of its own; `messages` must outlive the reader.
    explicit text_reader(diagnostics &messages);
    // The current colormap and its count, and the main colormap and its
    // count, that the reader reads into instead; they must outlive it.
    text_reader(diagnostics &messages, colormap &colours, int &colours_count, colormap &main, int &main_count);
    ~text_reader();  // closes its file, if one is open
    text_reader(const text_reader &) = delete;
    text_reader &operator=(const text_reader &) = delete;

    // Opens `filename` for reading: its colour lines become the current
    // colormap and are merged into the main colormap.
    int fopen_text_file(const char *filename);
    int read_text_tile(tile_pixels &tile);
    int read_text_tile_indexes(tile_indexes &tile);
    const char *text_tile_name() const;
    int text_tile_number() const;
    void check_tile_names(int on);
    const char *text_colour_line_keys() const;
    void keep_tile_keys(int on);
    const unsigned char *text_tile_keys() const;
    int text_file_problems() const;
    int text_file_first_problem() const;
    int fclose_text_file();
    void init_colormap();
    void merge_colormap();

    // The current colormap: the file's colour lines, and their count.
    const colormap &colours() const;
    int colour_count() const;

private:
    // The module's calls open and close through its reader's state.
    friend int fopen_text_file(const char *filename, const char *mode);
    friend int fclose_text_file();
    struct reading;
    std::unique_ptr<reading> r_;
};

// A writer of one tile text file at a time, with state of its own: the
// writing calls above are this object's, on the module's one writer, which
// writes the main colormap. Each call is as the one above of the same
// name; the file's messages go to the diagnostics its owner hands in.
class text_writer {
public:
    explicit text_writer(diagnostics &messages);  // `messages` must outlive it
    ~text_writer();  // closes its file, if one is open (a pending output stays pending)
    text_writer(const text_writer &) = delete;
    text_writer &operator=(const text_writer &) = delete;

    // Opens `filename` for writing, as a pending output (outfile.h), and
    // writes the `count` entries of `colours` as its colour lines.
    // The table must stay until the file is closed: text_reorder_lines
    // puts its entries in their new order there.
    int fopen_text_file(const char *filename, colormap &colours, int count);
    int write_text_tile(const tile_pixels &tile);
    void text_index_keys(const pixel *colours);
    int write_text_tile_indexes(const tile_indexes &tile);
    int write_text_tile_keys(const unsigned char *keys);
    void text_line_keys(const char *keys);
    void text_next_tile_name(const char *name);
    int text_reorder_lines(const int *order);
    int fclose_text_file();
    int text_file_problems() const;
    int text_file_first_problem() const;

private:
    // The module's calls also open a file in another mode.
    friend int fopen_text_file(const char *filename, const char *mode);
    struct writing;
    std::unique_ptr<writing> w_;
};
