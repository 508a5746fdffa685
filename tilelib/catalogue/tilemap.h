// The tile name catalogue: the name of every tile of the three tile sets.
#pragma once

// Tile sets, as selected by a tile text file's name.
constexpr int TILESET_NONE = 0;
constexpr int TILESET_MONSTERS = 1;
constexpr int TILESET_OBJECTS = 2;
constexpr int TILESET_OTHER = 3;

// A catalogue name, as a value its holder keeps: a name of the tables, or
// one generated into the value itself ("cmap 68", "zap 0 0", "sub mine
// walls 0", "unknown 1 585"), so that names taken on several threads, or
// several at once, stay each as it was.
class tile_name {
public:
    // The name, valid while this value lives; null for an object tile
    // without a name.
    const char *c_str() const { return generated_[0] != '\0' ? generated_ : table_; }

private:
    friend tile_name tilename(int set, int position);
    // The longest generated name is "unknown" with two numbers of 11
    // characters each: 31 characters.
    static constexpr int GENERATED_ROOM = 32;
    const char *table_ = nullptr;
    char generated_[GENERATED_ROOM] = "";
};

// The name of tile `position` (from 0) of tile set `set`.
tile_name tilename(int set, int position);

// Tiles in tile set `set` (585, 503 and 212), past which every position is
// an unknown tile; 0 for TILESET_NONE or any other number.
int tileset_size(int set);
