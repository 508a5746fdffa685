// The floor of a PNG sheet's decode: every row of a PNG decoded to RGB (or
// to its palette indexes) and dropped, through libspng or libpng16, for
// bench/README.md's comparison of the two decoders on the same sheets.
//
//     pngdecode spng|png16 FILE
//
// Prints the rows' checksum, so that both can be seen to decode the same
// pixels. Interlaced sheets are decoded whole, as sheetcut holds them.
#include <png.h>
#include <spng.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

unsigned long sum_of(const std::vector<unsigned char> &rows, unsigned long sum)
{
    for (unsigned char c : rows)
        sum = sum * 31 + c;
    return sum;
}

int by_spng(std::FILE *f)
{
    spng_ctx *ctx = spng_ctx_new(0);
    spng_set_png_file(ctx, f);
    spng_ihdr ihdr;
    if (spng_get_ihdr(ctx, &ihdr))
        return 1;
    const int fmt = ihdr.color_type == 3 ? SPNG_FMT_PNG : SPNG_FMT_RGB8;
    std::size_t bytes = 0;
    spng_decoded_image_size(ctx, fmt, &bytes);
    unsigned long sum = 0;
    if (ihdr.interlace_method) {
        std::vector<unsigned char> image(bytes);
        if (spng_decode_image(ctx, image.data(), bytes, fmt, 0))
            return 1;
        sum = sum_of(image, sum);
    } else {
        std::vector<unsigned char> row(bytes / ihdr.height);
        if (spng_decode_image(ctx, nullptr, 0, fmt, SPNG_DECODE_PROGRESSIVE))
            return 1;
        int error;
        do {
            error = spng_decode_row(ctx, row.data(), row.size());
            sum = sum_of(row, sum);
        } while (error == 0);
        if (error != SPNG_EOI)
            return 1;
    }
    spng_ctx_free(ctx);
    std::printf("%lx\n", sum);
    return 0;
}

// A broken sheet ends the run: no jump back over the rows' buffers.
[[noreturn]] void png16_failed(png_structp, png_const_charp message)
{
    std::fprintf(stderr, "pngdecode: %s\n", message);
    std::exit(1);
}

int by_png16(std::FILE *f)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png16_failed, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_read_info(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_strip_alpha(png);
    }
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t row_bytes = png_get_rowbytes(png, info);
    unsigned long sum = 0;
    if (passes > 1) {
        std::vector<unsigned char> image(row_bytes * height);
        std::vector<png_bytep> rows(height);
        for (png_uint_32 y = 0; y < height; y++)
            rows[y] = image.data() + y * row_bytes;
        png_read_image(png, rows.data());
        sum = sum_of(image, sum);
    } else {
        std::vector<unsigned char> row(row_bytes);
        for (png_uint_32 y = 0; y < height; y++) {
            png_read_row(png, row.data(), nullptr);
            sum = sum_of(row, sum);
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::printf("%lx\n", sum);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    std::FILE *f = std::fopen(argv[2], "rb");
    if (!f)
        return 2;
    return std::strcmp(argv[1], "png16") == 0 ? by_png16(f) : by_spng(f);
}
