// The tile name catalogue: the name of every tile of the three tile sets.
#pragma once

// Tile sets, as selected by a tile text file's name.
constexpr int TILESET_NONE = 0;
constexpr int TILESET_MONSTERS = 1;
constexpr int TILESET_OBJECTS = 2;
constexpr int TILESET_OTHER = 3;

// The name of tile `position` (from 0) of tile set `set`, or null for an
// object tile without a name. A generated name ("cmap 68", "zap 0 0",
// "sub mine walls 0", "unknown 1 585") lives in a buffer of the calling thread
// that its next call may overwrite: use it before calling again.
const char *tilename(int set, int position);

// Tiles in tile set `set` (585, 503 and 212), past which every position is
// an unknown tile; 0 for TILESET_NONE or any other number.
int tileset_size(int set);
