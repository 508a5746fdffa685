// sheetpaint writing PNG and GIF sheets, chosen by the sheet's name: the
// format, the palette and its order, the PNG's bit depth, the GIF's colour
// table and size limits, and the pixels, which must be those of the PPM
// painted from the same files. The chunks and blocks are read here; the
// pixels are decoded by netpbm's pngtopnm and giftopnm where installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "testutil.h"
#include "tools.h"

using namespace testutil;

namespace {

const std::string examples_dir = EXAMPLES_DIR;
const std::string old_contents = "an older sheet";
const std::vector<std::string> no_files;

struct rgb {
    unsigned char r, g, b;
    bool operator==(const rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

std::ostream &operator<<(std::ostream &out, const rgb &c)
{
    return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

// `n` different colours.
std::vector<rgb> distinct(int n, int offset = 0)
{
    std::vector<rgb> colours;
    for (int i = offset; i < offset + n; i++)
        colours.push_back({static_cast<unsigned char>(i), static_cast<unsigned char>(i * 7),
                           static_cast<unsigned char>(255 - i)});
    return colours;
}

// A tile text file with a colour line for each of `colours`, in order
// (keys used again past 62, each binding the next line), and `tiles`
// blocky tiles over the colours whose lines hold their key last.
std::string tile_text(const std::vector<rgb> &colours, int tiles, int seed = 0)
{
    std::string text;
    const int n = static_cast<int>(colours.size());
    for (int i = 0; i < n; i++) {
        const rgb &c = colours[static_cast<size_t>(i)];
        text += std::string(1, keys[static_cast<size_t>(i % 62)]) + " = (" + std::to_string(c.r) +
                ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")\n";
    }
    const int usable = n < 62 ? n : 62;
    for (int t = 0; t < tiles; t++) {
        text += "# tile " + std::to_string(t) + " (x)\n{\n";
        for (int y = 0; y < 16; y++) {
            text += "  ";
            for (int x = 0; x < 16; x++) {
                const int entry = n - usable + (seed + t * 7 + (y / 4) * 3 + x / 4 + (x == y)) % usable;
                text += keys[static_cast<size_t>(entry % 62)];
            }
            text += "\n";
        }
        text += "}\n";
    }
    return text;
}

// Writes `files` into `dir` as f0.txt, f1.txt and on: their names, each
// after a blank, for a command line.
std::string write_files(const ScratchDir &dir, const std::vector<std::string> &files)
{
    std::string names;
    for (size_t i = 0; i < files.size(); i++) {
        write_file(dir.file("f" + std::to_string(i) + ".txt"), files[i]);
        names += " f" + std::to_string(i) + ".txt";
    }
    return names;
}

unsigned int be32(const std::string &s, size_t at)
{
    return static_cast<unsigned int>(static_cast<unsigned char>(s[at])) << 24 |
           static_cast<unsigned int>(static_cast<unsigned char>(s[at + 1])) << 16 |
           static_cast<unsigned int>(static_cast<unsigned char>(s[at + 2])) << 8 |
           static_cast<unsigned char>(s[at + 3]);
}

unsigned int le16(const std::string &s, size_t at)
{
    return static_cast<unsigned char>(s[at]) |
           static_cast<unsigned int>(static_cast<unsigned char>(s[at + 1])) << 8;
}

std::vector<rgb> colours_at(const std::string &s, size_t at, size_t count)
{
    std::vector<rgb> colours;
    for (size_t i = 0; i < count && at + 3 * i + 2 < s.size(); i++)
        colours.push_back({static_cast<unsigned char>(s[at + 3 * i]),
                           static_cast<unsigned char>(s[at + 3 * i + 1]),
                           static_cast<unsigned char>(s[at + 3 * i + 2])});
    return colours;
}

const std::string png_signature("\x89PNG\r\n\x1a\n", 8);

// What the chunks of a PNG say; `chunks` is empty for anything else.
struct Png {
    std::vector<std::string> chunks;  // their types in order, IDATs as one
    unsigned int width = 0, height = 0;
    int depth = 0, colour_type = 0, interlace = 0;
    std::vector<rgb> palette;
};

Png read_png(const std::string &bytes)
{
    Png png;
    if (bytes.compare(0, 8, png_signature) != 0)
        return png;
    for (size_t at = 8; at + 12 <= bytes.size();) {
        const size_t length = be32(bytes, at);
        const std::string type = bytes.substr(at + 4, 4);
        const size_t data = at + 8;
        if (type == "IHDR") {
            png.width = be32(bytes, data);
            png.height = be32(bytes, data + 4);
            png.depth = static_cast<unsigned char>(bytes[data + 8]);
            png.colour_type = static_cast<unsigned char>(bytes[data + 9]);
            png.interlace = static_cast<unsigned char>(bytes[data + 12]);
        } else if (type == "PLTE") {
            png.palette = colours_at(bytes, data, length / 3);
        }
        if (png.chunks.empty() || png.chunks.back() != type || type != "IDAT")
            png.chunks.push_back(type);
        at = data + length + 4;
    }
    return png;
}

// What the header and the first image descriptor of a GIF say.
struct Gif {
    std::string version;  // "" for anything else
    unsigned int width = 0, height = 0;
    std::vector<rgb> table;  // the global colour table
    bool image = false, interlaced = false, local_table = false;
    unsigned int image_width = 0, image_height = 0;
};

Gif read_gif(const std::string &bytes)
{
    Gif gif;
    if (bytes.size() < 13 || (bytes.compare(0, 6, "GIF87a") != 0 && bytes.compare(0, 6, "GIF89a") != 0))
        return gif;
    gif.version = bytes.substr(0, 6);
    gif.width = le16(bytes, 6);
    gif.height = le16(bytes, 8);
    const unsigned char packed = static_cast<unsigned char>(bytes[10]);
    size_t at = 13;
    if (packed & 0x80) {
        const size_t entries = size_t{2} << (packed & 7);
        gif.table = colours_at(bytes, at, entries);
        at += 3 * entries;
    }
    if (at + 10 <= bytes.size() && bytes[at] == ',') {
        gif.image = true;
        gif.image_width = le16(bytes, at + 5);
        gif.image_height = le16(bytes, at + 7);
        gif.local_table = (bytes[at + 9] & 0x80) != 0;
        gif.interlaced = (bytes[at + 9] & 0x40) != 0;
    }
    return gif;
}

// The raster that `decoder` (pngtopnm, giftopnm) makes of `image` in `dir`.
std::string decoded(const ScratchDir &dir, const std::string &decoder, const std::string &image)
{
    auto r = run_in(dir.path(), decoder + " " + quote(image) + " > decoded.ppm");
    EXPECT_EQ(r.status, 0) << r.err;
    return ppm_raster(read_file(dir.file("decoded.ppm")));
}

bool have_netpbm() { return have_program("pngtopnm") && have_program("giftopnm"); }

struct Kind {
    const char *name;  // as sheetpaint is given it
    char format;       // 'n' PNG, 'g' GIF, 'p' PPM
};

TEST(SheetFormats, TheNamesExtensionInAnyCaseChoosesTheFormat)
{
    const Kind kinds[] = {
        {"s.png", 'n'},      {"s.PNG", 'n'},     {"s.Png", 'n'},      {"s.gif", 'g'},
        {"s.GIF", 'g'},      {"s.gIf", 'g'},     {"s.ppm", 'p'},      {"sheet", 'p'},
        {"s.png.ppm", 'p'},  {"s.gif.png", 'n'}, {"s.ppm.gif", 'g'},  {"sheetpng", 'p'},
        {"s.apng", 'p'},     {"s.png~", 'p'},    {"d.png/sheet", 'p'}, {"d.ppm/s.gif", 'g'},
    };
    ScratchDir dir;
    std::filesystem::create_directory(dir.file("d.png"));
    std::filesystem::create_directory(dir.file("d.ppm"));
    write_file(dir.file("a.txt"), tile_text(distinct(5), 3));
    ASSERT_EQ(run_in(dir.path(), sheetpaint + " ref.ppm a.txt").status, 0);
    const std::string ppm = read_file(dir.file("ref.ppm"));
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.name);
        auto r = run_in(dir.path(), sheetpaint + " " + quote(k.name) + " a.txt");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        const std::string sheet = read_file(dir.file(k.name));
        if (k.format == 'p') {
            EXPECT_EQ(sheet, ppm);
            continue;
        }
        if (k.format == 'n')
            EXPECT_EQ(sheet.substr(0, 8), png_signature);
        else
            EXPECT_EQ(sheet.substr(0, 4), "GIF8");
        if (have_netpbm()) {
            EXPECT_EQ(decoded(dir, k.format == 'n' ? "pngtopnm" : "giftopnm", k.name),
                      ppm_raster(ppm));
        }
    }
    EXPECT_EQ(hidden_files(dir.path()), no_files);
}

struct DepthCase {
    const char *label;
    std::vector<std::string> files;  // painted in this order
    int across;
    int depth;        // bits
    int colour_type;  // 3 indexed, 2 RGB
    std::vector<rgb> palette;
    std::string err = "";
};

// The palette's size sets the depth: 2 colours 1 bit, 3 and 4 two, up to
// 16 four, up to 256 eight, more an RGB PNG.
TEST(SheetFormats, PngTakesTheSmallestBitDepthThatHoldsThePalette)
{
    const std::vector<rgb> over = distinct(256);
    const std::string merge_warning = "Too many colors to merge -- excess ignored.\n";
    const DepthCase cases[] = {
        {"one colour, no filler", {tile_text(distinct(1), 20)}, 20, 1, 3, distinct(1)},
        {"one colour and the filler's black", {tile_text(distinct(1, 3), 2)}, 20, 1, 3,
         {distinct(1, 3)[0], {0, 0, 0}}},
        {"2 colours", {tile_text(distinct(2), 3)}, 20, 1, 3, distinct(2)},
        {"3 colours", {tile_text(distinct(3), 3)}, 20, 2, 3, distinct(3)},
        {"4 colours", {tile_text(distinct(4), 3)}, 20, 2, 3, distinct(4)},
        {"5 colours", {tile_text(distinct(5), 3)}, 20, 4, 3, distinct(5)},
        {"16 colours", {tile_text(distinct(16), 3)}, 20, 4, 3, distinct(16)},
        {"17 colours", {tile_text(distinct(17), 3)}, 20, 8, 3, distinct(17)},
        {"256 colours", {tile_text(over, 3)}, 20, 8, 3, over},
        // Strips kept as indices until the 257th colour, then as RGB.
        {"257 colours over two files", {tile_text(over, 3), tile_text({{1, 2, 3}}, 2)}, 1, 8, 2, {},
         merge_warning},
        // ... and with the 257th in the middle of a strip, whose first
        // tiles were placed as indices.
        {"257 colours over two files, one strip", {tile_text(over, 3), tile_text({{1, 2, 3}}, 2)},
         20, 8, 2, {}, merge_warning},
    };
    for (const DepthCase &c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        const std::string names = write_files(dir, c.files);
        const std::string options = " -w " + std::to_string(c.across) + " ";
        ASSERT_EQ(run_in(dir.path(), sheetpaint + options + "s.ppm" + names).status, 0);
        auto r = run_in(dir.path(), sheetpaint + options + "s.png" + names);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.err);
        const Png png = read_png(read_file(dir.file("s.png")));
        EXPECT_EQ(png.depth, c.depth);
        EXPECT_EQ(png.colour_type, c.colour_type);
        EXPECT_EQ(png.interlace, 0);
        EXPECT_EQ(png.palette, c.palette);
        // The chunks PNG requires and no others: no transparency, no gamma.
        const std::vector<std::string> chunks =
            c.colour_type == 3 ? std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}
                               : std::vector<std::string>{"IHDR", "IDAT", "IEND"};
        EXPECT_EQ(png.chunks, chunks);
        EXPECT_EQ(png.width, static_cast<unsigned int>(c.across * 16));
        if (have_netpbm()) {
            EXPECT_EQ(decoded(dir, "pngtopnm", "s.png"), ppm_raster(read_file(dir.file("s.ppm"))));
        }
    }
}

// A sheet turns RGB at its 257th colour, here in the middle of a strip:
// the tiles placed before it show the colours they show in a sheet of
// their file alone, as one full strip.
TEST(SheetFormats, TilesPlacedBeforeThe257thColourKeepTheirColours)
{
    ScratchDir dir({{"over.txt", tile_text(distinct(256), 3)}, {"more.txt", tile_text({{1, 2, 3}}, 2)}});
    for (const char *sheet : {"both.ppm", "both.png"})
        ASSERT_EQ(run_in(dir.path(), sheetpaint + " " + sheet + " over.txt more.txt").status, 0);
    ASSERT_EQ(run_in(dir.path(), sheetpaint + " -w 3 alone.ppm over.txt").status, 0);
    const std::string both = ppm_raster(read_file(dir.file("both.ppm")));
    const std::string alone = ppm_raster(read_file(dir.file("alone.ppm")));
    const size_t row = 20 * 16 * 3, tiles = 3 * 16 * 3;
    ASSERT_EQ(both.size(), 16 * row);
    ASSERT_EQ(alone.size(), 16 * tiles);
    for (size_t y = 0; y < 16; y++)
        EXPECT_EQ(both.substr(y * row, tiles), alone.substr(y * tiles, tiles)) << "row " << y;
    if (have_netpbm()) {
        EXPECT_EQ(decoded(dir, "pngtopnm", "both.png"), both);
    }
}

struct PaletteCase {
    const char *label;
    std::vector<std::string> files;  // painted in this order
    std::string options;
    std::vector<rgb> palette;
};

// The same palette in a PNG and a GIF: the filler's two colours (the last
// file's colours 0 and 1 as they stand) when there is a filler, then each
// other colour once, in the order of the files' colour lines.
TEST(SheetFormats, ThePaletteIsTheFillersColoursThenEachColourInTheOrderItFirstAppears)
{
    const rgb a{10, 0, 0}, b{20, 0, 0}, c{30, 0, 0}, d{40, 0, 0}, e{50, 0, 0};
    const PaletteCase cases[] = {
        {"one file: its colour lines in order, unused ones too",
         {tile_text({e, a, d, b, c}, 3)}, "", {e, a, d, b, c}},
        {"a colour given twice comes once", {tile_text({a, b, a, c}, 3)}, "", {a, b, c}},
        {"several files, the last one's first two colours first, over a full strip",
         {tile_text({a, b, c}, 3), tile_text({d, b, e}, 3, 1)}, "-w 4 ", {d, b, a, c, e}},
        {"several files whose tiles fill the strips: no filler",
         {tile_text({a, b, c}, 3), tile_text({d, b, e}, 3, 1)}, "-w 3 ", {a, b, c, d, e}},
        {"a last file with one colour line: entry 1 left by the file before",
         {tile_text({a, b}, 0), tile_text({c}, 1)}, "", {c, b, a}},
        {"the filler's two colours the same: both stand", {tile_text({a, a, b}, 2)}, "", {a, a, b}},
    };
    for (const PaletteCase &pc : cases) {
        SCOPED_TRACE(pc.label);
        ScratchDir dir;
        const std::string names = write_files(dir, pc.files);
        ASSERT_EQ(run_in(dir.path(), sheetpaint + " " + pc.options + "s.ppm" + names).status, 0);
        const std::string raster = ppm_raster(read_file(dir.file("s.ppm")));
        for (const char *sheet : {"s.png", "s.gif"}) {
            SCOPED_TRACE(sheet);
            auto r = run_in(dir.path(), sheetpaint + " " + pc.options + sheet + names);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            std::vector<rgb> palette;
            if (sheet[2] == 'p') {
                palette = read_png(read_file(dir.file(sheet))).palette;
            } else {
                palette = read_gif(read_file(dir.file(sheet))).table;
                palette.resize(pc.palette.size());  // the padding is the next test's
            }
            EXPECT_EQ(palette, pc.palette);
            if (have_netpbm()) {
                EXPECT_EQ(decoded(dir, sheet[2] == 'p' ? "pngtopnm" : "giftopnm", sheet), raster);
            }
        }
    }
}

TEST(SheetFormats, GifPadsItsColourTableWithBlackToAPowerOfTwo)
{
    const struct {
        int colours;
        size_t table;
    } cases[] = {{1, 2}, {2, 2}, {3, 4}, {5, 8}, {16, 16}, {17, 32}, {129, 256}, {256, 256}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.colours);
        ScratchDir dir;
        const std::vector<rgb> colours = distinct(c.colours, 1);  // none black
        write_file(dir.file("a.txt"), tile_text(colours, 20));
        ASSERT_EQ(run_in(dir.path(), sheetpaint + " s.ppm a.txt").status, 0);
        auto r = run_in(dir.path(), sheetpaint + " s.gif a.txt");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        const Gif gif = read_gif(read_file(dir.file("s.gif")));
        std::vector<rgb> expected = colours;
        expected.resize(c.table, rgb{0, 0, 0});
        EXPECT_EQ(gif.table, expected);
        EXPECT_EQ(gif.width, 320u);
        EXPECT_EQ(gif.height, 16u);
        EXPECT_TRUE(gif.image);
        EXPECT_EQ(gif.image_width, 320u);
        EXPECT_EQ(gif.image_height, 16u);
        EXPECT_FALSE(gif.interlaced);
        EXPECT_FALSE(gif.local_table);
        if (have_netpbm()) {
            EXPECT_EQ(decoded(dir, "giftopnm", "s.gif"), ppm_raster(read_file(dir.file("s.ppm"))));
        }
    }
}

// sheetcut reads the GIF that sheetpaint writes back into the tile text
// file, byte for byte, filler and all; a table padded to a power of two
// comes back with its padding as the last colour lines.
TEST(SheetFormats, AGifSheetCutsBackIntoItsTileTextFile)
{
    for (const char *set : {"monsters", "objects", "other"}) {
        SCOPED_TRACE(set);
        ScratchDir dir;
        std::filesystem::create_directory(dir.file("back"));
        const std::string text = read_file(examples_dir + "/" + set + ".txt");
        write_file(dir.file(std::string(set) + ".txt"), text);
        const std::string sheet = std::string(set) + ".gif";
        ASSERT_EQ(run_in(dir.path(), sheetpaint + " " + sheet + " " + set + ".txt").status, 0);
        auto r = run_in(dir.path(), sheetcut + " " + sheet + " back/" + set + ".txt");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(dir.file("back/" + std::string(set) + ".txt")), text);
    }

    ScratchDir dir;
    const std::string three = tile_text({{9, 9, 9}, {200, 100, 0}, {1, 2, 3}}, 5);
    write_file(dir.file("three.txt"), three);
    ASSERT_EQ(run_in(dir.path(), sheetpaint + " s.gif three.txt").status, 0);
    ASSERT_EQ(run_in(dir.path(), sheetcut + " s.gif back.txt").status, 0);
    // The tiles come back under the name sheetcut gives a tile outside the
    // catalogue.
    std::string tiles = three.substr(three.find("# tile"));
    for (size_t at; (at = tiles.find("(x)")) != std::string::npos;)
        tiles.replace(at, 3, "(unknown)");
    EXPECT_EQ(read_file(dir.file("back.txt")),
              "A = (9, 9, 9)\nB = (200, 100, 0)\nC = (1, 2, 3)\nD = (0, 0, 0)\n" + tiles);
}

struct Refusal {
    const char *label;
    std::string args;
    std::string err;
};

// A sheet too wide, too high or of too many colours for a GIF is refused
// before anything is written.
TEST(SheetFormats, GifRefusesASheetItCannotHold)
{
    const std::string too_many =
        "gif sheet s.gif would have more than 256 colours, which a GIF cannot hold: paint a png "
        "sheet instead\n";
    const Refusal cases[] = {
        {"4096 tiles across: 65536 pixels", "-w 4096 s.gif a.txt",
         "gif sheet s.gif would be 65536 pixels wide; a GIF holds 65535: at most 4095 tiles across\n"},
        {"4096 strips: 65536 pixels", "-w 2 s.gif high.txt",
         "gif sheet s.gif would be over 65535 pixels high: at most 8190 tiles fit at 2 tiles across\n"},
        {"257 colours, refused as the file that brings the 257th opens", "s.gif full.txt more.txt",
         "Too many colors to merge -- excess ignored.\n" + too_many},
        // 256 colours, but the filler's entries 0 and 1 take two of them.
        {"256 colours and a filler of one colour twice", "s.gif full.txt same.txt", too_many},
    };
    ScratchDir dir({
        {"a.txt", tile_text(distinct(4), 3)}, {"high.txt", tile_text(distinct(4), 8191)},
        {"full.txt", tile_text(distinct(256, 0), 0)}, {"more.txt", tile_text({{1, 1, 1}}, 2)},
    });
    const rgb one_of_them = distinct(256)[5];
    write_file(dir.file("same.txt"), tile_text({one_of_them, one_of_them}, 1));
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.label);
        write_file(dir.file("s.gif"), old_contents);
        auto r = run_in(dir.path(), sheetpaint + " " + c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(read_file(dir.file("s.gif")), old_contents);
        EXPECT_EQ(hidden_files(dir.path()), no_files);
    }
}

// The largest GIF sheets: 4095 tiles across, 4095 strips down (the last
// one partial).
TEST(SheetFormats, GifTakesASheetOfUpTo65535PixelsEachWay)
{
    const struct {
        const char *args;  // after the sheet's name
        unsigned int width, height;
    } cases[] = {{"-w 4095 %s a.txt", 65520, 16}, {"-w 2 %s high.txt", 32, 65520}};
    ScratchDir dir({{"a.txt", tile_text(distinct(4), 1)}, {"high.txt", tile_text(distinct(4), 8189)}});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        char gif_args[64], ppm_args[64];
        std::snprintf(gif_args, sizeof gif_args, c.args, "s.gif");
        std::snprintf(ppm_args, sizeof ppm_args, c.args, "s.ppm");
        auto r = run_in(dir.path(), sheetpaint + " " + gif_args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        const Gif gif = read_gif(read_file(dir.file("s.gif")));
        EXPECT_EQ(gif.width, c.width);
        EXPECT_EQ(gif.height, c.height);
        if (have_netpbm()) {
            ASSERT_EQ(run_in(dir.path(), sheetpaint + " " + ppm_args).status, 0);
            EXPECT_EQ(decoded(dir, "giftopnm", "s.gif"), ppm_raster(read_file(dir.file("s.ppm"))));
        }
    }
}

// A run that fails leaves the old sheet as it was, and no temporary or
// scratch file, whichever way it fails.
TEST(SheetFormats, AFailedPngOrGifRunLeavesTheOldSheet)
{
    const Refusal cases[] = {
        {"png: a full disk", "full.png a.txt", "error writing png file full.png\n"},
        {"gif: a full disk", "full.gif a.txt", "error writing gif file full.gif\n"},
        {"png: a missing folder", "no/s.png a.txt", "cannot open png file no/s.png\n"},
        {"gif: a missing folder", "no/s.gif a.txt", "cannot open gif file no/s.gif\n"},
        {"png: no colour lines", "s.png empty.txt", "no colormap set yet\n"},
        {"png: no tiles", "s.png lines.txt lines.txt",
         "png sheet s.png not written: the tile text files hold no tiles\n"},
        {"gif: no tiles", "s.gif lines.txt",
         "gif sheet s.gif not written: the tile text files hold no tiles\n"},
        {"png: a later file missing", "-w 1 s.png a.txt gone.txt",
         "cannot open text file gone.txt\n"},
        {"png: a tile text file with a problem", "-w 1 s.png a.txt bad.txt",
         "color Q not in colormap!\nerrors in text file bad.txt, the first in tile 0\n"
         "sheet s.png not written: the tile text files have errors\n"},
        {"gif: a tile text file with a problem, the first tile black", "s.gif bad.txt",
         "color Q not in colormap!\nerrors in text file bad.txt, the first in tile 0\n"
         "sheet s.gif not written: the tile text files have errors\n"},
    };
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        std::filesystem::create_symlink("/dev/full", dir.file("full.png"));
        std::filesystem::create_symlink("/dev/full", dir.file("full.gif"));
        write_file(dir.file("a.txt"), tile_text(distinct(4, 1), 3));
        write_file(dir.file("empty.txt"), "");
        write_file(dir.file("lines.txt"), tile_text(distinct(3), 0));
        std::string bad = tile_text(distinct(3, 1), 2);
        bad[bad.find("{\n  ") + 4] = 'Q';
        write_file(dir.file("bad.txt"), bad);
        write_file(dir.file("s.png"), old_contents);
        write_file(dir.file("s.gif"), old_contents);
        auto r = run_in(dir.path(), sheetpaint + " " + c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(read_file(dir.file("s.png")), old_contents);
        EXPECT_EQ(read_file(dir.file("s.gif")), old_contents);
        EXPECT_EQ(hidden_files(dir.path()), no_files);
        EXPECT_FALSE(file_exists(dir.file("no")));
    }
}

}  // namespace
