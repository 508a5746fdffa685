// The gallery page: one self-contained HTML page (htmlpage.h) that shows
// every tile enlarged with its file, its position in the file and the name
// in its header, and the catalogue's name where that differs, each at an
// anchor of its file and position; a line per file above the tiles counts
// them against the catalogue. The pixels are the sheet's own, painted as
// for a PNG sheet and embedded in the page once; each tile shows its slot
// of it.
//
// Tiles are kept as their names in a scratch file until the close, when
// the counts above them are known: memory holds a line per file, not per
// tile. The page's script draws the tiles in view from the names.
#pragma once

#include <cstdio>

// Begins a gallery whose sheet is `across` tiles a strip; its tiles wait
// in a scratch file beside `name`. False, errno set, when that cannot be
// made.
bool gallery_open(const char *name, int across);

// The tile text file `txtfile` begins: the tiles that follow are its.
void gallery_file(const char *txtfile);

// The next tile of the sheet, from the file begun last, whose header gave
// `name`. False when the scratch file could not be written.
bool gallery_tile(const char *name);

// Writes the whole page to `page`, the sheet's PNG read from `png` from
// its start: false when reading or writing failed.
bool gallery_write(std::FILE *page, std::FILE *png);

// Whether the pages written from now on show a checkerboard behind the
// tiles, where the sheet's pixels are transparent; not at the start.
void gallery_checkerboard(bool shown);

// Releases the scratch file and forgets the files.
void gallery_close();
