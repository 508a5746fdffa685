// PNG through libspng, a row at a time: the encoder holds a row or two, so
// that memory stays the same whatever the height.
//
// An indexed image packs its indices into bytes, the leftmost pixel in the
// most significant bits; it is written without filtering, which PNG advises
// for indexed images: the filters predict neighbouring values, and indices
// have no order to predict.
#include "pngwrite.h"

#include <spng.h>

#include <cstdlib>
#include <cstring>

#include "alloc.h"
#include "palette.h"
#include "tiling.h"

namespace {

constexpr int RGB_DEPTH = 8;  // bits of a sample of an RGB image
// zlib's level: measured on the benchmark sheets, 6 and up give about the
// same size, and 6 is faster than 9.
constexpr int COMPRESSION_LEVEL = 6;

spng_ctx *ctx = nullptr;
int png_width = 0;
int depth = 0;                        // bits an index; 0 for RGB
unsigned char *indices = nullptr;     // a row's indices, a byte each
unsigned char *packed = nullptr;      // the row as PNG has it
std::size_t packed_bytes = 0;
bool completed = false;               // the last row went in
bool failed = false;

// The fewest bits of 1, 2, 4, 8 that hold `colours` indices.
int index_depth(int colours)
{
    int bits = 1;
    while ((1 << bits) < colours)
        bits *= 2;
    return bits;
}

void pack_indices()
{
    if (depth == 8) {
        std::memcpy(packed, indices, packed_bytes);
        return;
    }
    const int per_byte = 8 / depth;
    for (std::size_t i = 0; i < packed_bytes; i++) {
        unsigned int byte = 0;
        for (int k = 0; k < per_byte; k++) {
            const std::size_t x = i * static_cast<std::size_t>(per_byte) + static_cast<std::size_t>(k);
            const unsigned int index = x < static_cast<std::size_t>(png_width) ? indices[x] : 0;
            byte = byte << depth | index;
        }
        packed[i] = static_cast<unsigned char>(byte);
    }
}

}  // namespace

bool png_begin(std::FILE *out, int width, int height, int colours)
{
    png_width = width;
    depth = colours > 0 ? index_depth(colours) : 0;
    completed = false;
    failed = false;
    ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    if (!ctx) {
        failed = true;
        return false;
    }

    spng_ihdr ihdr = {};
    ihdr.width = static_cast<uint32_t>(width);
    ihdr.height = static_cast<uint32_t>(height);
    ihdr.bit_depth = static_cast<uint8_t>(depth > 0 ? depth : RGB_DEPTH);
    ihdr.color_type = depth > 0 ? SPNG_COLOR_TYPE_INDEXED : SPNG_COLOR_TYPE_TRUECOLOR;
    bool ok = spng_set_png_file(ctx, out) == 0 && spng_set_ihdr(ctx, &ihdr) == 0 &&
              spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, COMPRESSION_LEVEL) == 0;
    if (depth > 0) {
        spng_plte plte = {};
        plte.n_entries = static_cast<uint32_t>(colours);
        for (int i = 0; i < colours; i++) {
            const pixel p = palette_entry(i);
            plte.entries[i] = {p.r, p.g, p.b, 0};
        }
        ok = ok && spng_set_plte(ctx, &plte) == 0 &&
             spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING) == 0;
        packed_bytes = (static_cast<std::size_t>(width) * static_cast<std::size_t>(depth) + 7) / 8;
        indices = static_cast<unsigned char *>(alloc(static_cast<std::size_t>(width)));
        packed = static_cast<unsigned char *>(alloc(packed_bytes));
    }
    ok = ok && spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG,
                                 SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) == 0;
    failed = !ok;
    return ok;
}

bool png_row(const pixel *row)
{
    if (failed || completed)
        return false;
    int status;
    if (depth > 0) {
        if (!palette_indices(row, png_width, indices)) {
            failed = true;
            return false;
        }
        pack_indices();
        status = spng_encode_row(ctx, packed, packed_bytes);
    } else {
        status = spng_encode_row(ctx, row, row_bytes(png_width));
    }
    // The last row ends the image, and with it the PNG.
    if (status == SPNG_EOI)
        completed = true;
    else if (status != 0)
        failed = true;
    return !failed;
}

bool png_end()
{
    const bool written = completed && !failed;
    spng_ctx_free(ctx);
    ctx = nullptr;
    std::free(indices);
    std::free(packed);
    indices = packed = nullptr;
    return written;
}
