// The PNG encoder of sheets: it only writes rows, given the size and the
// palette up front.
#pragma once

#include <cstdio>
#include <memory>

#include "pixel.h"

// One PNG at a time, from begin to end, on a stream its owner keeps open.
// The image data is deflated in fixed blocks on several threads and joined
// into one stream, so that the bytes are the same whatever the number of
// threads; two encoders can work at once.
class png_encoder {
public:
    // The most threads an encoder deflates on: past them the blocks in
    // flight cost memory for little time.
    static constexpr int MAX_THREADS = 8;

    // The threads that deflate the blocks before the last, which the
    // caller's thread deflates: with `threads` 0 as many as the cores this
    // process may run on, at most MAX_THREADS; else that many (1: none,
    // all in the caller's thread).
    explicit png_encoder(int threads = 0);
    ~png_encoder();
    png_encoder(const png_encoder &) = delete;
    png_encoder &operator=(const png_encoder &) = delete;

    // The colour whose pixels the PNGs begun from now on make fully
    // transparent; null, as at the start, for none: every pixel opaque.
    void set_transparent(const pixel *colour);

    // Begins a PNG of `width` by `height` pixels on `out`: indexed over
    // the `colours` entries of `palette` (1 to 256) at the smallest bit
    // depth that holds them, or RGB when `colours` is 0. False when the
    // encoder refused or could not begin.
    bool begin(std::FILE *out, int width, int height, const pixel *palette, int colours);

    // The next row, top first, of an indexed PNG: `width` indices, a byte
    // each.
    bool row_indices(const unsigned char *indices);

    // The next row, top first, of an RGB PNG: `width` pixels (RGBA, when
    // it has a transparent colour).
    bool row_pixels(const pixel *row);

    // Ends the PNG, its threads joined and its memory released: true when
    // every row was written and the PNG completed. Releases it also after
    // a failure.
    bool end();

    struct state;

private:
    std::unique_ptr<state> s;
};
