// The files that map editors and game engines read beside a PNG sheet:
// a Tiled tileset (.tsx) or a JSON atlas in the "frames" array form that
// texture packers write and engines load. Either names its sheet, a PNG
// beside it, and lists every tile (not the filler's slots) with its name,
// its file as given on the command line and its position in that file
// (from 0), as the gallery page shows them.
//
// As for a page, the tiles are kept in a scratch file until the close:
// memory holds a line per file, and for an atlas each name once with the
// count of the tiles that hold it.
#pragma once

#include <cstdio>
#include <string>

enum class tileset_format { tsx, json };

// The sheet's name for the tileset or atlas `name`: its extension
// replaced by ".png", in the same folder.
std::string tileset_image_name(const char *name);

// Begins a tileset whose tiles wait in a scratch file beside `name`.
// False, errno set, when that cannot be made.
bool tileset_open(const char *name, tileset_format format);

// The tile text file `txtfile` begins: the tiles that follow are its.
void tileset_file(const char *txtfile);

// The next tile, of the file begun last, whose header gave `name`. False
// when the scratch file could not be written.
bool tileset_tile(const char *name);

// Writes the tileset or atlas to `out` for the sheet `image` (its name
// beside it), `width` by `height` pixels, `across` tiles a strip: false
// when reading or writing failed.
bool tileset_write(std::FILE *out, const char *image, int width, int height, int across);

// Releases the scratch file and forgets the files.
void tileset_close();
