// sheetcut from its command line, on GIFs crafted byte by byte: one table
// of cases for the stream reader, one for the LZW decoder, one for the
// sheet reader and driver. Each checks the exit status, standard error
// word for word and the tile text file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gifbuild.h"
#include "testutil.h"
#include "tilemap.h"
#include "tools.h"

using namespace gifbuild;
using namespace testutil;

namespace {

const std::vector<rgb> four = {{0, 0, 0}, {255, 255, 255}, {200, 0, 0}, {0, 0, 200}};

std::vector<rgb> palette(int n)
{
    std::vector<rgb> colours;
    for (int i = 0; i < n; i++)
        colours.push_back({static_cast<unsigned char>(i * 7), static_cast<unsigned char>(255 - i),
                           static_cast<unsigned char>(i * 3 + 1)});
    return colours;
}

// An image as colour indexes, row by row.
struct Sheet {
    int width, height;
    std::vector<uint8_t> pixels;
    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// Blocky art of `colours` colours: 4 x 4 blocks, a pattern per tile. The
// four leftmost columns of a row always share one colour, so no tile looks
// like the filler unless colours 0 and 1 are the same.
Sheet blocky(int tiles_across, int tiles_down, int colours, int seed = 0)
{
    Sheet s{tiles_across * 16, tiles_down * 16, {}};
    for (int y = 0; y < s.height; y++)
        for (int x = 0; x < s.width; x++) {
            int t = (y / 16) * tiles_across + x / 16;
            int v = (seed + t * 5 + (x % 16) / 4 + ((y % 16) / 4) * 3 + (t % 3 == 0 ? x / 4 : 0));
            s.pixels.push_back(static_cast<uint8_t>(v % colours));
        }
    return s;
}

// Pixels that vary at every step, so that LZW tables fill and codes grow to
// 12 bits.
Sheet noisy(int tiles_across, int tiles_down, int colours)
{
    Sheet s{tiles_across * 16, tiles_down * 16, {}};
    unsigned int state = 12345;
    for (int i = 0; i < s.width * s.height; i++) {
        state = state * 1103515245u + 12345u;
        s.pixels.push_back(static_cast<uint8_t>((state >> 16) % static_cast<unsigned>(colours)));
    }
    // Column 0 of every tile takes colour 2 (or 0), so no tile is a filler.
    for (int y = 0; y < s.height; y++)
        for (int x = 0; x < s.width; x += 16)
            s.pixels[static_cast<size_t>(y * s.width + x)] = colours > 2 ? 2 : 0;
    return s;
}

std::string colour_lines(const std::vector<rgb> &colours)
{
    std::string text;
    for (size_t i = 0; i < colours.size(); i++)
        text += std::string(1, keys[i]) + " = (" + std::to_string(colours[i].r) + ", " +
                std::to_string(colours[i].g) + ", " + std::to_string(colours[i].b) + ")\n";
    return text;
}

// The tile text file that cutting `tiles` tiles off `sheet` must give,
// written with `colours` (a sheet index stands for the first entry of the
// same colour) into a file of tile set `set`.
std::string expected_text(const std::vector<rgb> &colours, const Sheet &sheet, int tiles,
                          int set = 0)
{
    std::string text = colour_lines(colours);
    const int across = sheet.width / 16;
    for (int t = 0; t < tiles; t++) {
        const tile_name catalogue = tilename(set, t);
        const char *name = set ? catalogue.c_str() : "unknown";
        text += "# tile " + std::to_string(t) + " (" + (name ? name : "null") + ")\n{\n";
        for (int r = 0; r < 16; r++) {
            text += "  ";
            for (int c = 0; c < 16; c++) {
                const rgb &px = colours[sheet.at((t % across) * 16 + c, (t / across) * 16 + r)];
                size_t k = 0;
                while (colours[k].r != px.r || colours[k].g != px.g || colours[k].b != px.b)
                    k++;
                text += keys[k];
            }
            text += "\n";
        }
        text += "}\n";
    }
    return text;
}

std::string image_data(const std::vector<Code> &codes, int min_size, size_t block = 255)
{
    return static_cast<char>(min_size) + sub_blocks(pack(codes), block);
}

struct Case {
    const char *label;
    std::string gif;
    int status;
    std::string err;
    bool text_exists;
    std::string text;
};

// Cuts each case's GIF into out.txt and checks the outcome; no run leaves
// a temporary file behind.
void run_cases(const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir({{"in.gif", c.gif}});
        auto r = run_in(dir.path(), sheetcut + " in.gif out.txt");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(file_exists(dir.file("out.txt")), c.text_exists);
        if (c.text_exists) {
            EXPECT_EQ(read_file(dir.file("out.txt")), c.text);
        }
        EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
        if (c.status == 0 || c.text_exists)
            continue;
        // A failure leaves a text file from an earlier run as it was.
        write_file(dir.file("out.txt"), "an older text file\n");
        r = run_in(dir.path(), sheetcut + " in.gif out.txt");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(read_file(dir.file("out.txt")), "an older text file\n");
        EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
    }
}

// --- the stream reader ----------------------------------------------------

TEST(Sheetcut, ReadsAndChecksTheGifStream)
{
    const Sheet two = blocky(2, 1, 4);
    const std::string screen_table = screen(32, 16, 0x80 | 1) + colour_table(four);
    const std::string image = descriptor(32, 16, 0) + image_data(lzw(two.pixels, 2), 2);
    const std::string body = screen_table + image + ";";
    const std::string text = expected_text(four, two, 2);
    const std::string comment = extension(0xfe, {"first line", "ok"});
    const std::string eof = "EOF / read error on image data\n";
    // A global table of 16 and a local one of 4: the local table is the
    // file's, and index 5, which the global one has, is past it.
    const std::vector<rgb> sixteen = palette(16);
    Sheet stray = blocky(1, 1, 4);
    stray.pixels[0] = 5;

    run_cases({
        {"GIF89a", header("GIF89a") + body, 0, "", true, text},
        {"GIF87a with extensions", header("GIF87a") + screen_table + comment + image + ";", 0,
         "gif comment: first line\ngif comment: ok\n", true, text},
        {"GIF89b", header("GIF89b") + body, 1, "bad version number, not '87a' or '89a'\n", false,
         ""},
        {"lower-case signature", header("gif89a") + body, 1, "not a GIF file\n", false, ""},
        {"cut in the signature", "GIF89", 1, "error reading magic number\n", false, ""},
        {"cut in the screen", header() + screen_table.substr(0, 6), 1,
         "failed to read screen descriptor\n", false, ""},
        {"cut in the global table", header() + screen_table.substr(0, 15), 1,
         "error reading global colormap\n", false, ""},
        {"square pixels", header() + screen(32, 16, 0x81, 0, 49) + colour_table(four) + image + ";",
         0, "", true, text},
        {"aspect ratio 1", header() + screen(32, 16, 0x81, 0, 1) + colour_table(four) + image + ";",
         0, "warning - non-square pixels\n", true, text},
        {"aspect ratio 64",
         header() + screen(32, 16, 0x81, 0, 64) + colour_table(four) + image + ";", 0,
         "warning - non-square pixels\n", true, text},
        {"end of file where a block should start", header() + screen_table, 1, eof, false, ""},
        {"end of file after !", header() + screen_table + "!", 1,
         "EOF / read error on extension function code\n", false, ""},
        {"stray bytes between blocks", header() + screen_table + std::string("\0x", 2) + image + ";",
         0, "bogus character 0x00, ignoring\nbogus character 0x78, ignoring\n", true, text},
        {"cut in the image descriptor", header() + screen_table + image.substr(0, 6), 1,
         "couldn't read left/top/width/height\n", false, ""},
        {"cut in the local table",
         header() + screen_table + descriptor(32, 16, 0x81) + colour_table(four).substr(0, 7), 1,
         "error reading local colormap\n", false, ""},
        {"local table of 4 after a global one of 16",
         header() + screen(16, 16, 0x83) + colour_table(sixteen) + descriptor(16, 16, 0x81) +
             colour_table(four) + image_data(lzw(stray.pixels, 4), 4) + ";",
         1, "gif file in.gif has pixels of colour index 5, beyond its table of 4\n", false, ""},
        {"local table of 16 after a global one of 4",
         header() + screen(16, 16, 0x81) + colour_table(four) + descriptor(16, 16, 0x83) +
             colour_table(sixteen) + image_data(lzw(blocky(1, 1, 16).pixels, 4), 4) + ";",
         0, "", true, expected_text(sixteen, blocky(1, 1, 16), 1)},
        {"no colour table at all: no text file", header() + screen(32, 16, 0) + image + ";", 1,
         "no colormap set yet\n", false, ""},
        {"screen wider than the image", header() + screen(48, 16, 0x81) + colour_table(four) +
                                            image + ";",
         0, "warning: widths don't match\n", true, text},
        {"screen taller than the image", header() + screen(32, 480, 0x81) + colour_table(four) +
                                             image + ";",
         0, "warning: heights don't match\n", true, text},
        {"extensions by label",
         header() + screen_table + extension(0x01, {"abc"}) + extension(0xff, {"TILESAPP1.0", "x"}) +
             extension(0x3b, {"?"}) + extension(0xf9, {std::string("\x09\x2c\x01\xc8", 4)}) +
             extension(0xf9, {}) + image + ";",
         0,
         "got a 'Plain Text Extension' extension\ngot a 'Application Extension' extension\n"
         "got a 'UNKNOWN (0x3b)' extension\n",
         true, text},
        // Escape sequences in a comment must not reach the terminal.
        {"a comment's control bytes are shown as \\xNN",
         header() + screen_table + extension(0xfe, {"\x1b]0;owned\x07\x1b[2J tab\there\x7f"}) +
             image + ";",
         0, "gif comment: \\x1b]0;owned\\x07\\x1b[2J tab\\x09here\\x7f\n", true, text},
        {"a comment stops at a zero byte", header() + screen_table +
                                               extension(0xfe, {std::string("ab\0cd", 5)}) + image +
                                               ";",
         0, "gif comment: ab\n", true, text},
        {"a trailer before any image", header() + screen_table + ";", 1, eof, false, ""},
        // Images after the first are counted, never decoded: broken data
        // in them ends the count, not the cut.
        {"three images", header() + screen_table + image + extension(0xf9, {std::string("\x04\0\0\0", 4)}) +
                             descriptor(32, 16, 0x81) + colour_table(four) + std::string("\x02\x03xyz\x00", 6) + image + ";",
         0, "warning: gif file in.gif has 3 images: only the first is cut\n", true, text},
        {"a second image cut short in its data", header() + screen_table + image + descriptor(32, 16, 0) + "\x02\x09" "ab",
         0, "warning: gif file in.gif has 2 images: only the first is cut\n", true, text},
        {"a second image cut short in its descriptor", header() + screen_table + image + descriptor(32, 16, 0).substr(0, 5),
         0, "", true, text},
        {"a stray byte after the image", header() + screen_table + image + "x" + image + ";", 0, "", true, text},
        {"cut inside a comment", header() + screen_table + "!\xfe\x05" + "ab", 1,
         "error in reading DataBlock\n" + eof, false, ""},
        {"cut between comment sub-blocks", header() + screen_table + "!\xfe\x02" + "ab", 1,
         "gif comment: ab\nerror in getting DataBlock size\n" + eof, false, ""},
        {"a second image is never cut",
         header() + screen_table + image + descriptor(32, 16, 0) +
             image_data(lzw(blocky(2, 1, 4, 9).pixels, 2), 2) + ";",
         0, "warning: gif file in.gif has 2 images: only the first is cut\n", true, text},
    });
}

// --- the LZW decoder ------------------------------------------------------

// A 16 x 16 sheet of four colours whose first pixels are `indexes`; the
// rest stay black (colour 0).
Sheet one_tile(const std::vector<uint8_t> &indexes)
{
    Sheet s{16, 16, std::vector<uint8_t>(256, 0)};
    for (size_t i = 0; i < indexes.size(); i++)
        s.pixels[i] = indexes[i];
    return s;
}

std::string tile_prefix()
{
    return header() + screen(16, 16, 0x81) + colour_table(four) + descriptor(16, 16, 0);
}

std::string tile_gif(const std::string &data) { return tile_prefix() + data + ";"; }

// Crafted codes that decode a tile's first few pixels: their end code
// becomes a clear code of the same width, and the rest of the tile follows
// as black, so that the image is whole and only the crafted part differs.
std::vector<Code> whole_tile(std::vector<Code> codes, size_t decoded)
{
    codes.back().value = 4;
    const std::vector<Code> rest = lzw(std::vector<uint8_t>(256 - decoded, 0), 2);
    codes.insert(codes.end(), rest.begin() + 1, rest.end());
    return codes;
}

int bits_of(const std::vector<Code> &codes)
{
    int bits = 0;
    for (const Code &c : codes)
        bits += c.width;
    return bits;
}

// A whole tile of four colours whose codes, end code included, take a
// number of bits that is (or is not) a multiple of eight.
Sheet tile_ending_on_a_byte(bool on_a_byte)
{
    for (unsigned int seed = 1; seed < 1000; seed++) {
        Sheet s{16, 16, {}};
        unsigned int state = seed;
        for (int i = 0; i < 256; i++) {
            state = state * 1103515245u + 12345u;
            s.pixels.push_back(static_cast<uint8_t>((state >> 16) % 4));
        }
        s.pixels[0] = 2;  // no filler
        if ((bits_of(lzw(s.pixels, 2)) % 8 == 0) == on_a_byte)
            return s;
    }
    ADD_FAILURE() << "no such tile";
    return {16, 16, std::vector<uint8_t>(256, 2)};
}

TEST(Sheetcut, DecodesLzwCodesAsTheyGrow)
{
    const std::vector<Code> grows = {{4, 3}, {0, 3}, {1, 3}, {6, 3}, {7, 4}, {5, 4}};
    const Sheet wide = noisy(20, 8, 4);
    const std::vector<Code> clearing = lzw(wide.pixels, 8);
    const std::vector<Code> full = lzw(wide.pixels, 2, false);
    // The data must really fill the table: clear codes beyond the first,
    // and far more codes than entries.
    int clears = 0;
    for (const Code &c : clearing)
        clears += c.value == 256;
    ASSERT_GT(clears, 1);
    ASSERT_GT(full.size(), 6000u);
    ASSERT_EQ(full[full.size() - 2].width, 12);
    const Sheet on_a_byte = tile_ending_on_a_byte(true);
    const std::string exact = pack(lzw(on_a_byte.pixels, 2));
    ASSERT_EQ(bits_of(lzw(on_a_byte.pixels, 2)), 8 * static_cast<int>(exact.size()));
    const Sheet padded = tile_ending_on_a_byte(false);
    const std::vector<Code> no_end = lzw(on_a_byte.pixels, 2, true, false);
    // Data that stops after the last pixel's code, with the sub-blocks cut
    // into pieces of 10 bytes, so that older bytes stand in the buffer.
    const std::string all_pixels = pack(no_end);
    const std::string last_code_cut = all_pixels.substr(0, all_pixels.size() - 1);
    const std::string ran_off = "ran off the end of my bits\n";
    const std::string incomplete = "gif file in.gif ends before its image is complete\n";
    // Entry 7 is made from the previous code as read, 7 itself: its prefix
    // is itself, and decoding it again loops.
    const std::vector<Code> circular = {{4, 3}, {0, 3}, {7, 3}, {1, 3}, {7, 4}, {5, 4}};
    const Sheet two_strips = blocky(1, 2, 4);
    // A strip and a half of good data; its end code, at the width in force,
    // becomes a clear code, and the circular entry follows.
    std::vector<Code> second_strip_circular =
        lzw({two_strips.pixels.begin(), two_strips.pixels.begin() + 384}, 2);
    second_strip_circular.back().value = 4;
    for (const Code &c : circular)
        if (c.value != 4)
            second_strip_circular.push_back(c);

    std::vector<Case> cases = {
        {"codes widen from 3 to 4 bits", tile_gif(image_data(whole_tile(grows, 6), 2)), 0, "",
         true, expected_text(four, one_tile({0, 1, 0, 1, 1, 0}), 1)},
        {"a code one past the table: previous string and its first index",
         tile_gif(image_data(whole_tile({{4, 3}, {1, 3}, {6, 3}, {5, 3}}, 3), 2)), 0, "", true,
         expected_text(four, one_tile({1, 1, 1}), 1)},
        {"clear codes yield no pixel",
         tile_gif(image_data(
             whole_tile({{4, 3}, {4, 3}, {1, 3}, {4, 3}, {2, 3}, {3, 3}, {5, 3}}, 3), 2)),
         0, "", true, expected_text(four, one_tile({1, 2, 3}), 1)},
        {"minimum code size 8 up to 12-bit codes, clearing when full",
         header() + screen(320, 128, 0x81) + colour_table(four) + descriptor(320, 128, 0) +
             image_data(clearing, 8) + ";",
         0, "", true, expected_text(four, wide, 160)},
        {"a full table goes on at 12 bits",
         header() + screen(320, 128, 0x81) + colour_table(four) + descriptor(320, 128, 0) +
             image_data(full, 2) + ";",
         0, "", true, expected_text(four, wide, 160)},
        {"the end code on the last bit of the data",
         tile_gif("\x02" + sub_blocks(exact)), 0, "", true, expected_text(four, on_a_byte, 1)},
        {"the end code followed by padding", tile_gif(image_data(lzw(padded.pixels, 2), 2)), 0, "",
         true, expected_text(four, padded, 1)},
        {"the end code followed by more sub-blocks",
         tile_gif("\x02" + sub_blocks(exact, 255, false) + "\x02xy" + '\0'), 0, "", true,
         expected_text(four, on_a_byte, 1)},
        // An interlaced image takes one more code once it is whole, which
        // here is the end code.
        {"more sub-blocks, then the end of the file",
         header() + screen(16, 16, 0x81) + colour_table(four) + descriptor(16, 16, 0x40) + "\x02" +
             sub_blocks(pack(lzw(interlace(on_a_byte.pixels, 16, 16), 2)), 255, false) + "\x02xy",
         0,
         "error in getting DataBlock size\nmissing EOD in data stream (common occurrence)\n",
         true, expected_text(four, on_a_byte, 1)},
        {"a whole image without an end code", tile_gif("\x02" + sub_blocks(all_pixels, 10)), 0,
         "", true, expected_text(four, on_a_byte, 1)},
        // Data that ends before the image is whole fails, however it ends.
        {"the end code before the last pixel",
         tile_gif(image_data({{4, 3}, {1, 3}, {4, 3}, {5, 3}, {2, 3}}, 2)), 1, incomplete, false,
         ""},
        {"data without an end code, short of the last pixel",
         tile_gif(image_data({{4, 3}, {1, 3}, {2, 3}, {3, 3}}, 2)), 1, ran_off + incomplete,
         false, ""},
        {"data cut short",
         tile_prefix() + "\x02\x03" + pack({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {1, 4}, {2, 4}}), 1,
         "error in getting DataBlock size\n" + ran_off + incomplete, false, ""},
        // Bits past the end of the data are no code, whatever stale bytes
        // the buffer holds there.
        {"the last code cut short", tile_gif("\x02" + sub_blocks(last_code_cut, 10)), 1,
         ran_off + incomplete, false, ""},
        {"minimum code size 9", tile_gif(image_data({{512, 10}, {1, 10}, {513, 10}}, 9)), 1,
         "error reading image\n", false, ""},
        {"minimum code size 12", tile_gif(image_data({{4, 3}}, 12)), 1, "error reading image\n",
         false, ""},
        {"a first code that is no root ends the data",
         tile_gif(image_data({{4, 3}, {7, 3}, {1, 3}, {5, 3}}, 2)), 1, incomplete, false, ""},
        {"a first code after a clear that is no root",
         tile_gif(image_data({{4, 3}, {2, 3}, {4, 3}, {6, 3}, {1, 3}, {5, 3}}, 2)), 1, incomplete,
         false, ""},
        {"a circular table entry in the first strip", tile_gif(image_data(circular, 2)), 1,
         "circular table entry BIG ERROR\n", false, ""},
        // In a later strip: the tiles of the first are not written either.
        {"a circular table entry in the second strip",
         header() + screen(16, 32, 0x81) + colour_table(four) + descriptor(16, 32, 0) +
             image_data(second_strip_circular, 2) + ";",
         1, "circular table entry BIG ERROR\n", false, ""},
    };
    run_cases(cases);
}

// A GIF cut short anywhere in its image data is refused, plain or
// interlaced: after the decoder's own messages, the one that names the file.
TEST(Sheetcut, RefusesAGifCutShortInItsImageData)
{
    const Sheet sheet = noisy(20, 3, 4);
    std::vector<Case> cases;
    for (bool interlaced : {false, true}) {
        const std::string whole = gif(320, 48, four, sheet.pixels, interlaced);
        const std::vector<uint8_t> order =
            interlaced ? interlace(sheet.pixels, 320, 48) : sheet.pixels;
        const size_t data = whole.size() - sub_blocks(pack(lzw(order, 2))).size() - 1;
        // Cuts inside a sub-block's bytes, a quarter, half and three
        // quarters of the way; 200 bytes into a sub-block is never its count.
        for (size_t quarter = 1; quarter <= 3; quarter++) {
            const size_t blocks = (whole.size() - data) * quarter / 4 / 256;
            cases.push_back({interlaced ? "interlaced" : "plain",
                             whole.substr(0, data + blocks * 256 + 200), 1,
                             "error in reading DataBlock\nran off the end of my bits\n"
                             "gif file in.gif ends before its image is complete\n",
                             false, ""});
        }
    }
    // An interlaced sheet whose last strip holds one tile, then the filler:
    // its tiles end there, yet data cut short in that strip still fails the
    // sheet, and data past the image's end is still told of.
    Sheet ended = sheet;
    for (int y = 32; y < 48; y++)
        for (int x = 16; x < 320; x++)
            ended.pixels[static_cast<size_t>(y * 320 + x)] = static_cast<uint8_t>(x % 2);
    const std::string whole = gif(320, 48, four, ended.pixels, true);
    const size_t data = whole.size() - sub_blocks(pack(lzw(interlace(ended.pixels, 320, 48), 2))).size() - 1;
    // The last strip's odd rows are the last sixth of the data.
    const size_t blocks = (whole.size() - data) * 19 / 20 / 256;
    cases.clear();
    cases.push_back({"interlaced, ended by the filler, cut short in its last strip",
                     whole.substr(0, data + blocks * 256 + 200), 1,
                     "error in reading DataBlock\nran off the end of my bits\n"
                     "gif file in.gif ends before its image is complete\n",
                     false, ""});
    std::vector<uint8_t> past = interlace(ended.pixels, 320, 48);
    past.insert(past.end(), 5, 3);
    cases.push_back({"interlaced, ended by the filler, with data past the image",
                     header() + screen(320, 48, 0x81) + colour_table(four) + descriptor(320, 48, 0x40) +
                         image_data(lzw(past, 2), 2) + ";",
                     0, "too much input data, ignoring extra...\n", true, expected_text(four, ended, 41)});
    run_cases(cases);
}

TEST(Sheetcut, DecodesEverySubBlockLayoutTheSame)
{
    const Sheet sheet = noisy(20, 2, 4);
    const std::string text = expected_text(four, sheet, 40);
    std::vector<Case> cases;
    for (size_t block : {1, 2, 3, 254, 255}) {
        std::string gif = header() + screen(320, 32, 0x81) + colour_table(four) +
                          descriptor(320, 32, 0) + image_data(lzw(sheet.pixels, 2), 2, block) + ";";
        cases.push_back({"sub-blocks of one size", gif, 0, "", true, text});
    }
    run_cases(cases);
}

TEST(Sheetcut, FillsInterlacedRowsPassByPass)
{
    // Sixteen colours, one per row: a row in the wrong place shows.
    const std::vector<rgb> sixteen = palette(16);
    Sheet rows{16, 16, {}};
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            rows.pixels.push_back(static_cast<uint8_t>((y + (x < 4 ? 0 : x / 4)) % 16));
    auto gif16 = [&](const Sheet &s, bool interlaced, int extra) {
        std::vector<uint8_t> order = interlaced ? interlace(s.pixels, s.width, s.height) : s.pixels;
        order.insert(order.end(), static_cast<size_t>(extra), 3);
        return header() + screen(s.width, s.height, 0x83) + colour_table(sixteen) +
               descriptor(s.width, s.height, interlaced ? 0x40 : 0) +
               image_data(lzw(order, 4), 4) + ";";
    };
    const std::string text = expected_text(sixteen, rows, 1);
    const Sheet big = blocky(4, 3, 16, 3);
    const Sheet short3{16, 3, std::vector<uint8_t>(48, 1)};
    const std::string no_tiles = colour_lines(sixteen);
    const std::string height3 = "error: height 3 not divisible by 16\n";
    run_cases({
        {"plain", gif16(rows, false, 0), 0, "", true, text},
        {"interlaced", gif16(rows, true, 0), 0, "", true, text},
        {"interlaced, several strips", gif16(big, true, 0), 0, "", true,
         expected_text(sixteen, big, 12)},
        {"interlaced with one pixel too many", gif16(rows, true, 1), 0,
         "too much input data, ignoring extra...\n", true, text},
        {"interlaced, three rows exactly", gif16(short3, true, 0), 0, height3, true, no_tiles},
        {"interlaced, three rows and one pixel more", gif16(short3, true, 1), 0,
         height3 + "too much input data, ignoring extra...\n", true, no_tiles},
    });
}

// --- the sheet reader and the driver ---------------------------------------

std::string sheet_gif(const Sheet &s, const std::vector<rgb> &colours, bool interlaced = false)
{
    return gif(s.width, s.height, colours, s.pixels, interlaced);
}

// `s` with each index into `table` turned into the index of the first of
// `lines` that has its colour (0 where none has: pixels of tiles never
// cut).
Sheet through_lines(const Sheet &s, const std::vector<rgb> &table, const std::vector<rgb> &lines)
{
    Sheet out = s;
    for (uint8_t &v : out.pixels) {
        const rgb c = table[v];
        size_t k = 0;
        while (k < lines.size() && (lines[k].r != c.r || lines[k].g != c.g || lines[k].b != c.b))
            k++;
        v = static_cast<uint8_t>(k < lines.size() ? k : 0);
    }
    return out;
}

TEST(Sheetcut, CutsSheetsIntoTilesUpToTheFiller)
{
    const Sheet sheet = blocky(10, 4, 4);
    // Stripes of indexes `even` and `odd` in columns [from, to) of the rows
    // [top, bottom).
    auto stripe = [](Sheet &s, int top, int bottom, int from, int to, int even, int odd) {
        for (int y = top; y < bottom; y++)
            for (int x = from; x < to; x++)
                s.pixels[static_cast<size_t>(y * s.width + x)] = static_cast<uint8_t>(x % 2 ? odd : even);
    };
    // The last strip holds 7 tiles, then filler tiles.
    Sheet filled = sheet;
    stripe(filled, 48, 64, 7 * 16, 160, 0, 1);
    // Stripes with a tile after them are tiles: a tile with stripes of
    // colours 0 and 1 in columns 0 to 3 and one with stripes in all 16,
    // in the middle of the sheet and in the last strip.
    Sheet striped = sheet;
    stripe(striped, 0, 16, 16, 20, 0, 1);
    stripe(striped, 16, 32, 32, 48, 0, 1);
    stripe(striped, 48, 64, 48, 64, 0, 1);
    // A slot of stripes in 15 rows only is a tile like any other.
    Sheet almost = filled;
    stripe(almost, 48, 63, 9 * 16, 160, 0, 1);
    almost.pixels[static_cast<size_t>(63 * 160 + 150)] = 2;
    // The filler in colours 2 and 3: they become colour lines 0 and 1 and
    // the keys follow them.
    Sheet other = sheet;
    stripe(other, 48, 64, 7 * 16, 160, 2, 3);
    const std::vector<rgb> other_lines = {four[2], four[3], four[0], four[1]};
    // With colours 0 and 1 the same, the filler's slots show one colour:
    // no filler, and they come back as tiles.
    const std::vector<rgb> twins = {{9, 9, 9}, {9, 9, 9}, {200, 0, 0}, {0, 0, 200}};
    Sheet plain = blocky(3, 1, 4);
    for (int y = 0; y < 16; y++)
        for (int x = 16; x < 20; x++)
            plain.pixels[static_cast<size_t>(y * 48 + x)] = static_cast<uint8_t>(y % 2);
    Sheet uneven = blocky(2, 2, 4);
    uneven.height = 24;
    uneven.pixels.resize(32 * 24);
    Sheet flat = blocky(2, 1, 4);
    flat.height = 8;
    flat.pixels.resize(32 * 8);
    const Sheet odd{328, 16, std::vector<uint8_t>(328 * 16, 2)};
    std::vector<rgb> colours64 = palette(64);
    std::vector<rgb> colours32 = palette(32);
    const Sheet sheet32 = blocky(4, 2, 32);

    run_cases({
        {"a whole sheet, row of tiles by row of tiles", sheet_gif(sheet, four), 0, "", true,
         expected_text(four, sheet, 40)},
        {"interlaced, the same file", sheet_gif(sheet, four, true), 0, "", true,
         expected_text(four, sheet, 40)},
        {"filler tiles end the sheet", sheet_gif(filled, four), 0, "", true,
         expected_text(four, filled, 37)},
        {"interlaced filler", sheet_gif(filled, four, true), 0, "", true, expected_text(four, filled, 37)},
        {"stripes with tiles after them", sheet_gif(striped, four), 0, "", true,
         expected_text(four, striped, 40)},
        {"filler in 15 rows is no filler", sheet_gif(almost, four), 0, "", true,
         expected_text(four, almost, 40)},
        {"filler in colours 2 and 3", sheet_gif(other, four), 0, "", true,
         expected_text(other_lines, through_lines(other, four, other_lines), 37)},
        {"colours 0 and 1 alike", sheet_gif(plain, twins), 0, "", true,
         expected_text(twins, plain, 3)},
        {"a width that is no multiple of 16", sheet_gif(odd, four), 1,
         "error: width 328 not divisible by 16\n", false, ""},
        {"a height that is no multiple of 16", sheet_gif(uneven, four), 0,
         "error: height 24 not divisible by 16\n", true, expected_text(four, uneven, 2)},
        {"a sheet lower than a tile", sheet_gif(flat, four), 0,
         "error: height 8 not divisible by 16\n", true, colour_lines(four)},
        {"64 colours used are too many: no text file", sheet_gif(noisy(2, 2, 64), colours64), 1,
         "too many colors (64)\n", false, ""},
        {"32 colours fit", sheet_gif(sheet32, colours32), 0, "", true,
         expected_text(colours32, sheet32, 8)},
    });
}

std::vector<rgb> entries(const std::vector<rgb> &table, const std::vector<int> &which)
{
    std::vector<rgb> out;
    for (int i : which)
        out.push_back(table[static_cast<size_t>(i)]);
    return out;
}

// Tables of more than 62 entries: the colour lines are entries 0 and 1, or
// the filler's colours where it is found, then the entries whose colours
// the tiles cut use, in table order.
TEST(Sheetcut, CutsLargeColourTablesDownToTheColoursUsed)
{
    const std::vector<rgb> table = palette(256);
    // Twelve entries, none of them 0 or 1, used in another order than
    // the table's.
    const std::vector<int> used = {200, 3, 77, 150, 9, 250, 31, 64, 128, 5, 99, 180};
    Sheet twelve = blocky(4, 2, 12);
    for (uint8_t &v : twelve.pixels)
        v = static_cast<uint8_t>(used[v]);
    const std::vector<rgb> lines =
        entries(table, {0, 1, 3, 5, 9, 31, 64, 77, 99, 128, 150, 180, 200, 250});
    const std::string text = expected_text(lines, through_lines(twelve, table, lines), 8);

    // A colour that the table has twice, and one that entry 0 has too:
    // each colour's first entry is its line.
    std::vector<rgb> doubled = table;
    doubled[150] = doubled[9];
    doubled[250] = doubled[0];
    const std::vector<rgb> doubled_lines =
        entries(doubled, {0, 1, 3, 5, 9, 31, 64, 77, 99, 128, 180, 200});
    const std::string doubled_text =
        expected_text(doubled_lines, through_lines(twelve, doubled, doubled_lines), 8);

    // Strip 0 in the twelve colours, strip 1 five tiles then the filler in
    // entries `even` and `odd`: their colours are lines 0 and 1, then the
    // colours the tiles use.
    auto filled_with = [&](int even, int odd) {
        Sheet filled{160, 32, {}};
        const Sheet art = blocky(10, 2, 12, 4);
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 160; x++)
                filled.pixels.push_back(static_cast<uint8_t>(
                    y >= 16 && x >= 80 ? (x % 2 ? odd : even) : used[art.at(x, y)]));
        return filled;
    };
    const Sheet filled = filled_with(0, 1), filled_elsewhere = filled_with(100, 101);
    const std::string filled_text = expected_text(lines, through_lines(filled, table, lines), 15);
    const std::vector<rgb> elsewhere_lines =
        entries(table, {100, 101, 3, 5, 9, 31, 64, 77, 99, 128, 150, 180, 200, 250});
    const std::string elsewhere_text =
        expected_text(elsewhere_lines, through_lines(filled_elsewhere, table, elsewhere_lines), 15);

    // Sixty-three colours used, entries 0 and 1 among them.
    const Sheet many = noisy(4, 4, 63);
    const std::string comment = extension(0xfe, {"made by hand"});
    const std::string with_comment = header() + screen(64, 32, 0x87) + colour_table(table) +
                                     comment + descriptor(64, 32, 0) +
                                     image_data(lzw(twelve.pixels, 8), 8) + ";";
    run_cases({
        {"256 entries, 12 used", sheet_gif(twelve, table), 0, "", true, text},
        {"interlaced", sheet_gif(twelve, table, true), 0, "", true, text},
        {"colours twice in the table", sheet_gif(twelve, doubled), 0, "", true, doubled_text},
        {"the filler in entries 0 and 1", sheet_gif(filled, table), 0, "", true, filled_text},
        {"the filler in other entries", sheet_gif(filled_elsewhere, table), 0, "", true, elsewhere_text},
        // The sheet is read twice; its messages show once.
        {"messages once", with_comment, 0, "gif comment: made by hand\n", true, text},
        {"63 used", sheet_gif(many, table), 1, "too many colors (63)\n", false, ""},
    });
}

// A GIF of `s` with the global table `table` and codes of `root_bits`-bit
// roots, which can hold indexes past the table.
std::string gif_with_roots(const Sheet &s, const std::vector<rgb> &table, int root_bits, bool interlaced = false)
{
    const std::vector<uint8_t> rows = interlaced ? interlace(s.pixels, s.width, s.height) : s.pixels;
    const std::string global = table.empty() ? "" : colour_table(table);
    const int packed = table.empty() ? 0 : 0x80 | table_bits(table.size());
    return header() + screen(s.width, s.height, packed) + global +
           descriptor(s.width, s.height, interlaced ? 0x40 : 0) + image_data(lzw(rows, root_bits), root_bits) + ";";
}

// An index past the table that the image is cut with has no colour: the
// pair fails before its text file is written, whatever way the sheet is
// read. The palette's entries past the table hold what an earlier table
// (or nothing: black) left there, and are never taken for a colour.
TEST(Sheetcut, RefusesColourIndexesPastTheTable)
{
    const std::vector<rgb> two = {{0, 0, 0}, {255, 255, 255}};
    Sheet five = blocky(2, 1, 2);
    five.pixels[3 * 32 + 21] = 5;
    const std::string past_two = "gif file in.gif has pixels of colour index 5, beyond its table of 2\n";
    // Filler in the last two slots, one of its black stripes' pixels of
    // index 4, which would read as black.
    Sheet filler = blocky(4, 2, 4);
    for (int y = 16; y < 32; y++)
        for (int x = 32; x < 64; x++)
            filler.pixels[static_cast<size_t>(y * 64 + x)] = static_cast<uint8_t>(x % 2);
    filler.pixels[20 * 64 + 40] = 4;
    // A table of more than 62 entries: the sheet is read twice.
    const std::vector<rgb> table = palette(128);
    Sheet large = blocky(4, 2, 12);
    large.pixels[17 * 64 + 50] = 128;

    run_cases({
        {"index 5, a table of 2", gif_with_roots(five, two, 3), 1, past_two, false, ""},
        {"interlaced", gif_with_roots(five, two, 3, true), 1, past_two, false, ""},
        {"in a slot of the filler", gif_with_roots(filler, four, 3), 1,
         "gif file in.gif has pixels of colour index 4, beyond its table of 4\n", false, ""},
        {"a table of 128, read twice", gif_with_roots(large, table, 8), 1,
         "gif file in.gif has pixels of colour index 128, beyond its table of 128\n", false, ""},
    });

    // Without arguments: monsters.gif is cut, objects.gif fails, other.gif
    // is never read. A GIF without a table is cut with the one before it,
    // which may be a PNG's palette of any size (three entries here), or a
    // sheet's cut with -u into its text file as the template.
    const std::string monsters = sheet_gif(blocky(20, 1, 4, 1), four);
    std::string png_monsters;
    {
        ScratchDir dir;
        const std::vector<rgb> three = {four[0], four[1], four[2]};
        write_file(dir.file("m.txt"), expected_text(three, blocky(1, 1, 3), 1));
        ASSERT_EQ(run_in(dir.path(), sheetpaint + " -w 1 m.png m.txt").status, 0);
        png_monsters = read_file(dir.file("m.png"));
    }
    Sheet past_two_of_them = blocky(5, 2, 2, 2);
    past_two_of_them.pixels[9 * 80 + 7] = 3;
    Sheet past_four = blocky(5, 2, 4, 2);
    past_four.pixels[20 * 80 + 66] = 5;
    Sheet past_three = blocky(5, 2, 3, 2);
    past_three.pixels[30 * 80 + 1] = 3;
    const struct {
        const char *label;
        std::string monsters, objects;
        std::string err;
        bool update = false;  // -u, monsters.txt there as the template
    } runs[] = {
        {"objects.gif: index 3, a table of 2", monsters, gif_with_roots(past_two_of_them, two, 2),
         "gif file objects.gif has pixels of colour index 3, beyond its table of 2\n"},
        {"objects.gif: no table, index 5 past monsters.gif's", monsters, gif_with_roots(past_four, {}, 3),
         "gif file objects.gif has pixels of colour index 5, beyond its table of 4\n"},
        {"objects.gif: no table, index 3 past a PNG's palette", png_monsters, gif_with_roots(past_three, {}, 2),
         "gif file objects.gif has pixels of colour index 3, beyond its table of 3\n"},
        {"-u: objects.gif: no table, index 5 past monsters.gif's", monsters, gif_with_roots(past_four, {}, 3),
         "gif file objects.gif has pixels of colour index 5, beyond its table of 4\n", true},
        {"-u: objects.gif: no table, index 3 past a PNG's palette", png_monsters, gif_with_roots(past_three, {}, 2),
         "gif file objects.gif has pixels of colour index 3, beyond its table of 3\n", true},
    };
    for (const auto &c : runs) {
        SCOPED_TRACE(c.label);
        ScratchDir dir({
            {"monsters.gif", c.monsters}, {"objects.gif", c.objects},
            {"other.gif", sheet_gif(blocky(3, 1, 4, 3), four)},
        });
        ASSERT_EQ(run_in(dir.path(), "mkdir alone && " + sheetcut + " monsters.gif alone/monsters.txt").status, 0);
        if (c.update)
            write_file(dir.file("monsters.txt"), read_file(dir.file("alone/monsters.txt")));
        auto r = run_in(dir.path(), sheetcut + (c.update ? " -u" : ""));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(read_file(dir.file("monsters.txt")), read_file(dir.file("alone/monsters.txt")));
        EXPECT_FALSE(file_exists(dir.file("objects.txt")));
        EXPECT_FALSE(file_exists(dir.file("other.txt")));
        EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
    }

    // -u: the text file stays as it was.
    ScratchDir dir({{"in.gif", sheet_gif(blocky(2, 1, 2), two)}});
    ASSERT_EQ(run_in(dir.path(), sheetcut + " in.gif out.txt").status, 0);
    const std::string before = read_file(dir.file("out.txt"));
    write_file(dir.file("in.gif"), gif_with_roots(five, two, 3));
    auto r = run_in(dir.path(), sheetcut + " -u in.gif out.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, past_two);
    EXPECT_EQ(read_file(dir.file("out.txt")), before);
    EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
}

TEST(Sheetcut, HugeDeclaredSizesNeedNoMemoryTheyDoNotUse)
{
    // 65520 x 65520 with a few pixels of data: a plain sheet is refused as
    // soon as the data ends, before the rows it never reached have cost any
    // memory; an interlaced one, held whole, by its size alone.
    const std::vector<rgb> dark = {{0, 0, 0}, {0, 0, 0}, {9, 9, 9}, {8, 8, 8}};
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "plain");
        std::string gif = header() + screen(65520, 65520, 0x81) + colour_table(dark) +
                          descriptor(65520, 65520, interlaced ? 0x40 : 0) +
                          image_data({{4, 3}, {0, 3}, {5, 3}}, 2) + ";";
        ScratchDir dir({{"in.gif", gif}});
        auto r = run_in(dir.path(), sheetcut + " in.gif out.txt");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, interlaced ? "gif file in.gif is 65520 x 65520 pixels, interlaced: held whole it needs "
                                      "4097 MiB, more than 256\n"
                                    : "gif file in.gif ends before its image is complete\n");
        EXPECT_FALSE(file_exists(dir.file("out.txt")));
    }
    // The largest size a GIF can declare is refused before anything is
    // allocated: 65535 is no multiple of 16.
    for (int packed : {0x00, 0x40}) {
        ScratchDir dir({{"in.gif", header() + screen(65535, 65535, 0x81) + colour_table(four) +
                                       descriptor(65535, 65535, packed) + image_data({{4, 3}, {5, 3}}, 2) + ";"}});
        auto r = run_in(dir.path(), sheetcut + " in.gif out.txt");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "error: width 65535 not divisible by 16\n");
        EXPECT_FALSE(file_exists(dir.file("out.txt")));
    }
}

TEST(Sheetcut, ConvertsTheThreeDefaultSheetsWithoutArguments)
{
    const Sheet monsters = blocky(20, 1, 4, 1), objects = blocky(5, 2, 4, 2),
                other = blocky(3, 1, 4, 3);
    const std::vector<rgb> other_colours = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}};
    ScratchDir dir({{"monsters.gif", sheet_gif(monsters, four)}});
    // No colour table: objects.gif is cut with the colours left by monsters.gif.
    write_file(dir.file("objects.gif"), header() + screen(80, 32, 0) + descriptor(80, 32, 0) +
                                            image_data(lzw(objects.pixels, 2), 2) + ";");
    write_file(dir.file("other.gif"), sheet_gif(other, other_colours));
    auto r = run_in(dir.path(), sheetcut);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir.file("monsters.txt")), expected_text(four, monsters, 20, 1));
    EXPECT_EQ(read_file(dir.file("objects.txt")), expected_text(four, objects, 10, 2));
    EXPECT_EQ(read_file(dir.file("other.txt")), expected_text(other_colours, other, 3, 3));

    // Without objects.gif: monsters.txt is complete, the run stops there.
    ScratchDir missing({{"monsters.gif", sheet_gif(monsters, four)}, {"other.gif", sheet_gif(other, other_colours)}});
    r = run_in(missing.path(), sheetcut);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "cannot open gif file objects.gif\n");
    EXPECT_EQ(read_file(missing.file("monsters.txt")), expected_text(four, monsters, 20, 1));
    EXPECT_FALSE(file_exists(missing.file("objects.txt")));
    EXPECT_FALSE(file_exists(missing.file("other.txt")));
}

TEST(Sheetcut, FailsWithAMessageAndExitStatusOne)
{
    struct Failure {
        const char *label;
        std::string args;
        std::string err;
    };
    const Failure cases[] = {
        {"one argument", "in.gif", "usage: sheetcut [-u] [-t R,G,B] [--if-changed] sheet txtfile\n"},
        {"three arguments", "in.gif out.txt more.txt", "usage: sheetcut [-u] [-t R,G,B] [--if-changed] sheet txtfile\n"},
        {"an unknown option", "-x in.gif out.txt", "usage: sheetcut [-u] [-t R,G,B] [--if-changed] sheet txtfile\n"},
        {"-u with one argument", "-u in.gif", "usage: sheetcut [-u] [-t R,G,B] [--if-changed] sheet txtfile\n"},
        {"a GIF that is missing", "nope.gif out.txt", "cannot open gif file nope.gif\n"},
        {"a text file in a missing directory", "in.gif no/out.txt",
         "cannot open text file no/out.txt\n"},
        {"a text file on a full disk", "in.gif /dev/full", "error writing text file /dev/full\n"},
        // Not even root may create files there.
        {"a text file where nothing can be created", "in.gif /proc/out.txt",
         "cannot open text file /proc/out.txt\n"},
        {"a directory as the GIF", ". out.txt", "cannot open gif file .\n"},
        {"a directory as the text file", "in.gif .", "cannot open text file .\n"},
    };
    for (const Failure &c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir({{"in.gif", sheet_gif(blocky(20, 2, 4), four)}});
        auto r = run_in(dir.path(), sheetcut + " " + c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(file_exists(dir.file("out.txt")));
        EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
    }
}

}  // namespace
