// A tile text file's colour lines as values, for the tools that write a
// file again keeping its lines and keys (sheetcut -u, tilemerge): a line
// binds its key to its colour, and a key bound again by a later line reads
// as that later colour, so a pixel is written only with a line whose key
// no later line binds (its colour's live line).
#pragma once

#include <string>
#include <vector>

#include "pixel.h"
#include "tilefile.h"
#include "tiletext.h"

// The key characters in key order: key number i is KEY_ORDER[i], as the
// writer gives them where no keys are asked for.
constexpr char KEY_ORDER[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int KEY_COUNT = sizeof KEY_ORDER - 1;

struct colour_line {
    pixel colour;
    char key;
};

// The colour lines of a file held whole (tilefile.h), as it has them.
std::vector<colour_line> file_colour_lines(const tile_file &file);

// Whether a pixel of `colour` can be written with one of `lines`: a line of
// that colour whose key no later line binds again.
bool has_live_line(const std::vector<colour_line> &lines, const pixel &colour);

// Whether any of `lines` has `key`, live or not.
bool has_key(const std::vector<colour_line> &lines, char key);

// The first key of the key order that no line has; 0 when all are taken.
char free_key(const std::vector<colour_line> &lines);

// The palette and keys a text_writer writes lines from, held for it from
// the open to the close.
struct colour_table {
    palette colours;
    std::string keys;
};

// Opens `filename` in `writer` with `lines` as its colour lines, in their
// order and with their keys; `held` keeps them for the writer until it
// closes. As text_writer::fopen_text_file: 1, or 0 after the writer's
// message; 0 with nothing opened for more lines than a palette holds,
// past the 62 keys that the callers refuse first.
int open_with_lines(text_writer &writer, const char *filename, const std::vector<colour_line> &lines,
                    colour_table &held);
