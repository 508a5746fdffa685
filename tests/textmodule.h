// The tile text calls one file at a time, as free calls over one reader
// and one writer that this file owns, for tests written that way: the
// current palette (the colour lines of the file read last, or what a test
// sets), the main palette that each file read merges into and that each
// file written is written with, and messages on standard error.
#pragma once

#include <vector>

#include "palette.h"
#include "pixel.h"
#include "tile.h"
#include "tiletext.h"

namespace textmodule {

palette &current();
palette &main_colours();

// The current palette becomes `colours`; the entries past them stay.
void set_current(const std::vector<pixel> &colours);

// The main palette becomes a copy of the current palette's entries in use.
void init_colormap();

// "r": the reader opens the file, its lines merged into the main palette
// and then the current one; "w+b": the writer opens it with the main
// palette. One file at a time.
int fopen_text_file(const char *filename, const char *mode);
int fclose_text_file();

int read_text_tile(tile_pixels &tile);
int read_text_tile(tile_indexes &tile);
const char *text_tile_name();
int text_tile_number();
void check_tile_names(int on);
const char *text_colour_line_keys();

int write_text_tile(const tile_pixels &tile);
void text_index_keys(const pixel *colours);
int write_text_tile(const tile_indexes &tile);
void text_line_keys(const char *keys);
void text_next_tile_name(const char *name);
int text_reorder_lines(const int *order);

// Those of the file read or written last.
int text_file_problems();
int text_file_first_problem();

}  // namespace textmodule
