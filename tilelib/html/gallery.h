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
#include <string>
#include <vector>

// One page being made.
class gallery {
public:
    gallery() = default;
    ~gallery() { close(); }
    gallery(const gallery &) = delete;
    gallery &operator=(const gallery &) = delete;

    // Begins a gallery whose sheet is `across` tiles a strip; its tiles
    // wait in a scratch file beside `name`. False, errno set, when that
    // cannot be made.
    bool open(const char *name, int across);

    // The tile text file `txtfile` begins: the tiles that follow are its.
    void file(const char *txtfile);

    // The next tile of the sheet, from the file begun last, whose header
    // gave `name`. False when the scratch file could not be written.
    bool tile(const char *name);

    // Writes the whole page to `page`, the sheet's PNG read from `png` from
    // its start: false when reading or writing failed.
    bool write(std::FILE *page, std::FILE *png);

    // Whether the pages written from now on show a checkerboard behind the
    // tiles, where the sheet's pixels are transparent; not at the start.
    void checkerboard(bool shown) { checkerboard_ = shown; }

    // Releases the scratch file and forgets the files.
    void close();

private:
    // What a file's line above the tiles counts.
    struct file_counts {
        std::string name;
        int given;       // 1 the first time the name is given, 2 the second ...
        int set;         // its tile set, or TILESET_NONE
        int tiles;       // tiles read
        int mismatches;  // header names other than the catalogue's
    };
    static void write_anchor(std::FILE *page, const file_counts &f);
    static void write_file_line(std::FILE *page, const file_counts &f);
    std::string title() const;
    bool copy_entries(std::FILE *page);

    int tiles_across_ = 1;
    bool checkerboard_ = false;
    std::FILE *entries_ = nullptr;  // the tiles' names, until the close
    std::vector<file_counts> files_;
};
