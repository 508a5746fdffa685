// The PPM sheet writer (see ppmwrite.cpp for the format and the header
// that grows with the height).
#pragma once

#include "pixel.h"

// Tiles a strip of the sheet that fopen_ppm_file opens, from 1.
extern int tiles_across;

// Opens the sheet `path` ("w+b" only) as a pending output (outfile.h) and
// writes its provisional header: 1, or 0 after a message. 1 at once when
// the sheet is open already.
int fopen_ppm_file(const char *path, const char *mode);

// Places the tile in the next slot, writing the strip it completes: 1, or
// 0 when that strip failed to reach the file.
int write_ppm_tile(const tile_pixels &tile);

// Completes and writes the last strip, writes the final header and closes
// the sheet, which stays pending: 0 when every byte reached the file, -1
// otherwise.
int fclose_ppm_file();

// Ends a run that failed: the sheet, if begun, is closed and every pending
// output discarded. 1, the run's exit status.
int abandon_ppm_file();
