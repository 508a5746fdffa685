// The GIF encoder on its own, read back through giflib's decoder.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gifwrite.h"

namespace {

struct image {
    int width, height;
    std::vector<pixel> palette;
    std::vector<unsigned char> indices;  // row after row
};

// The same arguments give the same image on every run. Green is 255 - i, so up to 256 colours no
// two entries are equal unless a test makes them so. `colours` must not be 0, as the indices are
// taken modulo it.
image make_image(int width, int height, int colours, int seed)
{
    image im{width, height, {}, {}};
    for (int i = 0; i < colours; i++)
        im.palette.push_back({static_cast<unsigned char>(i * 7 + seed), static_cast<unsigned char>(255 - i),
                              static_cast<unsigned char>(i * seed)});
    unsigned state = 12345u + static_cast<unsigned>(seed);
    for (int i = 0; i < width * height; i++) {
        // The index comes from the upper bits, since the low bits of such a generator repeat after
        // short periods.
        state = state * 1103515245u + 12345u;
        im.indices.push_back(static_cast<unsigned char>((state >> 16) % static_cast<unsigned>(colours)));
    }
    return im;
}

// A stream into memory, and what was written to it.
struct in_memory {
    // `bytes` and `size` must stand before `out`: their initializers would otherwise run after
    // open_memstream and wipe what it stored.
    char *bytes = nullptr;
    std::size_t size = 0;
    std::FILE *out = open_memstream(&bytes, &size);
    ~in_memory() { std::free(bytes); }
    std::string take()
    {
        // Closing flushes the stream, and only then are `bytes` and `size` sure to cover
        // everything written.
        std::fclose(out);
        out = nullptr;
        return std::string(bytes, size);
    }
};

// Gives the reference bytes that the tests compare other runs with; a null `see_through` means no
// transparent colour.
std::string write_alone(const image &im, const pixel *see_through)
{
    in_memory m;
    gif_encoder gif;
    gif.set_transparent(see_through);
    EXPECT_TRUE(gif.begin(m.out, im.width, im.height, im.palette.data(), static_cast<int>(im.palette.size())));
    std::vector<unsigned char> row(static_cast<std::size_t>(im.width));
    for (int y = 0; y < im.height; y++) {
        std::memcpy(row.data(), &im.indices[static_cast<std::size_t>(y) * im.width], row.size());
        EXPECT_TRUE(gif.row(row.data()));
    }
    EXPECT_TRUE(gif.end());
    return m.take();
}

// Holds a reference, so the string must outlive the decoding.
struct reader {
    const std::string &gif;
    std::size_t at = 0;
};

// giflib's read callback: near the end it returns fewer bytes than asked, and 0 once all are read,
// which giflib takes as a failed read.
int read_bytes(GifFileType *file, GifByteType *into, int n)
{
    reader &r = *static_cast<reader *>(file->UserData);
    const std::size_t left = r.gif.size() - r.at;
    const std::size_t take = static_cast<std::size_t>(n) < left ? static_cast<std::size_t>(n) : left;
    std::memcpy(into, r.gif.data() + r.at, take);
    r.at += take;
    return static_cast<int>(take);
}

// Decodes `gif` and checks it holds `im`, its table padded to a power of
// two, and the transparent index `see_through` (-1 none).
void expect_decodes_to(const std::string &gif, const image &im, int see_through)
{
    // A failed ASSERT leaves this function only; the calling test goes on.
    reader r{gif};
    int error = 0;
    GifFileType *file = DGifOpen(&r, read_bytes, &error);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(DGifSlurp(file), GIF_OK);
    EXPECT_EQ(gif.compare(0, 6, see_through >= 0 ? "GIF89a" : "GIF87a"), 0);
    ASSERT_EQ(file->ImageCount, 1);
    EXPECT_EQ(file->SWidth, im.width);
    EXPECT_EQ(file->SHeight, im.height);
    ASSERT_NE(file->SColorMap, nullptr);
    // 5 colours make a table of 8, 200 one of 256; the entries added are expected to be black.
    int table = 2;
    while (table < static_cast<int>(im.palette.size()))
        table *= 2;
    ASSERT_EQ(file->SColorMap->ColorCount, table);
    for (int i = 0; i < table; i++) {
        const pixel want = i < static_cast<int>(im.palette.size()) ? im.palette[i] : pixel{0, 0, 0};
        const GifColorType &got = file->SColorMap->Colors[i];
        EXPECT_TRUE(got.Red == want.r && got.Green == want.g && got.Blue == want.b) << "entry " << i;
    }
    const SavedImage &image = file->SavedImages[0];
    EXPECT_TRUE(std::memcmp(image.RasterBits, im.indices.data(), im.indices.size()) == 0);
    GraphicsControlBlock control = {};
    // Without a graphics control extension the call below leaves `control` as it is, so this
    // preset is what matches a `see_through` of -1.
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(file, 0, &control);
    EXPECT_EQ(control.TransparentColor, see_through);
    DGifCloseFile(file, &error);
}

}  // namespace

// Feeds two encoders by turns, so that state shared between them would make the bytes differ from
// those each writes alone.
TEST(GifEncoder, TwoAtOnceWriteWhatEachWritesAlone)
{
    const image a = make_image(37, 40, 5, 1);
    image b = make_image(300, 17, 200, 2);
    // Entries 3 and 120 now share a colour. Pixels of index 120 must still decode as 120, because
    // the raw indices are compared.
    b.palette[120] = b.palette[3];  // the transparent colour's first entry is marked
    const pixel see_through = b.palette[3];
    const std::string a_alone = write_alone(a, nullptr);
    const std::string b_alone = write_alone(b, &see_through);
    expect_decodes_to(a_alone, a, -1);
    expect_decodes_to(b_alone, b, 3);

    in_memory ma, mb;
    gif_encoder first, second;
    second.set_transparent(&see_through);
    ASSERT_TRUE(first.begin(ma.out, a.width, a.height, a.palette.data(), static_cast<int>(a.palette.size())));
    ASSERT_TRUE(second.begin(mb.out, b.width, b.height, b.palette.data(), static_cast<int>(b.palette.size())));
    // Sized for b's 300 pixels and shared with a, which fills and uses the first 37.
    std::vector<unsigned char> row(static_cast<std::size_t>(b.width));
    for (int y = 0; y < a.height; y++) {
        std::memcpy(row.data(), &a.indices[static_cast<std::size_t>(y) * a.width], static_cast<std::size_t>(a.width));
        ASSERT_TRUE(first.row(row.data()));
        if (y < b.height) {
            std::memcpy(row.data(), &b.indices[static_cast<std::size_t>(y) * b.width], row.size());
            ASSERT_TRUE(second.row(row.data()));
        }
        // b ends after its row 16, while a still has rows 17 to 39 to write.
        if (y == b.height - 1) {
            EXPECT_TRUE(second.end());
        }
    }
    // The refused row must leave no trace: end() still succeeds and the bytes still match.
    EXPECT_FALSE(first.row(row.data())) << "a row past the last";
    EXPECT_TRUE(first.end());
    EXPECT_TRUE(ma.take() == a_alone);
    EXPECT_TRUE(mb.take() == b_alone);
}

TEST(GifEncoder, AGifNotEndedIsDroppedWithNothingMoreWritten)
{
    const image a = make_image(20, 4, 3, 3);
    const std::string alone = write_alone(a, nullptr);
    in_memory m;
    std::vector<unsigned char> row(a.indices.begin(), a.indices.begin() + a.width);
    {
        // The inner scope makes the encoder's destructor run after the fclose below but before `m`
        // frees its buffer.
        gif_encoder gif;
        ASSERT_TRUE(gif.begin(m.out, a.width, a.height, a.palette.data(), 3));
        ASSERT_TRUE(gif.row(row.data()));
        // `m.size` and `m.bytes` are brought up to date only by a flush or close, and the buffer
        // may move as it grows, so both are read afresh after each flush.
        std::fflush(m.out);
        const std::size_t begun = m.size;
        // A second begin drops the first GIF: no trailer, the new header
        // straight after the first's bytes.
        ASSERT_TRUE(gif.begin(m.out, a.width, a.height, a.palette.data(), 3));
        ASSERT_TRUE(gif.row(row.data()));
        std::fflush(m.out);
        // More than the six signature bytes must have arrived, or the prefix comparison below
        // would prove little.
        ASSERT_GT(m.size - begun, std::size_t{6});
        // The second GIF got the same first row as `alone`, so whatever it has written so far must
        // be a prefix of `alone`.
        EXPECT_TRUE(std::string(m.bytes + begun, m.size - begun) == alone.substr(0, m.size - begun));
        // Its owner closes the stream before the encoder goes, mid-GIF:
        // the encoder must not write to it (the sanitizers would see it).
        std::fclose(m.out);
        m.out = nullptr;
    }
}
