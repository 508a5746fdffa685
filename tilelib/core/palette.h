// A palette: the colours of a sheet's table or of a tile text file's colour
// lines, entry i the colour of index i or of line i. Readers give one and
// writers take one; each owner holds its own, so no module reads another's
// table.
#pragma once

#include "pixel.h"

constexpr int MAXCOLORMAPSIZE = 256;  // entries of a palette: an index is a byte

// The filler's two colours: `even` in the even columns of a slot.
struct filler_colours {
    pixel even, odd;
};

struct palette {
    // Entries past `count` are black unless set, as a table read from a
    // file leaves them.
    pixel colours[MAXCOLORMAPSIZE] = {};
    int count = 0;  // 0 .. 256

    const pixel &operator[](int i) const { return colours[i]; }
    pixel &operator[](int i) { return colours[i]; }

    // A painted sheet's filler is in the colours of its first two entries,
    // and a sheet cut with the filler has them as its first two lines.
    filler_colours filler() const { return {colours[0], colours[1]}; }

    // The entry of `colour` among the first `count`, or -1.
    int find(const pixel &colour) const
    {
        for (int i = 0; i < count; i++)
            if (same(colours[i], colour))
                return i;
        return -1;
    }
};
