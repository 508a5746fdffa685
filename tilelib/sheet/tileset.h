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
#include <unordered_map>
#include <vector>

enum class tileset_format { tsx, json };

// The sheet's name for the tileset or atlas `name`: its extension
// replaced by ".png", in the same folder.
std::string tileset_image_name(const char *name);

// One tileset or atlas being made.
class tileset {
public:
    tileset() = default;
    ~tileset() { close(); }
    tileset(const tileset &) = delete;
    tileset &operator=(const tileset &) = delete;

    // Begins a tileset whose tiles wait in a scratch file beside `name`.
    // False, errno set, when that cannot be made.
    bool open(const char *name, tileset_format format);

    // The tile text file `txtfile` begins: the tiles that follow are its.
    void file(const char *txtfile);

    // The next tile, of the file begun last, whose header gave `name`.
    // False when the scratch file could not be written.
    bool tile(const char *name);

    // Writes the tileset or atlas to `out` for the sheet `image` (its name
    // beside it), `width` by `height` pixels, `across` tiles a strip:
    // false when reading or writing failed.
    bool write(std::FILE *out, const char *image, int width, int height, int across);

    // Releases the scratch file and forgets the files.
    void close();

private:
    struct tile_record {
        int file, position;
        std::string name;
    };
    bool read_record(tile_record &t);
    bool write_tsx(std::FILE *out, const char *image, int width, int height, int across);
    bool write_json(std::FILE *out, const char *image, int width, int height, int across);

    tileset_format kind_ = tileset_format::tsx;
    std::string name_;  // a Tiled tileset's own name: the file's, less its extension
    std::FILE *tiles_ = nullptr;
    std::vector<std::string> files_;
    // For each file, "/2", "/3" ... where its name was given before, as the
    // gallery's anchors have it: the same tile of a file given twice has a
    // key of its own.
    std::vector<std::string> again_;
    int file_tiles_ = 0;  // tiles of the file begun last
    int tile_count_ = 0;
    // For an atlas: how many tiles hold each name, to tell apart those that
    // share one.
    std::unordered_map<std::string, int> holders_;
};
