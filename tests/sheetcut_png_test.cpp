// sheetcut on PNG sheets written here with libspng's encoder: every colour
// type and bit depth, interlaced or not; the colour table of each kind of
// sheet; the refusals (transparent pixels, sizes, broken files); the
// filler of a painted sheet saved as truecolour; and the format told by
// content, not by name. Each run checks the exit status, standard error
// word for word and the tile text file. Last, the reader itself: two at
// once, each keeping its own sheet, settings and failure.
#include <gtest/gtest.h>

#include <spng.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gifbuild.h"
#include "pngread.h"
#include "testutil.h"
#include "tiling.h"
#include "tools.h"

using namespace testutil;

namespace {

struct rgb {
    unsigned char r, g, b;
    bool operator==(const rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

constexpr int GREY = 0, TRUECOLOUR = 2, INDEXED = 3, GREY_ALPHA = 4, TRUECOLOUR_ALPHA = 6;

// A PNG to encode: its samples row by row, channel by channel, at its bit
// depth, and what it decodes to.
struct Png {
    int width = 0, height = 0;
    int type = TRUECOLOUR, depth = 8;
    bool interlaced = false;
    std::vector<uint16_t> samples;
    std::vector<rgb> palette;           // indexed
    std::vector<uint8_t> palette_alpha; // tRNS of an indexed PNG
    bool colour_key = false;            // tRNS of a grey or truecolour one
    uint16_t key[3] = {0, 0, 0};
};

int channels(int type)
{
    switch (type) {
    case GREY:
    case INDEXED:
        return 1;
    case GREY_ALPHA:
        return 2;
    case TRUECOLOUR:
        return 3;
    default:
        return 4;
    }
}

std::string encode(const Png &p)
{
    spng_ctx *ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr = {static_cast<uint32_t>(p.width), static_cast<uint32_t>(p.height),
                      static_cast<uint8_t>(p.depth), static_cast<uint8_t>(p.type), 0, 0,
                      static_cast<uint8_t>(p.interlaced ? 1 : 0)};
    EXPECT_EQ(spng_set_ihdr(ctx, &ihdr), 0);
    if (p.type == INDEXED) {
        spng_plte plte = {};
        plte.n_entries = static_cast<uint32_t>(p.palette.size());
        for (size_t i = 0; i < p.palette.size(); i++)
            plte.entries[i] = {p.palette[i].r, p.palette[i].g, p.palette[i].b, 255};
        EXPECT_EQ(spng_set_plte(ctx, &plte), 0);
    }
    if (!p.palette_alpha.empty() || p.colour_key) {
        spng_trns trns = {};
        trns.gray = p.key[0];
        trns.red = p.key[0];
        trns.green = p.key[1];
        trns.blue = p.key[2];
        trns.n_type3_entries = static_cast<uint32_t>(p.palette_alpha.size());
        for (size_t i = 0; i < p.palette_alpha.size(); i++)
            trns.type3_alpha[i] = p.palette_alpha[i];
        EXPECT_EQ(spng_set_trns(ctx, &trns), 0);
    }
    // The library's own layout: sub-byte samples packed high bits first,
    // 16-bit ones in the host's order.
    const size_t per_row = static_cast<size_t>(p.width * channels(p.type));
    const size_t row_bytes = (per_row * static_cast<size_t>(p.depth) + 7) / 8;
    std::vector<unsigned char> image(row_bytes * static_cast<size_t>(p.height), 0);
    for (int y = 0; y < p.height; y++)
        for (size_t k = 0; k < per_row; k++) {
            const uint16_t v = p.samples[static_cast<size_t>(y) * per_row + k];
            unsigned char *row = &image[static_cast<size_t>(y) * row_bytes];
            if (p.depth == 16)
                std::memcpy(row + 2 * k, &v, 2);
            else if (p.depth == 8)
                row[k] = static_cast<unsigned char>(v);
            else
                row[k * p.depth / 8] = static_cast<unsigned char>(
                    row[k * p.depth / 8] | v << (8 - p.depth - static_cast<int>(k * p.depth % 8)));
        }
    EXPECT_EQ(spng_encode_image(ctx, image.data(), image.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
    size_t len = 0;
    int error = 0;
    void *buf = spng_get_png_buffer(ctx, &len, &error);
    std::string bytes(static_cast<const char *>(buf), len);
    std::free(buf);
    spng_ctx_free(ctx);
    return bytes;
}

// --- sheets -------------------------------------------------------------------

// Blocky art: each pixel a level 0 .. n - 1, in 4 x 4 blocks that vary
// from tile to tile. Columns 0 to 3 of a tile's row share a level, so no
// tile looks like the filler.
std::vector<int> levels(int across, int down, int n)
{
    std::vector<int> v;
    for (int y = 0; y < down * 16; y++)
        for (int x = 0; x < across * 16; x++) {
            const int t = (y / 16) * across + x / 16;
            v.push_back((t * 5 + (x % 16) / 4 + ((y % 16) / 4) * 3 + (t % 3 == 0 ? x / 4 : 0)) % n);
        }
    return v;
}

std::vector<rgb> colours(int n, int seed = 0)
{
    std::vector<rgb> c;
    for (int i = 0; i < n; i++)
        c.push_back({static_cast<unsigned char>((i * 37 + seed) % 256),
                     static_cast<unsigned char>((i * 101 + 60) % 256),
                     static_cast<unsigned char>(255 - i * 3)});
    return c;
}

// A sheet as its pixels' colours and the PNG that holds them.
struct Sheet {
    int width, height;
    std::vector<rgb> pixels;
    Png png;
};

// An indexed sheet of `n` palette colours at `depth` bits.
Sheet indexed(int across, int down, int n, int depth, bool interlaced = false)
{
    Sheet s{across * 16, down * 16, {}, {}};
    s.png = {s.width, s.height, INDEXED, depth, interlaced, {}, colours(n), {}, false, {}};
    for (int v : levels(across, down, n)) {
        s.png.samples.push_back(static_cast<uint16_t>(v));
        s.pixels.push_back(s.png.palette[static_cast<size_t>(v)]);
    }
    return s;
}

// A greyscale sheet of 2^depth levels (40 at 8 and 16 bits), with an
// opaque alpha channel when asked.
Sheet grey(int across, int down, int depth, bool alpha = false, bool interlaced = false)
{
    const int n = depth < 8 ? 1 << depth : 40;
    Sheet s{across * 16, down * 16, {}, {}};
    s.png = {s.width, s.height, alpha ? GREY_ALPHA : GREY, depth, interlaced, {}, {}, {}, false, {}};
    for (int v : levels(across, down, n)) {
        // The decoded grey: low depths scaled up to 255, 16 bits cut to 8.
        const int sample = depth < 8 ? v : depth == 8 ? v * 6 : v * 6 * 257;
        const int g = depth < 8 ? v * 255 / ((1 << depth) - 1) : v * 6;
        s.png.samples.push_back(static_cast<uint16_t>(sample));
        if (alpha)
            s.png.samples.push_back(static_cast<uint16_t>(depth == 16 ? 65535 : 255));
        s.pixels.push_back({static_cast<unsigned char>(g), static_cast<unsigned char>(g),
                            static_cast<unsigned char>(g)});
    }
    return s;
}

// A truecolour sheet of `n` colours, 8 or 16 bits, with an opaque alpha
// channel when asked.
Sheet truecolour(int across, int down, int n, int depth, bool alpha = false, bool interlaced = false)
{
    Sheet s{across * 16, down * 16, {}, {}};
    s.png = {s.width, s.height, alpha ? TRUECOLOUR_ALPHA : TRUECOLOUR, depth, interlaced, {}, {}, {}, false, {}};
    const std::vector<rgb> c = colours(n, 11);
    const int scale = depth == 16 ? 257 : 1;
    for (int v : levels(across, down, n)) {
        const rgb &px = c[static_cast<size_t>(v)];
        for (int sample : {px.r, px.g, px.b})
            s.png.samples.push_back(static_cast<uint16_t>(sample * scale));
        if (alpha)
            s.png.samples.push_back(static_cast<uint16_t>(255 * scale));
        s.pixels.push_back(px);
    }
    return s;
}

// The colours in the order the tiles first show them: tile by tile, each
// row by row.
std::vector<rgb> first_seen(const Sheet &s, int tiles)
{
    std::vector<rgb> seen;
    for (int t = 0; t < tiles; t++)
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                const rgb &c = s.pixels[static_cast<size_t>(((t / (s.width / 16)) * 16 + y) * s.width +
                                                            (t % (s.width / 16)) * 16 + x)];
                bool found = false;
                for (const rgb &k : seen)
                    found = found || k == c;
                if (!found)
                    seen.push_back(c);
            }
    return seen;
}

// The tile text file of the first `tiles` tiles with these colour lines
// (a pixel takes the key of the first line of its colour).
std::string text_of(const std::vector<rgb> &lines, const Sheet &s, int tiles)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); i++)
        text += std::string(1, keys[i]) + " = (" + std::to_string(lines[i].r) + ", " +
                std::to_string(lines[i].g) + ", " + std::to_string(lines[i].b) + ")\n";
    const int across = s.width / 16;
    for (int t = 0; t < tiles; t++) {
        text += "# tile " + std::to_string(t) + " (unknown)\n{\n";
        for (int y = 0; y < 16; y++) {
            text += "  ";
            for (int x = 0; x < 16; x++) {
                const rgb &c = s.pixels[static_cast<size_t>(((t / across) * 16 + y) * s.width +
                                                            (t % across) * 16 + x)];
                size_t k = 0;
                while (k < lines.size() && !(lines[k] == c))
                    k++;
                text += k < lines.size() ? keys[k] : '?';
            }
            text += "\n";
        }
        text += "}\n";
    }
    return text;
}

// --- chunks ---------------------------------------------------------------------

constexpr size_t SIGNATURE = 8;

// Where the first chunk of `type` starts (its length field).
size_t chunk_at(const std::string &png, const std::string &type)
{
    for (size_t at = SIGNATURE; at + 8 <= png.size();) {
        const size_t length = static_cast<size_t>(static_cast<unsigned char>(png[at])) << 24 |
                              static_cast<size_t>(static_cast<unsigned char>(png[at + 1])) << 16 |
                              static_cast<size_t>(static_cast<unsigned char>(png[at + 2])) << 8 |
                              static_cast<unsigned char>(png[at + 3]);
        if (png.compare(at + 4, 4, type) == 0)
            return at;
        at += 12 + length;
    }
    ADD_FAILURE() << "no " << type << " chunk";
    return SIGNATURE;
}

size_t chunk_length(const std::string &png, size_t at)
{
    return static_cast<size_t>(static_cast<unsigned char>(png[at])) << 24 |
           static_cast<size_t>(static_cast<unsigned char>(png[at + 1])) << 16 |
           static_cast<size_t>(static_cast<unsigned char>(png[at + 2])) << 8 |
           static_cast<unsigned char>(png[at + 3]);
}

// The PNG with `extra` chunks put before the chunk of type `before`.
std::string insert_before(const std::string &png, const std::string &before, const std::string &extra)
{
    const size_t at = chunk_at(png, before);
    return png.substr(0, at) + extra + png.substr(at);
}

// The PNG with the last byte of a chunk's CRC flipped.
std::string bad_crc(const std::string &png, const std::string &type)
{
    std::string out = png;
    const size_t at = chunk_at(png, type);
    out[at + 8 + chunk_length(png, at) + 3] ^= 1;
    return out;
}

std::string deflated(const std::string &data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef *>(&out[0]), &size, reinterpret_cast<const Bytef *>(data.data()),
             static_cast<uLong>(data.size()));
    out.resize(size);
    return out;
}

// A PNG of any declared size, its image data a few zero bytes deflated.
std::string declared(uint32_t width, uint32_t height, int type, bool interlaced)
{
    std::string ihdr = be32(width) + be32(height) + static_cast<char>(8) + static_cast<char>(type) +
                       std::string(2, '\0') + static_cast<char>(interlaced ? 1 : 0);
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) +
           png_chunk("IDAT", deflated(std::string(64, '\0'))) + png_chunk("IEND", "");
}

// --- running ----------------------------------------------------------------------

struct Case {
    std::string label;
    std::string png;
    int status;
    std::string err;
    std::string text;  // the text file written; none when the status is 1
};

// Cuts each case's sheet into out.txt; a failure leaves a text file from
// before as it was, and no run leaves a temporary file behind.
// `env` goes before the command (variables for the tool).
void run_cases(const std::vector<Case> &cases, const std::string &sheet_name = "in.png",
               const std::string &env = "")
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir({{sheet_name, c.png}});
        if (c.status != 0)
            write_file(dir.file("out.txt"), "an older text file\n");
        auto r = run_in(dir.path(), env + sheetcut + " " + sheet_name + " out.txt");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(read_file(dir.file("out.txt")), c.status == 0 ? c.text : "an older text file\n");
        EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
    }
}

Case accepted(const std::string &label, const Sheet &s, const std::vector<rgb> &lines, int tiles,
              const std::string &err = "")
{
    return {label, encode(s.png), 0, err, text_of(lines, s, tiles)};
}

TEST(SheetcutPng, ReadsEveryColourTypeAndBitDepth)
{
    std::vector<Case> cases;
    for (bool il : {false, true}) {
        const std::string how = il ? ", interlaced" : "";
        // An indexed sheet's colour lines are its palette, in its order.
        for (int depth : {1, 2, 4, 8}) {
            const Sheet s = indexed(5, 3, depth == 8 ? 40 : 1 << depth, depth, il);
            cases.push_back(accepted("indexed, " + std::to_string(depth) + " bits" + how, s,
                                     s.png.palette, 15));
        }
        // The others' are their colours in the order the tiles show them.
        for (int depth : {1, 2, 4, 8, 16}) {
            const Sheet s = grey(5, 3, depth, false, il);
            cases.push_back(accepted("grey, " + std::to_string(depth) + " bits" + how, s,
                                     first_seen(s, 15), 15));
        }
        for (int depth : {8, 16}) {
            const Sheet s = truecolour(5, 3, 24, depth, false, il);
            cases.push_back(accepted("truecolour, " + std::to_string(depth) + " bits" + how, s,
                                     first_seen(s, 15), 15));
            const Sheet a = truecolour(5, 3, 24, depth, true, il);
            cases.push_back(accepted("truecolour and opaque alpha, " + std::to_string(depth) +
                                         " bits" + how,
                                     a, first_seen(a, 15), 15));
            const Sheet g = grey(5, 3, depth, true, il);
            cases.push_back(accepted("grey and opaque alpha, " + std::to_string(depth) + " bits" + how,
                                     g, first_seen(g, 15), 15));
        }
    }
    // Alpha on palette entries that no pixel has is no matter.
    Sheet see_through_unused = indexed(2, 1, 8, 4);
    see_through_unused.png.palette.push_back({1, 2, 3});
    see_through_unused.png.palette_alpha = std::vector<uint8_t>(8, 255);
    see_through_unused.png.palette_alpha.push_back(0);
    cases.push_back(accepted("tRNS on an unused entry", see_through_unused,
                             see_through_unused.png.palette, 2));
    run_cases(cases);
}

// The message for the first pixel in reading order that is not opaque:
// column x, row y of the 48-pixel-wide sheets below.
std::string see_through_message(int at, int alpha)
{
    const std::string where = "(" + std::to_string(at % 48) + ", " + std::to_string(at / 48) + ")";
    if (alpha == 0)
        return "png file in.png has a transparent pixel at " + where +
               ": tiles are opaque; -t R,G,B reads such pixels as that colour\n";
    return "sheet in.png has a partly transparent pixel at " + where + ", alpha " + std::to_string(alpha) +
           ": tiles are opaque\n";
}

TEST(SheetcutPng, RefusesTransparentPixelsWithTheirMessage)
{
    std::vector<Case> cases;
    for (bool il : {false, true}) {
        const std::string how = il ? ", interlaced" : "";
        Sheet rgba = truecolour(3, 2, 8, 8, true, il);
        rgba.png.samples.at(4 * (20 * 48 + 37) + 3) = 0;  // one pixel of the last tile
        cases.push_back({"RGBA, one pixel" + how, encode(rgba.png), 1, see_through_message(20 * 48 + 37, 0), ""});
        // Interlaced, the later pixel is in the first pass, decoded first.
        rgba.png.samples.at(4 * (24 * 48 + 0) + 3) = 7;
        cases.push_back({"RGBA, two pixels" + how, encode(rgba.png), 1, see_through_message(20 * 48 + 37, 0), ""});
        Sheet ga = grey(3, 2, 16, true, il);
        ga.png.samples.at(2 * 100 + 1) = 65534;  // nearly opaque is not opaque
        cases.push_back({"grey and alpha, 16 bits" + how, encode(ga.png), 1, see_through_message(100, 65534), ""});
        Sheet trns = indexed(3, 2, 16, 4, il);
        trns.png.palette_alpha = std::vector<uint8_t>(16, 255);
        trns.png.palette_alpha[static_cast<size_t>(trns.png.samples[1000])] = 128;
        int first_of_entry = 0;
        while (trns.png.samples[static_cast<size_t>(first_of_entry)] != trns.png.samples[1000])
            first_of_entry++;
        cases.push_back({"tRNS on a used entry" + how, encode(trns.png), 1, see_through_message(first_of_entry, 128),
                         ""});
        Sheet key = truecolour(3, 2, 8, 8, false, il);
        key.png.colour_key = true;
        for (int k = 0; k < 3; k++)
            key.png.key[k] = key.png.samples[static_cast<size_t>(3 * 700 + k)];
        int first_of_key = 0;
        while (!(key.pixels[static_cast<size_t>(first_of_key)] == key.pixels[700]))
            first_of_key++;
        cases.push_back({"truecolour with tRNS of a colour it has" + how, encode(key.png), 1,
                         see_through_message(first_of_key, 0), ""});
    }
    run_cases(cases);
}

TEST(SheetcutPng, ChecksSizesAndRefusesBrokenFiles)
{
    const Sheet s = indexed(3, 2, 16, 4);
    const std::string good = encode(s.png);
    Sheet narrow = indexed(3, 2, 16, 4);
    narrow.png.width = 40;
    narrow.png.samples.resize(40 * 32);
    Sheet tall = indexed(2, 3, 16, 4);
    tall.height = tall.png.height = 40;
    tall.png.samples.resize(32 * 40);
    Sheet beyond = indexed(3, 2, 16, 4);
    beyond.png.palette.resize(5);
    // Rows of 1 and 2 bits are unpacked a byte at a time: an index past a
    // short palette is still found, interlaced too.
    Sheet beyond1 = indexed(3, 2, 2, 1);
    beyond1.png.palette.resize(1);
    Sheet beyond2 = indexed(3, 2, 4, 2, true);
    beyond2.png.palette.resize(3);
    const size_t idat = chunk_at(good, "IDAT");
    const std::string bomb = png_chunk("zTXt", std::string("note\0\0", 6) + deflated(std::string(8 << 20, 'x')));

    run_cases({
        {"width 40", encode(narrow.png), 1, "error: width 40 not divisible by 16\n", ""},
        {"height 40: the two strips above", encode(tall.png), 0,
         "error: height 40 not divisible by 16\n", text_of(tall.png.palette, tall, 4)},
        {"an index past the palette", encode(beyond.png), 1,
         "png file in.png: colour index 5 is past the end of its palette of 5\n", ""},
        {"an index past the palette, 1 bit", encode(beyond1.png), 1,
         "png file in.png: colour index 1 is past the end of its palette of 1\n", ""},
        {"an index past the palette, 2 bits, interlaced", encode(beyond2.png), 1,
         "png file in.png: colour index 3 is past the end of its palette of 3\n", ""},
        {"a bad CRC in the header", bad_crc(good, "IHDR"), 1,
         "png file in.png: invalid chunk checksum\n", ""},
        {"a bad CRC in the image data", bad_crc(good, "IDAT"), 1,
         "png file in.png: invalid chunk checksum\n", ""},
        {"a bad CRC in a chunk after the image",
         bad_crc(insert_before(good, "IEND", png_chunk("tEXt", std::string("k\0v", 3))), "tEXt"), 1,
         "png file in.png: invalid chunk checksum\n", ""},
        {"cut in the image data", good.substr(0, idat + 8 + chunk_length(good, idat) / 2), 1,
         "png file in.png: end of stream\n", ""},
        {"cut before its end", good.substr(0, good.size() - 12), 1,
         "png file in.png: end of stream\n", ""},
        {"cut in the signature", good.substr(0, 5), 1, "png file in.png: end of stream\n", ""},
        {"a signature that is no PNG's", "\x89PNX" + good.substr(4), 1,
         "png file in.png: invalid signature\n", ""},
        {"a chunk that inflates past the limits", insert_before(good, "IDAT", bomb), 1,
         "png file in.png: reached chunk/cache limits\n", ""},
        {"wider than 2^24", declared(1u << 25, 16, TRUECOLOUR, false), 1,
         "png file in.png: image width exceeds user limit\n", ""},
        {"2^20 by 2^24, with a few bytes of data", declared(1u << 20, 1u << 24, TRUECOLOUR, false), 1,
         "png file in.png: IDAT stream too short\n", ""},
    });
}

// A palette of more than 62 entries, as a GIF's table: entries 0 and 1,
// then those that the tiles use, in palette order. A truecolour sheet's
// colours are counted as they are.
TEST(SheetcutPng, CutsLargePalettesAndTruecolourDownToTheColoursUsed)
{
    const std::vector<int> used = {200, 3, 77, 150, 9, 250, 31, 64, 128, 5, 99, 180};
    Sheet twelve = indexed(5, 3, 12, 8);
    const std::vector<rgb> full = colours(256);
    twelve.png.palette = full;
    for (size_t i = 0; i < twelve.pixels.size(); i++) {
        const int entry = used[twelve.png.samples[i]];
        twelve.png.samples[i] = static_cast<uint16_t>(entry);
        twelve.pixels[i] = full[static_cast<size_t>(entry)];
    }
    std::vector<rgb> lines;
    for (int i : {0, 1, 3, 5, 9, 31, 64, 77, 99, 128, 150, 180, 200, 250})
        lines.push_back(full[static_cast<size_t>(i)]);
    Sheet twelve_interlaced = twelve;
    twelve_interlaced.png.interlaced = true;

    Sheet many = indexed(5, 3, 63, 8);
    many.png.palette = full;
    const Sheet seventy = truecolour(5, 3, 70, 8);
    const size_t seventy_used = first_seen(seventy, 15).size();
    ASSERT_GT(seventy_used, 62u);
    const Sheet sixty_two = truecolour(5, 3, 62, 8);
    ASSERT_EQ(first_seen(sixty_two, 15).size(), 62u);

    run_cases({
        accepted("256 entries, 12 used", twelve, lines, 15),
        accepted("interlaced", twelve_interlaced, lines, 15),
        {"63 entries used", encode(many.png), 1, "too many colors (63)\n", ""},
        {"truecolour, " + std::to_string(seventy_used) + " colours", encode(seventy.png), 1,
         "too many colors (" + std::to_string(seventy_used) + ")\n", ""},
        accepted("truecolour, 62 colours", sixty_two, first_seen(sixty_two, 15), 15),
    });
}

std::string tile_file(const std::vector<rgb> &lines, const std::vector<std::string> &tiles)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); i++)
        text += std::string(1, keys[i]) + " = (" + std::to_string(lines[i].r) + ", " +
                std::to_string(lines[i].g) + ", " + std::to_string(lines[i].b) + ")\n";
    for (size_t t = 0; t < tiles.size(); t++) {
        text += "# tile " + std::to_string(t) + " (unknown)\n{\n";
        for (int y = 0; y < 16; y++)
            text += "  " + tiles[t].substr(static_cast<size_t>(16 * y), 16) + "\n";
        text += "}\n";
    }
    return text;
}

// A tile of 4 x 4 blocks in the given keys, one for each block row.
std::string blocks(const std::string &rows)
{
    std::string tile;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            tile += rows[static_cast<size_t>((y / 4 + x / 4) % static_cast<int>(rows.size()))];
    return tile;
}

// Stripes of two keys in columns 0 to 3, blocks of `rest` in the others.
std::string striped(char even, char odd, const std::string &rest)
{
    std::string tile = blocks(rest);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 4; x++)
            tile[static_cast<size_t>(16 * y + x)] = x % 2 ? odd : even;
    return tile;
}

// A painted sheet as a truecolour PNG: the PPM's pixels, as an editor
// that keeps every pixel would save them.
std::string png_of_ppm(const std::string &ppm, int type, int depth, bool interlaced)
{
    // sheetpaint writes "P6 W H 255\n".
    int width = 0, height = 0, maxval = 0, header = 0;
    EXPECT_EQ(std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &maxval, &header), 3);
    const std::string raster = ppm.substr(static_cast<size_t>(header) + 1);
    Png p;
    p.width = width;
    p.height = height;
    p.type = type;
    p.depth = depth;
    p.interlaced = interlaced;
    for (size_t i = 0; i < raster.size(); i += 3) {
        for (size_t k = 0; k < 3; k++)
            p.samples.push_back(static_cast<uint16_t>(static_cast<unsigned char>(raster[i + k]) *
                                                      (depth == 16 ? 257 : 1)));
        if (type == TRUECOLOUR_ALPHA)
            p.samples.push_back(depth == 16 ? 65535 : 255);
    }
    return encode(p);
}

// sheetpaint fills the empty slots of its last strip with stripes of
// colours 0 and 1; saved as truecolour, the sheet has no colour table to
// say which those are, yet the slots must not come back as tiles.
TEST(SheetcutPng, APaintedSheetSavedAsTruecolourEndsAtItsFiller)
{
    const std::vector<rgb> four = {{250, 250, 250}, {5, 5, 5}, {200, 30, 40}, {20, 90, 200}};
    // Colours 0 and 1 used by the tiles, which show them first; a tile
    // with stripes of other colours in columns 0 to 3 is a tile.
    const std::string used = tile_file(four, {blocks("ABCD"), blocks("CADB"), striped('C', 'D', "AB"),
                                              blocks("DCBA"), blocks("BBCA")});
    // Colours 0 and 1 in no tile: still the first colour lines.
    const std::string unused = tile_file(four, {blocks("CD"), blocks("DDC"), blocks("CDDC"),
                                                blocks("DC")});
    struct Form {
        const char *label;
        int type, depth;
        bool interlaced;
    };
    const Form forms[] = {{"RGB", TRUECOLOUR, 8, false},
                          {"RGB, interlaced", TRUECOLOUR, 8, true},
                          {"RGBA", TRUECOLOUR_ALPHA, 8, false},
                          {"RGB, 16 bits", TRUECOLOUR, 16, false}};
    for (const std::string &text : {used, unused}) {
        ScratchDir dir({{"painted.txt", text}});
        auto r = run_in(dir.path(), sheetpaint + " -w 3 painted.ppm painted.txt");
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string ppm = read_file(dir.file("painted.ppm"));
        std::vector<Case> cases;
        for (const Form &f : forms)
            cases.push_back({f.label, png_of_ppm(ppm, f.type, f.depth, f.interlaced), 0, "", text});
        run_cases(cases);
    }
    // Without filler slots every tile counts, a last tile of stripes in
    // columns 0 to 3 only included.
    const std::string full = tile_file(four, {blocks("ABCD"), blocks("CADB"), striped('A', 'B', "CD")});
    ScratchDir dir({{"full.txt", full}});
    auto r = run_in(dir.path(), sheetpaint + " -w 3 full.ppm full.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    run_cases({{"no filler", png_of_ppm(read_file(dir.file("full.ppm")), TRUECOLOUR, 8, false), 0, "",
                full}});
}

// A truecolour sheet's tiles wait in a scratch file until its colour
// lines are known. Where none can be made or written, the sheet is read
// twice instead, to the same text file; one that cannot be read back fails
// the sheet.
TEST(SheetcutPng, ATruecolourSheetCutsTheSameWhateverBecomesOfItsScratchFile)
{
    const std::string preload = readfail + " READFAIL_SCRATCH=";
    // 400 tiles fill the scratch file's buffer (256 tiles) before the end,
    // so that a failing write comes in the middle of the reading.
    const Sheet large = truecolour(20, 20, 40, 8);
    const Sheet small = truecolour(3, 2, 8, 8, false, true);
    const std::vector<rgb> four = {{250, 250, 250}, {5, 5, 5}, {200, 30, 40}, {20, 90, 200}};
    const std::string text = tile_file(four, {blocks("ABCD"), blocks("CADB"), blocks("DCBA"), blocks("BB")});
    ScratchDir dir({{"painted.txt", text}});
    auto r = run_in(dir.path(), sheetpaint + " -w 3 painted.ppm painted.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Case> cases = {
        accepted("400 tiles", large, first_seen(large, 400), 400),
        accepted("6 tiles, interlaced", small, first_seen(small, 6), 6),
        {"ending at its filler", png_of_ppm(read_file(dir.file("painted.ppm")), TRUECOLOUR, 8, false), 0, "",
         text}};
    for (const char *how : {"none", "full"}) {
        SCOPED_TRACE(how);
        run_cases(cases, "in.png", preload + how + " ");
    }
    std::vector<Case> unreadable;
    for (const Case &c : cases)
        unreadable.push_back({c.label, c.png, 1,
                              "cannot read back the tiles of png file in.png from a scratch file\n"
                              "error reading png file in.png\n",
                              ""});
    run_cases(unreadable, "in.png", preload + "unreadable ");
}

TEST(SheetcutPng, GoesByTheFilesContentNotItsName)
{
    const Sheet png = indexed(5, 1, 16, 4);
    namespace gb = gifbuild;
    std::vector<gb::rgb> table;
    for (const rgb &c : png.png.palette)
        table.push_back({c.r, c.g, c.b});
    const std::vector<uint8_t> indexes(png.png.samples.begin(), png.png.samples.end());
    const std::string gif = gb::gif(png.width, png.height, table, indexes);
    const std::string text = text_of(png.png.palette, png, 5);
    run_cases({{"a PNG named .gif", encode(png.png), 0, "", text}}, "in.gif");
    run_cases({{"a GIF named .png", gif, 0, "", text}}, "in.png");

    // Without arguments, monsters.gif and the others may be PNGs too.
    ScratchDir dir({
        {"monsters.gif", encode(png.png)}, {"objects.gif", gif}, {"other.gif", encode(truecolour(2, 1, 6, 8).png)},
    });
    auto r = run_in(dir.path(), sheetcut);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The tiles are named from the catalogue there: headers aside, the same.
    auto without_names = [](std::string t) {
        for (size_t at = t.find(" ("); at != std::string::npos; at = t.find(" (", at))
            t.erase(at, t.find('\n', at) - at);
        return t;
    };
    EXPECT_EQ(without_names(read_file(dir.file("monsters.txt"))), without_names(text));
    EXPECT_EQ(without_names(read_file(dir.file("objects.txt"))), without_names(text));
    const Sheet other = truecolour(2, 1, 6, 8);
    EXPECT_EQ(without_names(read_file(dir.file("other.txt"))),
              without_names(text_of(first_seen(other, 2), other, 2)));

    // Through a pipe, a sheet read once; one read twice is refused.
    const Sheet rgb_sheet = truecolour(2, 1, 6, 8);
    ScratchDir pipe({{"in.png", encode(png.png)}, {"rgb.png", encode(rgb_sheet.png)}});
    // Descriptor 3, since the run's standard input is /dev/null.
    r = run_in(pipe.path(), "cat in.png | " + sheetcut + " /dev/fd/3 out.txt 3<&0");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(pipe.file("out.txt")), text);
    r = run_in(pipe.path(), "cat rgb.png | " + sheetcut + " /dev/fd/3 rgb.txt 3<&0");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "png file /dev/fd/3 is read twice to find its colours: give it as a file, not a pipe\n");
    EXPECT_FALSE(file_exists(pipe.file("rgb.txt")));
}

// A read error part way, as on a failing disk, read once or twice.
TEST(SheetcutPng, AReadErrorFailsTheSheet)
{
    for (const Sheet &s : {indexed(20, 4, 16, 4), truecolour(20, 4, 30, 8)}) {
        const std::string png = encode(s.png);
        ScratchDir dir({{"in.png", png}, {"out.txt", "an older text file\n"}});
        auto r = run_in(dir.path(), read_error("in.png", png.size() / 2) + sheetcut + " in.png out.txt");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "png file in.png: stream error\n");
        EXPECT_EQ(read_file(dir.file("out.txt")), "an older text file\n");
        EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
    }
}

// --- the reader itself ------------------------------------------------------------

// The sheet's tiles in reading order, as the bytes of their pixels.
std::string tile_bytes(const Sheet &s)
{
    std::string bytes;
    for (int t = 0; t < (s.width / 16) * (s.height / 16); t++)
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                const rgb &c = s.pixels[static_cast<size_t>(((t / (s.width / 16)) * 16 + y) * s.width +
                                                            (t % (s.width / 16)) * 16 + x)];
                bytes += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
            }
    return bytes;
}

// A reading through one png_reader: the tiles taken so far, as bytes, and
// the failure it ended with ("" for none). The tiles are taken from the
// reader's grid as the sheet reader takes them.
struct Reading {
    std::string tiles;
    std::string failure;
    bool ended = false;
};

bool failed(Reading &into, const status &st)
{
    if (st)
        return false;
    into.failure = st.message();
    into.ended = true;
    return true;
}

// Opens `path` with `reader`, warnings kept into `warnings`.
Reading open_with(png_reader &reader, cut_grid &grid, const std::string &path, diagnostics &warnings)
{
    Reading reading;
    std::FILE *file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr) << path;
    failed(reading, reader.open_sheet(grid, file, path.c_str(), warnings));
    return reading;
}

// Takes up to `count` more tiles, or to the end of the sheet, where the
// reader reads the rest of the file.
void take(png_reader &reader, cut_grid &grid, Reading &reading, int count)
{
    for (int n = 0; n < count && !reading.ended; n++) {
        const cut_step step = grid.next();
        if (step == cut_step::new_strip && failed(reading, reader.read_strip()))
            return;
        tile_pixels tile;
        bool taken;
        if (step == cut_step::end) {
            taken = false;
        } else if (const pixel *colours = reader.index_colours()) {
            tile_indexes indexes;
            taken = grid.take(indexes);
            if (taken)
                tile_colours(indexes, colours, tile);
        } else {
            taken = grid.take(tile);
        }
        if (!taken) {
            reading.ended = true;
            failed(reading, reader.finish_sheet());
            return;
        }
        reading.tiles.append(reinterpret_cast<const char *>(&tile[0][0]), sizeof tile);
    }
}

constexpr int ALL = 1 << 20;

// A sheet read whole by a reader of its own, with `see_through` as -t.
Reading alone(const std::string &path, const pixel *see_through)
{
    png_reader reader;
    cut_grid grid;
    reader.transparent_colour(see_through);
    kept_diagnostics warnings;
    Reading reading = open_with(reader, grid, path, warnings);
    take(reader, grid, reading, ALL);
    EXPECT_EQ(reader.close_sheet(), 0);
    EXPECT_EQ(warnings.kept(), "");
    return reading;
}

void expect_same(const Reading &got, const Reading &want)
{
    EXPECT_TRUE(got.ended);
    EXPECT_EQ(got.failure, want.failure);
    EXPECT_TRUE(got.tiles == want.tiles) << got.tiles.size() << " bytes of tiles, not " << want.tiles.size();
}

// Two readers live at once, their calls interleaved: each keeps its own
// sheet, -t colour, palette and failure; one whose sheet fails at its
// header fails while the other is part way through its sheet, and two
// part way through their sheets each read on as alone.
TEST(PngReader, TwoReadersAtOnceEachReadAsAlone)
{
    ScratchDir dir;
    // Indexed, 4 bits, three strips; entry 1 fully transparent, read as
    // `see_through` by the reader that is given it.
    Sheet keyed = indexed(3, 3, 16, 4);
    keyed.png.palette_alpha = {255, 0};
    const pixel see_through = {7, 8, 9};
    const rgb hidden = keyed.png.palette[1];
    Sheet shown = keyed;
    for (rgb &c : shown.pixels)
        if (c == hidden)
            c = {see_through.r, see_through.g, see_through.b};
    const Sheet rgb_sheet = truecolour(2, 2, 40, 8, false, true);
    Sheet beyond = indexed(3, 2, 16, 4);
    beyond.png.palette.resize(5);
    const std::string keyed_png = dir.file("keyed.png"), rgb_png = dir.file("rgb.png");
    const std::string beyond_png = dir.file("beyond.png"), header_png = dir.file("header.png");
    write_file(keyed_png, encode(keyed.png));
    write_file(rgb_png, encode(rgb_sheet.png));
    write_file(beyond_png, encode(beyond.png));
    write_file(header_png, bad_crc(encode(keyed.png), "IHDR"));

    const Reading keyed_alone = alone(keyed_png, &see_through);
    EXPECT_TRUE(keyed_alone.tiles == tile_bytes(shown));
    EXPECT_EQ(keyed_alone.failure, "");
    const Reading rgb_alone = alone(rgb_png, nullptr);
    EXPECT_TRUE(rgb_alone.tiles == tile_bytes(rgb_sheet));
    const std::string index_message = "png file " + beyond_png + ": colour index 5 is past the end of its palette of 5\n";
    EXPECT_EQ(alone(beyond_png, nullptr).failure, index_message);
    const std::string crc_message = "png file " + header_png + ": invalid chunk checksum\n";
    // A reader given no -t colour fails at the first pixel of entry 1.
    int first_hidden = 0;
    while (keyed.png.samples[static_cast<size_t>(first_hidden)] != 1)
        first_hidden++;
    const std::string see_through_message =
        "png file " + keyed_png + " has a transparent pixel at (" + std::to_string(first_hidden % keyed.width) +
        ", " + std::to_string(first_hidden / keyed.width) +
        "): tiles are opaque; -t R,G,B reads such pixels as that colour\n";

    png_reader a, b;
    cut_grid grid_a, grid_b;
    kept_diagnostics warnings;
    a.transparent_colour(&see_through);

    Reading by_a = open_with(a, grid_a, keyed_png, warnings);
    ASSERT_NE(a.index_colours(), nullptr);
    EXPECT_EQ(a.index_colours()[1].r, see_through.r);
    take(a, grid_a, by_a, 4);  // into the second strip
    Reading by_b = open_with(b, grid_b, header_png, warnings);
    EXPECT_EQ(by_b.failure, crc_message);
    EXPECT_EQ(b.read_strip().message(), crc_message);  // read no further
    EXPECT_EQ(b.close_sheet(), 0);
    take(a, grid_a, by_a, ALL);
    expect_same(by_a, keyed_alone);
    EXPECT_EQ(a.close_sheet(), 0);
    EXPECT_EQ(a.close_sheet(), -1);

    // Both part way through their sheets, a strip at a time in turns.
    by_a = open_with(a, grid_a, keyed_png, warnings);
    by_b = open_with(b, grid_b, rgb_png, warnings);
    EXPECT_FALSE(b.has_palette());
    EXPECT_EQ(b.index_colours(), nullptr);
    while (!by_a.ended || !by_b.ended) {
        take(a, grid_a, by_a, 3);
        take(b, grid_b, by_b, 2);
    }
    expect_same(by_a, keyed_alone);
    expect_same(by_b, rgb_alone);
    EXPECT_EQ(a.close_sheet(), 0);
    EXPECT_EQ(b.close_sheet(), 0);

    by_a = open_with(a, grid_a, beyond_png, warnings);
    take(a, grid_a, by_a, ALL);
    EXPECT_EQ(by_a.failure, index_message);
    EXPECT_EQ(a.read_strip().message(), index_message);
    EXPECT_EQ(a.finish_sheet().message(), index_message);
    EXPECT_EQ(a.close_sheet(), 0);

    // b was given no -t colour: the keyed sheet's transparent entry fails
    // it, while a, given one, reads the same sheet as before.
    by_b = open_with(b, grid_b, keyed_png, warnings);
    take(b, grid_b, by_b, ALL);
    EXPECT_EQ(by_b.failure, see_through_message);
    EXPECT_EQ(b.close_sheet(), 0);
    by_a = open_with(a, grid_a, keyed_png, warnings);
    take(a, grid_a, by_a, ALL);
    expect_same(by_a, keyed_alone);
    EXPECT_EQ(a.close_sheet(), 0);
    EXPECT_EQ(warnings.kept(), "");
}

// A warning goes to the diagnostics the caller hands in, not to standard
// error, and the reading goes on: the whole strips above a short one.
TEST(PngReader, WarnsThroughTheDiagnosticsHandedIn)
{
    ScratchDir dir;
    Sheet tall = indexed(2, 3, 16, 4);
    tall.height = tall.png.height = 40;
    tall.png.samples.resize(32 * 40);
    write_file(dir.file("tall.png"), encode(tall.png));
    Sheet two_strips = tall;
    two_strips.height = 32;
    two_strips.pixels.resize(32 * 32);

    png_reader reader;
    cut_grid grid;
    kept_diagnostics warnings;
    Reading reading = open_with(reader, grid, dir.file("tall.png"), warnings);
    EXPECT_EQ(warnings.take(), "error: height 40 not divisible by 16\n");
    take(reader, grid, reading, ALL);
    EXPECT_EQ(reading.failure, "");
    EXPECT_TRUE(reading.tiles == tile_bytes(two_strips));
    EXPECT_EQ(reader.close_sheet(), 0);
    EXPECT_EQ(warnings.kept(), "");
}

}  // namespace
