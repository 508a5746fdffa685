// The PNG encoder: the same bytes whatever the number of threads, read
// back as the pixels given, and failures reported as failures.
#include <spng.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "pngwrite.h"
#include "testutil.h"

using namespace testutil;

namespace {

// An image to encode: indices over a palette, or RGB pixels.
struct image {
    int width = 0;
    int height = 0;
    // Its being empty is what marks an RGB image: encode() and expected_rgba() both go by that
    // alone.
    std::vector<pixel> palette;         // empty for RGB
    std::vector<unsigned char> indices;  // width * height, for an indexed image
    std::vector<pixel> pixels;          // width * height, for an RGB one
};

// Noise in runs of random length, so that deflate finds both matches and
// literals, over `colours` colours (RGB when `indexed` is false).
image make_image(int width, int height, int colours, bool indexed, unsigned seed)
{
    image im;
    im.width = width;
    im.height = height;
    // The standard fixes this generator's sequence, so a seed gives the same image on every run;
    // plain remainders keep it so, where the library's distributions may differ between
    // implementations.
    std::mt19937 random(seed);
    // The third byte is the entry's number, so that up to 256 entries differ whatever the random
    // bytes are.
    for (int i = 0; i < colours; i++)
        im.palette.push_back({static_cast<unsigned char>(random()), static_cast<unsigned char>(random()),
                              static_cast<unsigned char>(i)});
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<unsigned char> at(n);
    // A run is 1 to 6 pixels and may go on into the next row; the test on i cuts the last one at
    // the end of the image. `colours` must be 1 to 256: zero would divide by zero, and a larger
    // index would not fit the byte.
    for (std::size_t i = 0; i < n;) {
        const unsigned char colour = static_cast<unsigned char>(random() % colours);
        for (std::size_t run = 1 + random() % 6; run > 0 && i < n; run--)
            at[i++] = colour;
    }
    if (indexed) {
        im.indices = at;
    } else {
        for (unsigned char c : at)
            im.pixels.push_back(im.palette[c]);
        // Cleared only once the pixels have been looked up in it; left full, it would have
        // encode() read indices that are not there.
        im.palette.clear();
    }
    return im;
}

// The PNG of `im` as `threads` threads write it, or "" when the encoder
// failed at any step.
std::string encode(const image &im, int threads, const pixel *see_through = nullptr)
{
    char *bytes = nullptr;
    std::size_t size = 0;
    std::FILE *out = open_memstream(&bytes, &size);
    png_encoder png(threads);
    png.set_transparent(see_through);
    bool ok = png.begin(out, im.width, im.height, im.palette.empty() ? nullptr : im.palette.data(),
                        static_cast<int>(im.palette.size()));
    for (int y = 0; ok && y < im.height; y++) {
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(im.width);
        ok = im.palette.empty() ? png.row_pixels(&im.pixels[row]) : png.row_indices(&im.indices[row]);
    }
    // end() stands first so that it is called after a failed row too; `ok && png.end()` would skip
    // it.
    ok = png.end() && ok;
    // open_memstream() brings the buffer and its size up to date at a flush or close, so both are
    // read only after this. The buffer is then the caller's to free.
    std::fclose(out);
    std::string png_bytes(bytes, size);
    std::free(bytes);
    return ok ? png_bytes : std::string();
}

// libspng's reading of a PNG as RGBA, or "" when it refuses the file.
std::string decode_rgba(const std::string &png, spng_ihdr &ihdr)
{
    spng_ctx *ctx = spng_ctx_new(0);
    std::string rgba;
    std::size_t size = 0;
    // libspng returns 0 for success; the chain stops at the first refusal and leaves the string
    // empty.
    if (spng_set_png_buffer(ctx, png.data(), png.size()) == 0 && spng_get_ihdr(ctx, &ihdr) == 0 &&
        spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0) {
        rgba.resize(size);
        // SPNG_DECODE_TRNS applies the transparency chunk; without it a transparent palette entry
        // would come out with alpha 255.
        if (spng_decode_image(ctx, &rgba[0], size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0)
            rgba.clear();
    }
    spng_ctx_free(ctx);
    return rgba;
}

// What `im` should read back as, with `see_through`'s pixels alpha 0.
std::string expected_rgba(const image &im, const pixel *see_through)
{
    std::string rgba;
    const std::size_t n = static_cast<std::size_t>(im.width) * static_cast<std::size_t>(im.height);
    for (std::size_t i = 0; i < n; i++) {
        const pixel p = im.palette.empty() ? im.pixels[i] : im.palette[im.indices[i]];
        rgba += static_cast<char>(p.r);
        rgba += static_cast<char>(p.g);
        rgba += static_cast<char>(p.b);
        // Matched by colour, not by place, so every pixel of that colour is expected to vanish.
        rgba += static_cast<char>(see_through && same(p, *see_through) ? 0 : 255);
    }
    return rgba;
}

struct kind {
    const char *what;
    int width, height, colours;  // colours 0: RGB
    bool see_through;
    int bit_depth, colour_type;  // as IHDR should say
};

// Each of several 192 KiB blocks of deflate input; the 8-bit one ends
// exactly at the end of its second block ((1023 + 1) * 384 bytes).
const kind kinds[] = {
    {"1-bit indexed", 4000, 1100, 2, false, 1, 3},
    {"2-bit indexed", 2001, 1100, 3, false, 2, 3},
    {"4-bit indexed, a transparent entry", 1003, 1200, 16, true, 4, 3},
    {"8-bit indexed, the last block full", 1023, 384, 200, false, 8, 3},
    {"RGB", 300, 700, 0, false, 8, 2},
    {"RGBA for a transparent colour", 300, 700, 0, true, 8, 6},
};

}  // namespace

TEST(PngEncoder, SameBytesWhateverTheThreadsAndReadBackAsGiven)
{
    for (const kind &k : kinds) {
        SCOPED_TRACE(k.what);
        // Some widths leave a row's last byte part filled: 2001 pixels of 2 bits are 500 bytes and
        // 2 bits, so 501 bytes and the filter byte. RGB kinds draw from 40 colours.
        const image im = make_image(k.width, k.height, k.colours > 0 ? k.colours : 40, k.colours > 0, 20);
        // pixels[5] is a colour the image surely has; palette[1] needs two entries, which the
        // smallest palette here has.
        const pixel see_through = k.colours > 0 ? im.palette[1] : im.pixels[5];
        const pixel *t = k.see_through ? &see_through : nullptr;
        const std::string one = encode(im, 1, t);
        // Without this, two failed encodings would compare equal as empty strings. As the others
        // must match these bytes, decoding this one is enough.
        ASSERT_FALSE(one.empty());
        for (int threads : {2, 3, 8})
            EXPECT_TRUE(encode(im, threads, t) == one) << threads << " threads";
        spng_ihdr ihdr = {};
        const std::string rgba = decode_rgba(one, ihdr);
        EXPECT_EQ(ihdr.width, static_cast<uint32_t>(k.width));
        EXPECT_EQ(ihdr.height, static_cast<uint32_t>(k.height));
        EXPECT_EQ(ihdr.bit_depth, k.bit_depth);
        EXPECT_EQ(ihdr.color_type, k.colour_type);
        EXPECT_TRUE(rgba == expected_rgba(im, t)) << "libspng reads other pixels";
    }
}

TEST(PngEncoder, PngcheckAndPillowReadTheJoinedStream)
{
    ScratchDir dir;
    // At 4 bits a pixel a row is 501 bytes and the filter byte; 1200 of them make 602400 bytes,
    // just over three blocks of 196608.
    const image im = make_image(1001, 1200, 16, true, 7);
    testutil::write_file(dir.file("four.png"), encode(im, 3));
    // One program is enough for a verdict; the test is skipped only when both are missing.
    bool any = false;
    if (testutil::have_program("pngcheck")) {
        any = true;
        auto r = run_in(dir.path(), "pngcheck four.png > check.txt");
        EXPECT_EQ(r.status, 0) << read_file(dir.file("check.txt"));
    }
    const std::string python = testutil::python_with_pillow();
    if (!python.empty()) {
        any = true;
        // The script stands in single quotes for the shell, so its own strings use double ones.
        auto r = run_in(dir.path(), python + " -c 'from PIL import Image\n"
                                             "open(\"pillow.raw\", \"wb\").write(Image.open(\"four.png\")"
                                             ".convert(\"RGBA\").tobytes())'");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(read_file(dir.file("pillow.raw")) == expected_rgba(im, nullptr));
    }
    if (!any)
        GTEST_SKIP() << "neither pngcheck nor Pillow is installed";
}

TEST(PngEncoder, TwoAtOnceWriteWhatEachWritesAlone)
{
    const image a = make_image(1001, 1200, 16, true, 1);
    const image b = make_image(300, 700, 40, false, 2);
    char *bytes[2] = {};
    std::size_t size[2] = {};
    std::FILE *out[2] = {open_memstream(&bytes[0], &size[0]), open_memstream(&bytes[1], &size[1])};
    png_encoder first(2), second(3);
    ASSERT_TRUE(first.begin(out[0], a.width, a.height, a.palette.data(), 16));
    ASSERT_TRUE(second.begin(out[1], b.width, b.height, nullptr, 0));
    // The rows alternate up to row 699, the second image's last; the first then takes 500 more
    // while the second is still open.
    for (int y = 0; y < a.height; y++) {
        ASSERT_TRUE(first.row_indices(&a.indices[static_cast<std::size_t>(y) * a.width]));
        if (y < b.height) {
            ASSERT_TRUE(second.row_pixels(&b.pixels[static_cast<std::size_t>(y) * b.width]));
        }
    }
    EXPECT_TRUE(first.end());
    EXPECT_TRUE(second.end());
    std::fclose(out[0]);
    std::fclose(out[1]);
    // The reference comes from one thread, so this also relies on the bytes not depending on the
    // thread count.
    EXPECT_TRUE(std::string(bytes[0], size[0]) == encode(a, 1));
    EXPECT_TRUE(std::string(bytes[1], size[1]) == encode(b, 1));
    std::free(bytes[0]);
    std::free(bytes[1]);
}

TEST(PngEncoder, RefusesAndFailsWithoutReportingSuccess)
{
    const pixel palette[2] = {{0, 0, 0}, {255, 255, 255}};
    std::FILE *sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    struct refusal {
        const char *what;
        int width, height, colours;
        const pixel *palette;
    } refusals[] = {
        {"no width", 0, 4, 2, palette},
        {"no height", 4, 0, 2, palette},
        {"more colours than a palette holds", 4, 4, 257, palette},
        {"a palette of no entries given", 4, 4, 2, nullptr},
    };
    // In the 257 case only two entries stand behind the pointer, so the count has to be refused
    // before the palette is read.
    for (const refusal &r : refusals) {
        png_encoder png(2);
        EXPECT_FALSE(png.begin(sink, r.width, r.height, r.palette, r.colours)) << r.what;
        EXPECT_FALSE(png.end()) << r.what;
    }

    const unsigned char row[4] = {0, 1, 1, 0};
    const pixel rgb[4] = {};
    png_encoder png(2);
    ASSERT_TRUE(png.begin(sink, 4, 2, palette, 2));
    // The refused row must not count or spoil the encoder: the next one is taken, and the end
    // still finds one row of two.
    EXPECT_FALSE(png.row_pixels(rgb)) << "an RGB row to an indexed PNG";
    ASSERT_TRUE(png.row_indices(row));
    EXPECT_FALSE(png.end()) << "ended a row short";
    // The same encoder begins anew after a failed end.
    ASSERT_TRUE(png.begin(sink, 4, 1, palette, 2));
    ASSERT_TRUE(png.row_indices(row));
    EXPECT_FALSE(png.row_indices(row)) << "a row past the last";
    EXPECT_TRUE(png.end());
    std::fclose(sink);

    // A full disk, found while the threads deflate: every later row fails,
    // the end reports it, and the threads are joined (or this would hang).
    std::FILE *full = std::fopen("/dev/full", "wb");
    if (!full)
        GTEST_SKIP() << "no /dev/full here";
    const image im = make_image(1001, 1200, 16, true, 3);
    for (int threads : {1, 4}) {
        png_encoder on_full(threads);
        ASSERT_TRUE(on_full.begin(full, im.width, im.height, im.palette.data(), 16));
        int first_failure = -1;
        bool taken_after = false;
        // Rows are still offered after the first failure, so that a later one wrongly taken is
        // noticed.
        for (int y = 0; y < im.height; y++) {
            const bool ok = on_full.row_indices(&im.indices[static_cast<std::size_t>(y) * im.width]);
            if (!ok && first_failure < 0)
                first_failure = y;
            else if (ok && first_failure >= 0)
                taken_after = true;
        }
        // The failure has to show in a row already, not just at the end.
        EXPECT_GE(first_failure, 0) << threads << " threads";
        EXPECT_FALSE(taken_after) << threads << " threads";
        EXPECT_FALSE(on_full.end()) << threads << " threads";
    }
    std::fclose(full);
}
