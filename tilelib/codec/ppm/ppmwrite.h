// The PPM sheet writer (see ppmwrite.cpp for the format and the header
// that grows with the height).
#pragma once

#include <cstdio>

#include "pixel.h"
#include "status.h"
#include "tile.h"
#include "tiling.h"

// One PPM sheet, painted on a strip that its owner lends.
class ppm_writer {
public:
    explicit ppm_writer(paint_strip &strip) : strip_(strip) {}
    ppm_writer(const ppm_writer &) = delete;
    ppm_writer &operator=(const ppm_writer &) = delete;

    // Opens the sheet `path`, `across` tiles a strip (from 1), as a pending
    // output (outfile.h) and writes its provisional header; refused when
    // the main colormap holds no colour (`colours_set` false), the output
    // then left pending for the caller to discard. Ok at once when the
    // sheet is open already.
    status open(const char *path, int across, bool colours_set);

    // Places the tile in the next slot, writing the strip it completes:
    // false when that strip failed to reach the file.
    bool place(const tile_pixels &tile) { return !strip_.place(tile) || write_strip(); }

    // Completes the last strip with `filler`, writes it and the final
    // header and closes the sheet, which stays pending: true when every
    // byte reached the file.
    bool close(const filler_colours &filler);

    // Ends a run that failed: the sheet, if begun, is closed and every
    // pending output discarded.
    void abandon();

private:
    struct screen {
        int width;   // pixels: tiles across * 16, fixed at the open
        int height;  // pixels: 0 until the close, then tiles down * 16
    };

    void write_header();
    bool move_raster(long by);
    bool make_header_room(int strips);
    bool write_strip();

    paint_strip &strip_;
    std::FILE *file_ = nullptr;  // the open sheet, or null
    screen screen_ = {0, 0};
    long header_length_ = 0;  // bytes of the provisional header now at the start
};
