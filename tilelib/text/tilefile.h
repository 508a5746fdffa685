// A tile text file held whole in memory, for the tools that compare or
// update versions: each file is read to the end, as its pixels' colour
// lines and header names, by a text reader of its own, so that the
// versions of a comparison can be read at once, each on a thread.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "pixel.h"
#include "status.h"
#include "tile.h"

// Tiles as they are held: each pixel the number of the colour line its key
// binds, packed `bits` to a pixel (a file's lines are at most 256, so
// never more than a byte), lowest bits first; or, with `bits` 0, 768 bytes
// of RGB a tile (a sheet's, whose colours have no lines).
struct tile_view {
    const unsigned char *bytes = nullptr;
    int bits = 0;
    const pixel *colours = nullptr;  // each line's colour, where bits > 0
    std::size_t colour_count = 0;
    bool distinct = true;            // no two lines of one colour

    std::size_t tile_bytes() const { return bits ? std::size_t{32} * static_cast<std::size_t>(bits) : sizeof(tile_pixels); }
    const unsigned char *tile(std::size_t t) const { return bytes + t * tile_bytes(); }
    // The same tiles from tile `first` on.
    tile_view from(std::size_t first) const
    {
        tile_view v = *this;
        v.bytes = tile(first);
        return v;
    }
    // Tile `t`'s colours, TILE_PIXELS of them.
    void colours_of(std::size_t t, pixel *out) const;
};

// Whether the tiles of `a` and `b` hold equal colours exactly where their
// bytes are equal: both are RGB, or both are packed alike from the same
// lines, no two of one colour.
bool same_coding(const tile_view &a, const tile_view &b);

// Tile `t`'s pixels' line numbers, TILE_PIXELS of them, from bytes packed
// `bits` a pixel; and the other way.
void unpack_lines(const unsigned char *tile, int bits, unsigned char *lines);
void pack_lines(const unsigned char *lines, int bits, unsigned char *tile);

struct tile_file {
    std::vector<std::string> names;  // each header's name as written, "" for none
    std::vector<pixel> colours;      // each colour line's colour, in line order
    std::string line_keys;           // each colour line's key
    int bits = 0;                    // as tile_view's; 0 holds RGB
    bool distinct = true;            // no two lines of one colour
    std::vector<unsigned char> tiles;  // view().tile_bytes() a tile, in tile order
    // Whether the key characters were asked for (read_tiles_whole): each
    // pixel's key is its line's, as a key binds its last line.
    bool keys_kept = false;

    tile_view view() const
    {
        return {tiles.data(), bits, colours.data(), colours.size(), distinct};
    }
};

inline std::size_t tile_count(const tile_file &file) { return file.names.size(); }

// Tile `position`'s colours.
void tile_colours(const tile_file &file, std::size_t position, tile_pixels &out);

// Tile `position`'s key characters, row by row, where keys_kept.
void tile_keys(const tile_file &file, std::size_t position, unsigned char *keys);

// A file of `count` tiles of the RGB `pixels`, as a sheet's tiles are held.
void hold_pixels(tile_file &file, const pixel *pixels, std::size_t count);

// What a tool holds a file's tiles for, as the message of a file of too
// many to hold tells it.
enum class tile_use { compare, update };

enum class tile_read {
    ok,
    trouble,   // missing, unreadable, malformed: the reader's messages and a summary are told
    too_many,  // more than MAX_TILES_HELD tiles (sheetlimits.h): its message is told
};

// Reads every tile of `filename` into `file`, to `use` them, or fails with
// its messages told to `messages` (then `file` holds nothing); /dev/null,
// a file added or removed in git, reads as no tiles. A file of too many
// tiles is read to its end all the same, its tiles past the limit only
// counted: a malformed one is trouble first, and the message of one that
// is not gives the number. With `with_keys`, the tiles' key characters can
// be had too (tile_keys). Nothing outside `file` and `messages` changes:
// files can be read so on several threads at once, each with a sink of its
// own.
tile_read read_tiles_whole(const char *filename, tile_file &file, tile_use use, bool with_keys,
                           diagnostics &messages);

// The same, to compare: true when the file was read.
bool read_tile_file(const char *filename, tile_file &file, diagnostics &messages);

// Reads two files as read_tile_file does with messages kept, the second on
// a thread of its own while the first is read: whether each was read.
struct both_read {
    bool first, second;
};
both_read read_tile_files_at_once(const char *first, tile_file &first_file, std::string &first_messages,
                                  const char *second, tile_file &second_file, std::string &second_messages);

// Whether the files `names` are together large enough that reading each
// on a thread of its own, at once, pays for the threads.
bool worth_reading_at_once(std::initializer_list<const char *> names);
