// The palette of the tile text files as a file that paint programs load
// instead of a sheet: the colours in the order of a PNG sheet's palette
// (palette.h), the filler's two first, then every other colour of the
// colour lines in the order each first appears. Files of no tiles give
// their colours alone, with no filler. A palette holds every colour
// collected, also past the 256 that a PNG's palette holds.
//
//   .gpl  GIMP palette (GIMP, Krita, Inkscape, Aseprite): each colour named
//         by the files and keys that give it, "monsters.txt A, objects.txt
//         B", cut to 80 bytes with "..." so that every reader takes the
//         line; the filler's colour that no colour line gives is "filler"
//   .pal  JASC-PAL (Aseprite and most pixel editors)
//   .hex  one rrggbb a line
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "colourindex.h"
#include "tiletext.h"
#include "tiling.h"

enum class palette_file_format { gpl, pal, hex };

// The colours of one palette file, as its files give them.
class palette_file {
public:
    // Forgets the colours of an earlier palette.
    void reset();

    // Takes the colour lines of the tile text file `txtfile` just opened:
    // the entries of `lines`, bound to the keys `keys`.
    void colours(const char *txtfile, const palette &lines, const char *keys);

    // Writes the palette to `out`, the filler's colours first when
    // `filler` is not null; `name`, the output's name, names a GIMP
    // palette. False when writing failed.
    bool write(std::FILE *out, palette_file_format format, const char *name,
               const filler_colours *filler) const;

private:
    struct colour {
        pixel rgb;
        // "file key, file key": past the longest name only the byte that
        // shows it was longer is kept, for a name of many files.
        std::string name;
    };
    const colour *find(const pixel &p) const;
    void grow_index();

    // Files are many, so their colours may be too: the index starts at the
    // slots for four files' colour lines and doubles when half full.
    static constexpr unsigned FIRST_PLACE_BITS = 11;

    std::vector<colour> colours_;
    colour_index place_of_{FIRST_PLACE_BITS};  // by colour_index::packed
};
