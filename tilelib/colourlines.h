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

// The key characters in key order: key number i is KEY_ORDER[i], as the
// writer gives them where no keys are asked for.
constexpr char KEY_ORDER[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int KEY_COUNT = sizeof KEY_ORDER - 1;

struct colour_line {
    pixel colour;
    char key;
};

// The colour lines of the tile text file read last, as the reader left
// them: the current colormap, and each entry's key.
std::vector<colour_line> current_colour_lines();

// The colour lines of a file held whole (tilefile.h), as current_colour_lines
// gives them once it is read.
std::vector<colour_line> file_colour_lines(const tile_file &file);

// Whether a pixel of `colour` can be written with one of `lines`: a line of
// that colour whose key no later line binds again.
bool has_live_line(const std::vector<colour_line> &lines, const pixel &colour);

// Whether any of `lines` has `key`, live or not.
bool has_key(const std::vector<colour_line> &lines, char key);

// The first key of the key order that no line has; 0 when all are taken.
char free_key(const std::vector<colour_line> &lines);

// Makes `lines` the main colormap and gives their keys to the next file
// opened for writing (text_line_keys). `keys` receives the keys and must
// stay as it is until that open. False, changing nothing, for more lines
// than the main colormap holds.
bool use_colour_lines(const std::vector<colour_line> &lines, std::string &keys);
