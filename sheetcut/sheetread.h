// The tile sheet reader: a GIF or PNG sheet, told apart by its first byte,
// cut into 16 x 16 tiles in reading order, and its colour table, which
// becomes the tile text file's colour lines. One sheet is open at a time.
// Truth values are 1 and 0; a broken or unusable sheet ends the program
// with its message and exit status 1.
//
// The colour table is the sheet's own (a GIF's, an indexed PNG's palette)
// when it has at most 62 entries. A larger one needs the sheet read twice:
// first to find the colours that its tiles use, then to cut it with those
// in the table. A greyscale or truecolour PNG is read once, its tiles kept
// in a scratch file until its colours are known (read twice where no
// scratch file can be made).
#pragma once

#include "pixel.h"

// The colour that the sheets opened from now on hold under their fully
// transparent pixels (-t): a PNG's of alpha 0, a GIF's transparent index.
// Null, as at the start: a PNG's are refused, a GIF's keep their colour.
void sheet_transparent_colour(const pixel *colour);

// Opens the sheet, sets the current colormap to its colour table and
// decodes its first strip, or all of it when it is interlaced. 0, with a
// message, when the file cannot be opened or its tiles use more colours
// than a tile text file can hold.
int fopen_sheet_file(const char *path);

// The next tile, in reading order; 0 when the sheet has no more tiles or
// the tile just taken is a filler tile, which ends the sheet.
int read_sheet_tile(tile_pixels &tile);

// For a sheet of colour indexes (a GIF, an indexed PNG): the colours of its
// 256 indexes, for text_index_keys; null for one of RGB pixels (a greyscale
// or truecolour PNG). The tiles are then taken as indexes, as
// read_sheet_tile would take their colours.
const pixel *sheet_index_colours();
int read_sheet_tile_indexes(tile_indexes &tile);

// Once the tiles have ended, before the close: where the sheet's own table
// is the colour lines and the filler was found in colours other than its
// entries 0 and 1, the order of the lines that puts the filler's even
// colour first and its odd one second, the rest as they stand (order[i] is
// the entry that becomes line i), and the count of lines; 0 when the lines
// stay as they are.
int sheet_line_order(int *order);

// Releases the rows and closes the file: 0, or -1 when no sheet is open or
// reading the file failed. Also after a fatal end.
int fclose_sheet_file();

// What the sheet open now, or closed last, is read as.
enum class sheet_format { gif, png };
sheet_format sheet_file_format();

// Reports that reading the sheet `path`, open now or closed last, failed,
// naming its format.
void reading_failed(const char *path);
