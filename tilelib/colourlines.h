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

// `lines` as a text_writer writes them: `table` and `count` the colour
// table to open the file with, `keys` what to give text_line_keys (it must
// stay as it is until that open). False, changing nothing, for more lines
// than a colour table holds.
bool colour_table_of(const std::vector<colour_line> &lines, colormap &table, int &count, std::string &keys);
