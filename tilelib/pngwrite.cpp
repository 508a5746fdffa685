// PNG through libspng, a row at a time: the encoder holds a row or two, so
// that memory stays the same whatever the height. Only the chunks PNG
// requires are written: IHDR, PLTE for an indexed image, IDAT, IEND; and
// tRNS for an indexed image that has the transparent colour.
//
// An indexed image packs its indices into bytes, the leftmost pixel in the
// most significant bits, and is not filtered, as PNG advises for indexed
// images: the filters predict neighbouring values, and indices have no
// order to predict. An RGB image gets libspng's choice of filter per row.
//
// With a transparent colour, its palette entries keep the colour and get
// alpha 0 in tRNS, so that its index reads back as it was; an image of
// more colours than a palette holds is RGBA, that colour's pixels alpha 0.
#include "pngwrite.h"

#include <spng.h>

#include <cstdlib>
#include <cstring>

#include "alloc.h"
#include "tiling.h"

namespace {

constexpr int RGB_DEPTH = 8;  // bits of a sample of an RGB image
constexpr int RGBA = 4;       // samples of an RGBA pixel
constexpr unsigned char OPAQUE = 255;
// zlib's level and memory, measured on a sheet of 40,000 tiles: level 6
// with memory level 9 (a larger hash, longer blocks) gives a file a little
// smaller than netpbm's pnmtopng does, and deflating it is most of the
// time taken; level 5 is a fifth faster but a percent larger, 7 slower by a
// fifth for a few tenths of a percent.
constexpr int COMPRESSION_LEVEL = 6;
constexpr int MEMORY_LEVEL = 9;

spng_ctx *ctx = nullptr;
int png_width = 0;
int depth = 0;                    // bits an index; 0 for RGB
unsigned char *packed = nullptr;  // a row of indices as PNG has it
std::size_t packed_bytes = 0;
bool completed = false;  // the last row went in, and the PNG was finished
bool failed = false;

bool see_through_given = false;  // pixels of see_through_colour are transparent
pixel see_through_colour = {0, 0, 0};
unsigned char *rgba = nullptr;  // a row of RGB pixels as RGBA, when they have one

// The fewest bits of 1, 2, 4, 8 that hold `colours` indices.
int index_depth(int colours)
{
    int bits = 1;
    while ((1 << bits) < colours)
        bits *= 2;
    return bits;
}

// Packs `per_byte` indices of `bits` each to a byte, the first pixel in
// the top bits; the last byte's unused bits are 0. Inlined with constant
// arguments, so that each depth gets a loop of its own.
inline void pack_bits(const unsigned char *indices, int bits, int per_byte)
{
    const int whole = png_width / per_byte;
    const unsigned char *in = indices;
    for (int i = 0; i < whole; i++, in += per_byte) {
        unsigned int byte = 0;
        for (int k = 0; k < per_byte; k++)
            byte = byte << bits | in[k];
        packed[i] = static_cast<unsigned char>(byte);
    }
    const int left = png_width - whole * per_byte;
    if (left > 0) {
        unsigned int byte = 0;
        for (int k = 0; k < per_byte; k++)
            byte = byte << bits | (k < left ? in[k] : 0u);
        packed[whole] = static_cast<unsigned char>(byte);
    }
}

void pack(const unsigned char *indices)
{
    switch (depth) {
    case 1:
        pack_bits(indices, 1, 8);
        break;
    case 2:
        pack_bits(indices, 2, 4);
        break;
    case 4:
        pack_bits(indices, 4, 2);
        break;
    default:
        std::memcpy(packed, indices, packed_bytes);
        break;
    }
}

// Takes the encoder's answer to a row: the last one ends the image and,
// with SPNG_ENCODE_FINALIZE, the PNG.
bool took(int status)
{
    if (status == SPNG_EOI)
        completed = true;
    else if (status != 0)
        failed = true;
    return !failed;
}

}  // namespace

bool png_begin(std::FILE *out, int width, int height, const pixel *palette, int colours)
{
    png_width = width;
    depth = colours > 0 ? index_depth(colours) : 0;
    completed = false;
    failed = true;
    ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    if (!ctx)
        return false;

    spng_ihdr ihdr = {};
    ihdr.width = static_cast<uint32_t>(width);
    ihdr.height = static_cast<uint32_t>(height);
    ihdr.bit_depth = static_cast<uint8_t>(depth > 0 ? depth : RGB_DEPTH);
    ihdr.color_type = depth > 0 ? SPNG_COLOR_TYPE_INDEXED
                      : see_through_given ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA
                                          : SPNG_COLOR_TYPE_TRUECOLOR;
    if (spng_set_png_file(ctx, out) != 0 || spng_set_ihdr(ctx, &ihdr) != 0 ||
        spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, COMPRESSION_LEVEL) != 0 ||
        spng_set_option(ctx, SPNG_IMG_MEM_LEVEL, MEMORY_LEVEL) != 0)
        return false;
    if (depth > 0) {
        spng_plte plte = {};
        plte.n_entries = static_cast<uint32_t>(colours);
        for (int i = 0; i < colours; i++)
            plte.entries[i] = {palette[i].r, palette[i].g, palette[i].b, 0};
        if (spng_set_plte(ctx, &plte) != 0 ||
            spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING) != 0)
            return false;
        // Entries past the last transparent one are opaque without a word.
        spng_trns trns = {};
        for (int i = 0; see_through_given && i < colours; i++)
            if (same(palette[i], see_through_colour))
                trns.n_type3_entries = static_cast<uint32_t>(i + 1);
        for (uint32_t i = 0; i < trns.n_type3_entries; i++)
            trns.type3_alpha[i] = same(palette[i], see_through_colour) ? 0 : OPAQUE;
        if (trns.n_type3_entries > 0 && spng_set_trns(ctx, &trns) != 0)
            return false;
        packed_bytes = (static_cast<std::size_t>(width) * static_cast<std::size_t>(depth) + 7) / 8;
        packed = static_cast<unsigned char *>(alloc(packed_bytes));
    } else if (see_through_given) {
        rgba = static_cast<unsigned char *>(alloc(static_cast<std::size_t>(width) * RGBA));
    }
    if (spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG,
                          SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) != 0)
        return false;
    failed = false;
    return true;
}

bool png_row_indices(const unsigned char *indices)
{
    if (failed || completed || depth == 0)
        return false;
    pack(indices);
    return took(spng_encode_row(ctx, packed, packed_bytes));
}

bool png_row_pixels(const pixel *row)
{
    if (failed || completed || depth != 0)
        return false;
    if (!rgba)
        return took(spng_encode_row(ctx, row, row_bytes(png_width)));
    unsigned char *out = rgba;
    for (int x = 0; x < png_width; x++, out += RGBA) {
        out[0] = row[x].r;
        out[1] = row[x].g;
        out[2] = row[x].b;
        out[3] = same(row[x], see_through_colour) ? 0 : OPAQUE;
    }
    return took(spng_encode_row(ctx, rgba, static_cast<std::size_t>(png_width) * RGBA));
}

bool png_end()
{
    const bool written = completed && !failed;
    spng_ctx_free(ctx);
    ctx = nullptr;
    std::free(packed);
    packed = nullptr;
    std::free(rgba);
    rgba = nullptr;
    return written;
}

void png_set_transparent(const pixel *colour)
{
    see_through_given = colour != nullptr;
    if (colour)
        see_through_colour = *colour;
}
