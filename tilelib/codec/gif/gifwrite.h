// The GIF encoder of sheets: it only writes rows, given the size and the
// palette up front.
#pragma once

#include <cstdio>

#include "pixel.h"
#include "sheetlimits.h"  // MAX_GIF_SIDE, the largest width and height a GIF records

struct GifFileType;

// One GIF at a time, from begin to end, on a stream its owner keeps open;
// two encoders can work at once.
class gif_encoder {
public:
    gif_encoder() = default;
    // A GIF begun and not ended is dropped, nothing more written to its
    // stream, which its owner may have closed already.
    ~gif_encoder();
    gif_encoder(const gif_encoder &) = delete;
    gif_encoder &operator=(const gif_encoder &) = delete;

    // The colour whose pixels the GIFs begun from now on make transparent,
    // through its first entry; null, as at the start, for none.
    void set_transparent(const pixel *colour);

    // Begins a GIF of `width` by `height` pixels (1 to MAX_GIF_SIDE) on
    // `out`, one image, not interlaced, whose global colour table is the
    // `colours` entries of `palette` (1 to 256), padded with black to a
    // power of two. False when the encoder could not begin.
    bool begin(std::FILE *out, int width, int height, const pixel *palette, int colours);

    // Writes the next row, top first: `width` indices, a byte each, which
    // giflib masks in place to the table's bits (they are within it
    // already).
    bool row(unsigned char *indices);

    // Ends the GIF and releases giflib's encoder: true when every row was
    // written and the GIF completed. Releases it also after a failure.
    bool end();

private:
    // Frees giflib's encoder of a GIF not ended, writing nothing more.
    void drop();

    GifFileType *gif = nullptr;
    int width = 0;
    int rows_left = 0;  // rows the image still needs
    bool failed = false;

    bool see_through_given = false;  // the first entry of see_through_colour is transparent
    pixel see_through_colour = {0, 0, 0};
};
