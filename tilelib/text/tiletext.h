// Tile text files: colour lines binding key characters to RGB colours,
// then one block of 16 x 16 key characters per tile. A text_reader and a
// text_writer (below) each read or write one file of their own, so that
// several can be open at once; each reader gives its file's colour lines
// as a palette, and each writer writes the colour lines of a palette its
// owner holds. Truth values are 1 and 0; on 0 the reason has gone to the
// diagnostics, except at the plain end of the tiles.
#pragma once

#include <memory>
#include <string>

#include "palette.h"
#include "pixel.h"
#include "status.h"
#include "tile.h"

constexpr int MAX_KEYS = 62;          // key characters: colours a file can be written with

// The tile set (tilemap.h) whose catalogue names the tiles of a file so
// called: monsters.txt, objects.txt or other.txt, only the part after the
// last "/" counting; TILESET_NONE for any other name.
int text_file_tile_set(const char *filename);

// A tile name that a merge marked as one side of a conflict, which is to
// be resolved before the file ships: it holds CONFLICT_MARK.
constexpr char CONFLICT_MARK[] = "[conflict: ";
bool is_conflict_name(const char *name);

// Problems met in a tile text file: when reading, malformed blocks,
// unexpected text, key characters its colour lines do not bind and colour
// components outside 0 to 255; when writing, pixels whose colour has no
// colour line. Each is reported as it is met, but only the first
// MAX_PROBLEM_MESSAGES of a file: a flood is summed up by the caller.
constexpr int MAX_PROBLEM_MESSAGES = 100;

// Sums up a file's problems once it is closed, for the tool to print:
// "errors in text file NAME, the first in tile N", and how many were not
// shown past the first MAX_PROBLEM_MESSAGES.
std::string text_file_problems_report(const char *filename, int problems, int first_tile);

// A reader of one tile text file at a time, with state of its own, so
// that readers on several threads each read their own file. The file's
// messages go to the diagnostics its owner hands in, as they are met.
class text_reader {
public:
    // With a main palette of its own; `messages` must outlive the reader.
    explicit text_reader(diagnostics &messages);
    // Merging each file's colour lines into `main`, its owner's, which
    // must outlive the reader.
    text_reader(diagnostics &messages, palette &main);
    ~text_reader();  // closes its file, if one is open
    text_reader(const text_reader &) = delete;
    text_reader &operator=(const text_reader &) = delete;

    // Opens `filename` for reading: its colour lines become colours() and
    // are merged into the main palette (made from them when it is empty).
    int fopen_text_file(const char *filename);

    // Reads the next tile block; 0 at the end of the tiles and on a bad
    // block (text_file_problems tells the two apart). A tile of pixels
    // gets the colour of each key; a tile of indexes the entry of
    // colours() that the key binds (a key bound again: its last colour
    // line). A key no colour line binds leaves its cell as it was.
    int read_text_tile(tile_pixels &tile);
    int read_text_tile(tile_indexes &tile);

    // The header of the tile block read last (also when the block itself
    // was bad): its name, "" when it has none, valid until the next read;
    // and the number it gives, -1 when no header was found.
    const char *text_tile_name() const;
    int text_tile_number() const;

    // Whether a header name that differs from the catalogue's is warned of
    // (1, the default) or not (0): a tool comparing two versions of a file
    // expects names to move and reports them itself.
    void check_tile_names(int on);

    // The key character of each colour line of the file read last, entry
    // i of colours() (the first character of its key run).
    const char *text_colour_line_keys() const;

    // The problems of the file open now, or closed last; the position
    // (from 0) of the tile where the first was met (for text the reader
    // could not take as a tile header, the number of tiles read before
    // it), -1 when it has had none.
    int text_file_problems() const;
    int text_file_first_problem() const;

    // Closes the file: 0 on success, -1 when nothing is open or when
    // anything read from the file failed.
    int fclose_text_file();

    // The main palette becomes a copy of colours().
    void init_colormap();

    // The colour lines of the file read last.
    const palette &colours() const;

private:
    struct reading;
    std::unique_ptr<reading> r_;
};

// A writer of one tile text file at a time, with state of its own; the
// file's messages go to the diagnostics its owner hands in.
class text_writer {
public:
    explicit text_writer(diagnostics &messages);  // `messages` must outlive it
    ~text_writer();  // closes its file, if one is open (a pending output stays pending)
    text_writer(const text_writer &) = delete;
    text_writer &operator=(const text_writer &) = delete;

    // Opens `filename` for writing, as a pending output (outfile.h), and
    // writes the entries of `colours` as its colour lines, entry i with key
    // number i unless text_line_keys says otherwise. The palette must stay
    // until the file is closed: text_reorder_lines puts its entries in
    // their new order there.
    int fopen_text_file(const char *filename, palette &colours);

    // Writes one tile block: 1, or 0 when writing to the file has failed.
    // A tile of indexes is written through the keys of text_index_keys,
    // as the tile of their colours would be.
    int write_text_tile(const tile_pixels &tile);
    int write_text_tile(const tile_indexes &tile);

    // For tiles of colour indexes: sets the key of each of the 256 indexes
    // whose colours are `colours` to the key that write_text_tile gives a
    // pixel of that colour, the key of its first colour line. Once per
    // table, after opening the file.
    void text_index_keys(const pixel *colours);

    // Writes one tile block of 256 key characters as they are, with the
    // header write_text_tile gives it: 1, or 0 when writing failed.
    int write_text_tile_keys(const unsigned char *keys);

    // The keys that the next file opened gives the palette's entries,
    // keys[i] for entry i, in place of the key order; null for the key
    // order. A pixel takes the first line of its colour whose key no later
    // line binds again. Kept, not copied, until that open.
    void text_line_keys(const char *keys);

    // The name that the next block written takes in its header instead of
    // the catalogue's; "" writes the header without a name, "# tile N", as
    // such a tile reads. Kept, not copied, until then.
    void text_next_tile_name(const char *name);

    // Once the last block is written: the colour lines written again in
    // the order `order` gives (order[i] is the entry that becomes line i,
    // with key number i), and the keys of the blocks written so far made
    // to match, in place, and so the palette's entries. 1, or 0 when the
    // file could not be rewritten.
    int text_reorder_lines(const int *order);

    // Closes the file: 0 on success, -1 when nothing is open or when
    // anything written to the file failed. The file stays pending until
    // output_commit.
    int fclose_text_file();

    // As text_reader's, for the file written.
    int text_file_problems() const;
    int text_file_first_problem() const;

private:
    struct writing;
    std::unique_ptr<writing> w_;
};
