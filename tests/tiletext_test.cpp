// The tile text library, driven directly: the writer's bytes, the reader's
// scans over lenient layouts, and every failure with its message.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "outfile.h"
#include "testutil.h"
#include "textmodule.h"
#include "tiletext.h"

using namespace testutil;
namespace text = textmodule;

namespace {

const std::string data_dir = TEST_DATA_DIR;

void set_current_colormap(const std::vector<pixel> &colours) { text::set_current(colours); }

pixel current_entry(int i) { return text::current()[i]; }

void fill(tile_pixels &tile, pixel colour)
{
    for (auto &row : tile)
        for (pixel &px : row)
            px = colour;
}

// Fills `tile` with `colour`, and makes it the one colour of the colormap
// the tile is written with.
void fill_with_only(tile_pixels &tile, pixel colour)
{
    set_current_colormap({colour});
    text::init_colormap();
    fill(tile, colour);
}

// The yellow diamond on black of the bundled 359-byte example.
void diamond(tile_pixels &tile)
{
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            int dy = y < 8 ? 7 - y : y - 8;
            int half = 7 - dy;  // rows 0 and 15 are all black
            bool inside = x >= 8 - half && x < 8 + half;
            tile[y][x] = inside ? pixel{255, 255, 0} : pixel{0, 0, 0};
        }
}

// A tile block whose 256 pixels are all `key`.
std::string solid_block(const std::string &header, char key)
{
    std::string block = header + "\n{\n";
    for (int y = 0; y < 16; y++)
        block += "  " + std::string(16, key) + "\n";
    return block + "}\n";
}

struct ReadResult {
    bool opened = false;
    int tiles = 0;
    std::vector<pixel> first_pixels;  // pixel (0,0) of each tile read
    std::string err;
};

// Opens `path` for reading with an empty main colormap, reads every tile
// and closes the file.
ReadResult read_all(const std::string &path, tile_pixels &tile)
{
    ReadResult result;
    text::main_colours().count = 0;
    testing::internal::CaptureStderr();
    result.opened = text::fopen_text_file(path.c_str(), "r") == 1;
    if (result.opened) {
        while (text::read_text_tile(tile)) {
            result.tiles++;
            result.first_pixels.push_back(tile[0][0]);
        }
        EXPECT_EQ(text::fclose_text_file(), 0);
    }
    result.err = testing::internal::GetCapturedStderr();
    return result;
}

TEST(TileTextWriter, WritesTheExampleFileByteForByte)
{
    ScratchDir dir;
    set_current_colormap({{0, 0, 0}, {255, 255, 0}});
    text::init_colormap();
    tile_pixels tile;
    diamond(tile);
    const std::string path = dir.file("diamond.txt");
    ASSERT_EQ(text::fopen_text_file(path.c_str(), "w+b"), 1);
    EXPECT_EQ(text::write_text_tile(tile), 1);
    EXPECT_EQ(text::fclose_text_file(), 0);
    EXPECT_EQ(output_commit(), 0);
    EXPECT_EQ(read_file(path), read_file(data_dir + "/diamond.txt"));
}

TEST(TileTextWriter, NamesHeadersFromTheCatalogueOfTheFilesSet)
{
    ScratchDir dir;
    tile_pixels tile;
    fill_with_only(tile, {1, 2, 3});

    ASSERT_EQ(text::fopen_text_file(dir.file("other.txt").c_str(), "w+b"), 1);
    for (int i = 0; i < 3; i++)
        text::write_text_tile(tile);
    ASSERT_EQ(text::fclose_text_file(), 0);
    ASSERT_EQ(output_commit(), 0);
    const std::string row = "  AAAAAAAAAAAAAAAA\n";
    std::string rows;
    for (int i = 0; i < 16; i++)
        rows += row;
    EXPECT_EQ(read_file(dir.file("other.txt")),
              "A = (1, 2, 3)\n"
              "# tile 0 (dark part of a room)\n{\n" + rows + "}\n"
              "# tile 1 (wall)\n{\n" + rows + "}\n"
              "# tile 2 (wall)\n{\n" + rows + "}\n");

    // An object tile without a name gets "(null)", and reading the file
    // back makes no name check there.
    const std::string objects = dir.file("objects.txt");
    ASSERT_EQ(text::fopen_text_file(objects.c_str(), "w+b"), 1);
    for (int i = 0; i < 361; i++)
        text::write_text_tile(tile);
    ASSERT_EQ(text::fclose_text_file(), 0);
    ASSERT_EQ(output_commit(), 0);
    const std::string text = read_file(objects);
    EXPECT_NE(text.find("# tile 358 (punishment)\n"), std::string::npos);
    EXPECT_NE(text.find("# tile 359 (null)\n"), std::string::npos);
    EXPECT_NE(text.find("# tile 360 (null)\n"), std::string::npos);
    ReadResult back = read_all(objects, tile);
    EXPECT_EQ(back.tiles, 361);
    EXPECT_EQ(back.err, "");
}

TEST(TileTextWriter, UsesEveryKeyInOrderUpToSixtyTwoColours)
{
    ScratchDir dir;
    std::vector<pixel> colours;
    for (int i = 0; i < 63; i++)
        colours.push_back({static_cast<unsigned char>(i), 0, 0});

    set_current_colormap(std::vector<pixel>(colours.begin(), colours.begin() + 62));
    text::init_colormap();
    const std::string path = dir.file("many.txt");
    ASSERT_EQ(text::fopen_text_file(path.c_str(), "w+b"), 1);
    ASSERT_EQ(text::fclose_text_file(), 0);
    ASSERT_EQ(output_commit(), 0);
    std::string expected;
    for (int i = 0; i < 62; i++)
        expected += std::string(1, keys[i]) + " = (" + std::to_string(i) + ", 0, 0)\n";
    EXPECT_EQ(read_file(path), expected);

    set_current_colormap(colours);
    text::init_colormap();
    testing::internal::CaptureStderr();
    EXPECT_EQ(text::fopen_text_file(path.c_str(), "w+b"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "too many colors (63)\n");
    EXPECT_EQ(text::fclose_text_file(), 0);  // the refused file stayed open
    output_discard();
    EXPECT_EQ(read_file(path), expected);  // and replaced nothing
}

TEST(TileTextWriter, MarksColoursMissingFromTheMainColormap)
{
    ScratchDir dir;
    tile_pixels tile;
    fill_with_only(tile, {9, 9, 9});
    tile[0][1] = {1, 1, 1};
    tile[15][15] = {2, 2, 2};
    const std::string path = dir.file("stray.txt");
    ASSERT_EQ(text::fopen_text_file(path.c_str(), "w+b"), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(text::write_text_tile(tile), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "color not in colormap!\ncolor not in colormap!\n");
    // The driver refuses the file by these figures.
    EXPECT_EQ(text::text_file_problems(), 2);
    EXPECT_EQ(text::text_file_first_problem(), 0);
    ASSERT_EQ(text::fclose_text_file(), 0);
    ASSERT_EQ(output_commit(), 0);
    const std::string text = read_file(path);
    EXPECT_NE(text.find("  A?AAAAAAAAAAAAAA\n"), std::string::npos);
    EXPECT_NE(text.find("  AAAAAAAAAAAAAAA?\n}\n"), std::string::npos);

    // Read back, the marked pixels are reported and left as they were.
    fill(tile, {7, 7, 7});
    ReadResult back = read_all(path, tile);
    EXPECT_EQ(back.tiles, 1);
    EXPECT_EQ(back.err, "color ? not in colormap!\ncolor ? not in colormap!\n");
    EXPECT_TRUE(same(tile[0][1], {7, 7, 7}));
    EXPECT_TRUE(same(tile[0][2], {9, 9, 9}));
}

TEST(TileTextWriter, CountsEveryMissingColourButReportsTheFirstHundred)
{
    ScratchDir dir;
    set_current_colormap({{9, 9, 9}});
    text::init_colormap();
    tile_pixels good, bad;
    fill(good, {9, 9, 9});
    fill(bad, {1, 1, 1});
    ASSERT_EQ(text::fopen_text_file(dir.file("flood.txt").c_str(), "w+b"), 1);
    testing::internal::CaptureStderr();
    text::write_text_tile(good);
    text::write_text_tile(bad);
    text::write_text_tile(bad);
    std::string expected;
    for (int i = 0; i < MAX_PROBLEM_MESSAGES; i++)
        expected += "color not in colormap!\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
    EXPECT_EQ(text::text_file_problems(), 512);
    EXPECT_EQ(text::text_file_first_problem(), 1);
    ASSERT_EQ(text::fclose_text_file(), 0);
    output_discard();  // the output ends with the test, unsent
}

// Writes `count` tiles of indexes to a new text file at `path`, as
// indexes or as the pixels of their colours, over the colour lines set
// before; gives the file's text, with the problems counted and what the
// writer printed.
struct WrittenTiles {
    std::string text;
    int problems;
    std::string printed;
};

WrittenTiles write_index_tiles(const std::string &path, const pixel *colours, const tile_indexes *tiles, int count,
                               bool as_indexes)
{
    EXPECT_EQ(text::fopen_text_file(path.c_str(), "w+b"), 1);
    text::text_index_keys(colours);
    testing::internal::CaptureStderr();
    for (int i = 0; i < count; i++) {
        const tile_indexes &t = tiles[i];
        if (as_indexes) {
            EXPECT_EQ(text::write_text_tile(t), 1);
            continue;
        }
        tile_pixels px;
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                px[y][x] = colours[t[y][x]];
        EXPECT_EQ(text::write_text_tile(px), 1);
    }
    WrittenTiles written;
    written.printed = testing::internal::GetCapturedStderr();
    written.problems = text::text_file_problems();
    EXPECT_EQ(text::fclose_text_file(), 0);
    EXPECT_EQ(output_commit(), 0);
    written.text = read_file(path);
    return written;
}

// Tiles of indexes come out as the tiles of their colours: a colour that
// two entries share takes its first entry's key, and an index whose colour
// has no colour line is written '?' and counted, pixel by pixel.
TEST(TileTextWriter, IndexesAreWrittenAsTheTileOfTheirColours)
{
    ScratchDir dir;
    const std::vector<pixel> table = {{0, 0, 0}, {255, 255, 0}, {9, 8, 7}, {255, 255, 0}};
    set_current_colormap(table);
    text::init_colormap();
    pixel colours[256];
    for (int i = 0; i < 256; i++)
        colours[i] = i < 4 ? table[static_cast<size_t>(i)] : pixel{1, 2, 3};
    tile_indexes tiles[3];
    for (int t = 0; t < 3; t++)
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                tiles[t][y][x] = static_cast<unsigned char>(t == 2 && y == 5 && x > 12 ? 200 : (x * 7 + y * 3 + t) % 4);
    const WrittenTiles pixels = write_index_tiles(dir.file("pixels.txt"), colours, tiles, 3, false);
    const WrittenTiles indexes = write_index_tiles(dir.file("indexes.txt"), colours, tiles, 3, true);
    for (const WrittenTiles *w : {&pixels, &indexes})
        EXPECT_EQ(w->printed, "color not in colormap!\ncolor not in colormap!\ncolor not in colormap!\n");
    EXPECT_EQ(indexes.text, pixels.text);
    EXPECT_EQ(indexes.problems, 3);
    EXPECT_EQ(pixels.problems, 3);
    EXPECT_EQ(indexes.text.find('D', indexes.text.find("# tile")), std::string::npos);  // entry 3 is B
    EXPECT_NE(indexes.text.find("???"), std::string::npos);
}

// The writer takes a tile of indexes 16 keys at a time from runs of 16
// entries of the table, as many runs as reach its last colour: tables of
// 62 colours (every key character) packed at the front, spread over 128
// and over all 256 entries, and of 32, each with a tile of every entry
// that holds a colour and one of every index 0 .. 255, whose entries past
// the colours are missing. Each must come out as the tile of its colours.
TEST(TileTextWriter, IndexesOfEveryKeyAndEveryRunOfTheTable)
{
    struct Layout {
        const char *name;
        int colours;
        int step;  // entry of colour i: i * step
    };
    const Layout layouts[] = {
        {"62 packed", 62, 1}, {"62 over 128", 62, 2}, {"62 over 256", 62, 4}, {"32 packed", 32, 1}};
    for (const Layout &layout : layouts) {
        SCOPED_TRACE(layout.name);
        output_discard();
        ScratchDir dir;
        std::vector<pixel> lines;
        pixel colours[256];
        std::vector<int> coloured;
        for (int i = 0; i < 256; i++)
            colours[i] = {250, 250, 250};  // no colour line has it
        for (int i = 0; i < layout.colours; i++) {
            const pixel p = {static_cast<unsigned char>(i * 4), static_cast<unsigned char>(255 - i),
                             static_cast<unsigned char>(i * 3 % 256)};
            lines.push_back(p);
            colours[i * layout.step] = p;
            coloured.push_back(i * layout.step);
        }
        set_current_colormap(lines);
        text::init_colormap();
        tile_indexes tiles[2];
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                const int k = y * 16 + x;
                tiles[0][y][x] = static_cast<unsigned char>(coloured[static_cast<size_t>(k * 5) % coloured.size()]);
                tiles[1][y][x] = static_cast<unsigned char>(k);
            }
        const WrittenTiles written_pixels = write_index_tiles(dir.file("pixels.txt"), colours, tiles, 2, false);
        const WrittenTiles written_indexes = write_index_tiles(dir.file("indexes.txt"), colours, tiles, 2, true);
        const std::string &pixels = written_pixels.text, &indexes = written_indexes.text;
        const int pixel_problems = written_pixels.problems, index_problems = written_indexes.problems;
        EXPECT_EQ(indexes, pixels);
        EXPECT_EQ(index_problems, 256 - layout.colours);
        EXPECT_EQ(pixel_problems, 256 - layout.colours);
        // The first tile has every key the colour lines give.
        const std::string first = pixels.substr(pixels.find("# tile 0"), pixels.find("# tile 1") - pixels.find("# tile 0"));
        for (int i = 0; i < layout.colours; i++) {
            const char key = keys[i];
            EXPECT_NE(first.find(key, first.find('{')), std::string::npos) << key;
        }
    }
}

TEST(TileTextWriter, ReportsAFileThatCouldNotBeWritten)
{
    set_current_colormap({{0, 0, 0}});
    text::init_colormap();
    tile_pixels tile;
    fill(tile, {0, 0, 0});
    ASSERT_EQ(text::fopen_text_file("/dev/full", "w+b"), 1);
    text::write_text_tile(tile);
    EXPECT_NE(text::fclose_text_file(), 0);
    output_discard();  // a failed output left pending would fail the next commit
}

TEST(TileTextFile, RefusesWhatItCannotOpen)
{
    ScratchDir dir;
    const std::string path = dir.file("t.txt");
    write_file(path, "A = (1, 2, 3)\n");

    testing::internal::CaptureStderr();
    EXPECT_EQ(text::fopen_text_file(dir.file("missing/t.txt").c_str(), "r"), 0);
    EXPECT_EQ(text::fclose_text_file(), -1);  // nothing was left open

    text::main_colours().count = 0;
    EXPECT_EQ(text::fopen_text_file(path.c_str(), "w+b"), 0);  // no colormap yet
    EXPECT_EQ(text::fopen_text_file(path.c_str(), "r"), 0);    // one file at a time
    EXPECT_EQ(text::fclose_text_file(), 0);
    output_discard();
    EXPECT_EQ(read_file(path), "A = (1, 2, 3)\n");  // the refused output replaced nothing

    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "cannot open text file " + dir.file("missing/t.txt") + "\n"
              "no colormap set yet\n"
              "can only open one text file at at time\n");
}

// A reader and a writer each hold one file: a second open is refused and
// the first stays open for its close.
TEST(TileTextFile, ReaderAndWriterOpenOneFileAtATime)
{
    ScratchDir dir;
    const std::string in = dir.file("in.txt"), out = dir.file("out.txt");
    write_file(in, "A = (1, 2, 3)\n");
    kept_diagnostics messages;
    palette colours;
    colours.count = 1;

    text_writer writer(messages);
    ASSERT_EQ(writer.fopen_text_file(out.c_str(), colours), 1);
    EXPECT_EQ(writer.fopen_text_file(dir.file("other.txt").c_str(), colours), 0);
    EXPECT_EQ(writer.fclose_text_file(), 0);
    EXPECT_EQ(writer.fclose_text_file(), -1);
    ASSERT_EQ(output_commit(), 0);
    EXPECT_EQ(read_file(out), "A = (0, 0, 0)\n");

    text_reader reader(messages);
    ASSERT_EQ(reader.fopen_text_file(in.c_str()), 1);
    EXPECT_EQ(reader.fopen_text_file(out.c_str()), 0);
    EXPECT_EQ(reader.colours().count, 1);
    EXPECT_TRUE(same(reader.colours()[0], pixel{1, 2, 3}));
    EXPECT_EQ(reader.fclose_text_file(), 0);
    EXPECT_EQ(reader.fclose_text_file(), -1);
    EXPECT_EQ(messages.kept(), "can only open one text file at at time\n"
                               "can only open one text file at at time\n");
}

struct ReadCase {
    const char *label;
    const char *name;     // file name within the scratch directory
    std::string content;  // the file
    int colors;           // text::current().count after the open
    int tiles;            // tiles read before read_text_tile gave 0
    std::string err;      // standard error, word for word; {file} stands for the path
    int problems = 0;     // text::text_file_problems() afterwards
    int first = -1;       // text::text_file_first_problem() afterwards
};

std::string unexpected_after(int tiles)
{
    return "unexpected text in text file {file} after " + std::to_string(tiles) + " tiles\n";
}

std::string repeated(const std::string &line, int times)
{
    std::string s;
    for (int i = 0; i < times; i++)
        s += line;
    return s;
}

const std::string one_tile = solid_block("# tile 0 (unknown)", 'A');

std::string key_lines(const std::string &keys)
{
    std::string s;
    for (size_t i = 0; i < keys.size(); i += 16)
        s += "  " + keys.substr(i, 16) + "\n";
    return s;
}

std::string many_colour_lines(int n)
{
    std::string s;
    for (int i = 0; i < n; i++)
        s += "A = (" + std::to_string(i) + ", 0, 0)\n";
    return s;
}

const std::string long_name(300, 'x');

const ReadCase read_cases[] = {
    {"written layout", "a.txt", "A = (1, 2, 3)\n" + one_tile + one_tile, 1, 2, ""},
    {"no blanks", "a.txt", "A=(1,2,3)\n#tile 0(x)\n{" + std::string(256, 'A') + "}", 1, 1, ""},
    {"colour line broken after ( and commas", "a.txt", "A = (\n1,\n 2,\n\t3)\n" + one_tile, 1, 1,
     ""},
    {"CR LF line ends", "a.txt", "A = (1, 2, 3)\r\n# tile 0 (x)\r\n{\r\n" +
                                     std::string(256, 'A') + "\r\n}\r\n",
     1, 1, ""},
    // Text the scans stop at, where no tile header follows, is a problem:
    // the tiles end silently only at the end of the file.
    {"blank before a comma ends the colour lines", "a.txt", "A = (1 , 2, 3)\n" + one_tile, 0, 0,
     unexpected_after(0), 1, 0},
    {"blank before ) keeps the entry, stops there", "a.txt",
     "A = (1, 2, 3 )\nB = (4, 5, 6)\n" + one_tile, 1, 0, unexpected_after(0), 1, 0},
    {"missing ) keeps the entry, next scan starts there", "a.txt",
     "A = (1, 2, 3B = (4, 5, 6)\n" + one_tile, 2, 1, ""},
    {"missing ) before a line feed stops everything", "a.txt", "A = (1, 2, 3\n" + one_tile, 1, 0,
     unexpected_after(0), 1, 0},
    {"a colour line cut short at the end of the file", "a.txt", "A = (1, 2, 3)\nB = (4, 5", 1, 0,
     unexpected_after(0), 1, 0},
    {"leading blank line", "a.txt", "\nA = (1, 2, 3)\n" + one_tile, 0, 0, unexpected_after(0), 1,
     0},
    {"leading other character", "a.txt", "%A = (1, 2, 3)\n" + one_tile, 0, 0,
     unexpected_after(0), 1, 0},
    {"a byte-order mark is skipped", "a.txt", "\xef\xbb\xbf" "A = (1, 2, 3)\n" + one_tile, 1, 1,
     ""},
    {"a byte-order mark without colour lines", "a.txt", "\xef\xbb\xbf" + one_tile, 0, 1,
     repeated("color A not in colormap!\n", 100), 256, 0},
    {"a byte-order mark later is text", "a.txt",
     "A = (1, 2, 3)\n" + one_tile + "\xef\xbb\xbf" + one_tile, 1, 1, unexpected_after(1), 1, 1},
    {"stray text between tiles", "a.txt", "A = (1, 2, 3)\n" + one_tile + one_tile + "x\n" + one_tile,
     1, 2, unexpected_after(2), 1, 2},
    {"a typo in a header", "a.txt",
     "A = (1, 2, 3)\n" + one_tile + solid_block("# tiel 1 (newt)", 'A'), 1, 1,
     unexpected_after(1), 1, 1},
    {"a header without its number", "a.txt",
     "A = (1, 2, 3)\n" + one_tile + solid_block("# tile (newt)", 'A'), 1, 1,
     unexpected_after(1), 1, 1},
    {"blank lines and blanks at the end are no text", "a.txt",
     "A = (1, 2, 3)\n\n" + one_tile + "\n \t\n", 1, 1, ""},
    // A flood of messages stops at 100 for one file; every problem counts.
    {"tiles without colour lines", "a.txt", solid_block("# tile 0 (x)", 'A'), 0, 1,
     repeated("color A not in colormap!\n", 100), 256, 0},
    {"keys on one line and one per line", "a.txt",
     "A = (1, 2, 3)\n# tile 0 (x)\n{\n" + std::string(256, 'A') + "\n}\n# tile 1 (x) {" + [] {
         std::string s;
         for (int i = 0; i < 256; i++)
             s += "A\n";
         return s;
     }() + "}",
     1, 2, ""},
    {"tile in capitals is no header", "a.txt", "A = (1, 2, 3)\n" + solid_block("# TILE 0 (x)", 'A'),
     1, 0, unexpected_after(0), 1, 0},
    {"header without a name", "a.txt", "A = (1, 2, 3)\n" + solid_block("# tile 0", 'A'), 1, 1, ""},
    {"empty parentheses", "a.txt", "A = (1, 2, 3)\n" + solid_block("# tile 0 ()", 'A'), 1, 0,
     "didn't find expected '{'\n", 1, 0},
    {"no { after the header", "a.txt", "A = (1, 2, 3)\n# tile 0 (x)\n[\n", 1, 0,
     "didn't find expected '{'\n", 1, 0},
    {"end of file after the header", "a.txt", "A = (1, 2, 3)\n# tile 0 (x)\n", 1, 0,
     "unexpected EOF\n", 1, 0},
    {"end of file inside the keys", "a.txt", "A = (1, 2, 3)\n# tile 0 (x)\n{\n  AAAA\n", 1, 0,
     "unexpected EOF\n", 1, 0},
    {"end of file before }", "a.txt",
     "A = (1, 2, 3)\n" + one_tile + "# tile 1 (x)\n{\n" + key_lines(std::string(256, 'A')), 1, 1,
     "unexpected EOF\n", 1, 1},
    {"255 keys: } taken as a pixel", "a.txt",
     "A = (1, 2, 3)\n# tile 0 (x)\n{\n" + key_lines(std::string(255, 'A')) + "}\n" + one_tile, 1, 0,
     "color } not in colormap!\ndidn't find expected '}'\n", 2, 0},
    {"unbound keys are reported one by one", "a.txt",
     "A = (1, 2, 3)\n# tile 0 (x)\n{\n" + key_lines("Zz" + std::string(253, 'A') + "9") + "}\n", 1,
     1, "color Z not in colormap!\ncolor z not in colormap!\ncolor 9 not in colormap!\n", 3, 0},
    {"high bytes are no keys", "a.txt",
     "A = (1, 2, 3)\n# tile 0 (x)\n{\n" + key_lines("\xe9" + std::string(255, 'A')) + "}\n", 1, 1,
     "color \\xe9 not in colormap!\n", 1, 0},
    {"control bytes are shown as \\xNN", "a.txt",
     "A = (1, 2, 3)\n" + one_tile + "# tile 1 (x)\n{\n" +
         key_lines("\x1b\x7f" + std::string(254, 'A')) + "}\n",
     1, 2, "color \\x1b not in colormap!\ncolor \\x7f not in colormap!\n", 2, 1},
    {"names are checked in a tile set's file", "monsters.txt",
     "A = (1, 2, 3)\n" + solid_block("# tile 7 (giant ant)", 'A') +
         solid_block("# tile 1 (dog)", 'A'),
     1, 2,
     "warning: for tile 1 (numbered 1) of monsters.txt,\n\tfound 'dog' while expecting 'killer "
     "bee'\n"},
    {"a name may hold blanks", "monsters.txt",
     "A = (1, 2, 3)\n" + solid_block("# tile 0 (giant ant)", 'A') +
         solid_block("#tile 1 ( killer bee)", 'A'),
     1, 2,
     "warning: for tile 1 (numbered 1) of monsters.txt,\n\tfound ' killer bee' while "
     "expecting 'killer bee'\n"},
    {"a name's control bytes are shown as \\xNN", "monsters.txt",
     "A = (1, 2, 3)\n" + solid_block("# tile 0 (\x1b]0;owned\x07)", 'A'), 1, 1,
     "warning: for tile 0 (numbered 0) of monsters.txt,\n\tfound '\\x1b]0;owned\\x07' while "
     "expecting 'giant ant'\n"},
    {"a name's bidi override and C1 control are shown as \\u{NNNN}", "monsters.txt",
     "A = (1, 2, 3)\n" + solid_block("# tile 0 (\xe2\x80\xae" "tna tnaig\xc2\x9b)", 'A'), 1, 1,
     "warning: for tile 0 (numbered 0) of monsters.txt,\n\tfound '\\u{202e}tna tnaig\\u{009b}' while "
     "expecting 'giant ant'\n"},
    // A name without its ")" would take the next tile's lines for its own.
    {"a name that runs past its line", "a.txt",
     "A = (1, 2, 3)\n" + one_tile + solid_block("# tile 1 (killer bee", 'A') + one_tile, 1, 1,
     "unclosed tile name in text file {file} after 1 tiles\n", 1, 1},
    {"a name that runs to the end of the file", "a.txt", "A = (1, 2, 3)\n# tile 0 (killer", 1, 0,
     "unclosed tile name in text file {file} after 0 tiles\n", 1, 0},
    {"a missing name is checked as empty", "other.txt",
     "A = (1, 2, 3)\n" + solid_block("# tile 0", 'A'), 1, 1,
     "warning: for tile 0 (numbered 0) of other.txt,\n\tfound '' while expecting 'dark part of a "
     "room'\n"},
    {"an over-long name is cut to 255 characters", "objects.txt",
     "A = (1, 2, 3)\n" + solid_block("# tile 0 (" + long_name + ")", 'A'), 1, 1,
     "warning: for tile 0 (numbered 0) of objects.txt,\n\tfound '" + std::string(255, 'x') +
         "' while expecting 'strange object'\n"},
    {"file name case matters", "Monsters.txt", "A = (1, 2, 3)\n" + solid_block("# tile 0 (dog)", 'A'),
     1, 1, ""},
    {"backslash is no directory separator", "x\\monsters.txt",
     "A = (1, 2, 3)\n" + solid_block("# tile 0 (dog)", 'A'), 1, 1, ""},
    {"256 colour lines fit", "a.txt", many_colour_lines(256) + one_tile, 256, 1, ""},
};

TEST(TileTextReader, ReadsLenientLayoutsAndReportsBadBlocks)
{
    ScratchDir dir;
    for (const ReadCase &c : read_cases) {
        SCOPED_TRACE(c.label);
        const std::string path = dir.file(c.name);
        write_file(path, c.content);
        tile_pixels tile;
        fill(tile, {0, 0, 0});
        ReadResult r = read_all(path, tile);
        EXPECT_TRUE(r.opened);
        EXPECT_EQ(text::current().count, c.colors);
        EXPECT_EQ(r.tiles, c.tiles);
        std::string err = c.err;
        for (size_t at; (at = err.find("{file}")) != std::string::npos;)
            err.replace(at, 6, path);
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(text::text_file_problems(), c.problems);
        EXPECT_EQ(text::text_file_first_problem(), c.first);
        if (c.colors > 0 && c.colors < 256 && c.err.find("color") == std::string::npos) {
            for (const pixel &px : r.first_pixels)
                EXPECT_TRUE(same(px, current_entry(0)));
        }
    }
}

TEST(TileTextReader, FindsTheTileSetAfterTheLastSlash)
{
    ScratchDir dir;
    ASSERT_EQ(system(("mkdir -p " + testutil::quote(dir.file("art/x"))).c_str()), 0);
    const std::string path = dir.file("art/x/monsters.txt");
    write_file(path, "A = (1, 2, 3)\n" + solid_block("# tile 0 (dog)", 'A'));
    tile_pixels tile;
    EXPECT_EQ(read_all(path, tile).err,
              "warning: for tile 0 (numbered 0) of monsters.txt,\n\tfound 'dog' while expecting "
              "'giant ant'\n");
}

TEST(TileTextReader, GivesTheNameAndNumberOfTheHeaderReadLast)
{
    ScratchDir dir;
    const std::string path = dir.file("names.txt");
    const std::string long_name(300, 'n');
    write_file(path, "A = (1, 2, 3)\n" + solid_block("# tile 7 (gnome lord)", 'A') +
                         solid_block("# tile 2", 'A') +
                         solid_block("# tile 3 (" + long_name + ")", 'A') +
                         solid_block("# tile 4 (cut short", 'A'));
    text::main_colours().count = 0;
    tile_pixels tile;
    testing::internal::CaptureStderr();
    ASSERT_EQ(text::fopen_text_file(path.c_str(), "r"), 1);
    EXPECT_STREQ(text::text_tile_name(), "");
    EXPECT_EQ(text::text_tile_number(), -1);
    const struct { const char *name; int number; } expected[] = {
        {"gnome lord", 7}, {"", 2}};
    for (const auto &e : expected) {
        ASSERT_EQ(text::read_text_tile(tile), 1);
        EXPECT_STREQ(text::text_tile_name(), e.name);
        EXPECT_EQ(text::text_tile_number(), e.number);
    }
    ASSERT_EQ(text::read_text_tile(tile), 1);
    EXPECT_EQ(std::string(text::text_tile_name()), long_name.substr(0, 255));
    // A header whose name is not closed still tells what it held.
    EXPECT_EQ(text::read_text_tile(tile), 0);
    EXPECT_STREQ(text::text_tile_name(), "cut short");
    EXPECT_EQ(text::text_tile_number(), 4);
    text::fclose_text_file();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("unclosed tile name"), std::string::npos);
}

// Blocks in the written layout, read in one pass, among blocks laid out
// otherwise, which the scans read, across many fills of the reader's
// buffer: every pixel, name and number comes back, and a written block
// with a key that no colour line binds is read and reported as the scans
// do, the pixel keeping what the tile held.
TEST(TileTextReader, WrittenAndOtherLayoutsReadAlikeAcrossTheBuffer)
{
    ScratchDir dir;
    const std::string path = dir.file("mixed.txt");
    const std::string keys = "ABCD";
    const pixel colours[4] = {{0, 0, 0}, {255, 255, 0}, {1, 2, 3}, {250, 128, 7}};
    std::string text = "A = (0, 0, 0)\nB = (255, 255, 0)\nC = (1, 2, 3)\nD = (250, 128, 7)\n";
    const int tiles = 700;  // some 230 KB: the 64 KiB buffer is filled four times
    auto key_at = [](int t, int y, int x) { return (t * 5 + y * 3 + x * (t % 3 + 1)) % 4; };
    std::vector<std::string> names;
    for (int t = 0; t < tiles; t++) {
        std::string name = t == 300 ? std::string(255, 'x') : "tile name " + std::to_string(t * 7);
        std::string rows[16];
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                rows[y] += keys[static_cast<size_t>(key_at(t, y, x))];
        if (t == 400)
            rows[3][5] = '?';
        // Ten digits: more than the one pass takes.
        const int number = t == 500 ? 1234567890 : t * 2;
        std::string block;
        switch (t % 7) {
        case 3:  // CR LF line ends
            block = "# tile " + std::to_string(number) + " (" + name + ")\r\n{\r\n";
            for (const std::string &r : rows)
                block += "  " + r + "\r\n";
            block += "}\r\n";
            break;
        case 5:  // blanks anywhere, the keys spread over lines
            block = "#  tile\t" + std::to_string(number) + "  (" + name + ")\n\n  {";
            for (const std::string &r : rows)
                block += " " + r.substr(0, 5) + "\n\t" + r.substr(5);
            block += "\n}\n\n";
            break;
        default:
            block = "# tile " + std::to_string(number) + " (" + name + ")\n{\n";
            for (const std::string &r : rows)
                block += "  " + r + "\n";
            block += "}\n";
        }
        text += block;
        names.push_back(name);
    }
    write_file(path, text);
    text::main_colours().count = 0;
    testing::internal::CaptureStderr();
    ASSERT_EQ(text::fopen_text_file(path.c_str(), "r"), 1);
    tile_pixels tile, before;
    for (int t = 0; t < tiles; t++) {
        SCOPED_TRACE("tile " + std::to_string(t));
        std::memcpy(&before, &tile, sizeof tile);
        ASSERT_EQ(text::read_text_tile(tile), 1);
        EXPECT_EQ(text::text_tile_name(), names[static_cast<size_t>(t)]);
        EXPECT_EQ(text::text_tile_number(), t == 500 ? 1234567890 : t * 2);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                const pixel want = t == 400 && y == 3 && x == 5 ? before[y][x] : colours[key_at(t, y, x)];
                ASSERT_TRUE(same(tile[y][x], want)) << "row " << y << ", column " << x;
            }
    }
    EXPECT_EQ(text::read_text_tile(tile), 0);
    EXPECT_EQ(text::fclose_text_file(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "color ? not in colormap!\n");
    EXPECT_EQ(text::text_file_problems(), 1);
    EXPECT_EQ(text::text_file_first_problem(), 400);
}

TEST(TileTextReader, ReportsComponentsOutsideAByteAndKeepsTheLastBindingOfAKey)
{
    ScratchDir dir;
    const std::string path = dir.file("a.txt");
    write_file(path, "A = (-1, 300, 256)\nB = (1, 2, 3)\nC = (0, 255, 4294967296)\n"
                     "D = (0, 255, 2147483647)\nAB = (4, 5, 6)\n" + one_tile);
    tile_pixels tile;
    ReadResult r = read_all(path, tile);
    ASSERT_EQ(r.tiles, 1);
    // Values that wrap past 32 bits to something in range are caught too.
    EXPECT_EQ(r.err, "colour A of text file " + path + " has a value outside 0 to 255\n"
                     "colour C of text file " + path + " has a value outside 0 to 255\n"
                     "colour D of text file " + path + " has a value outside 0 to 255\n");
    EXPECT_EQ(text::text_file_problems(), 3);
    EXPECT_EQ(text::text_file_first_problem(), 0);
    EXPECT_EQ(text::current().count, 5);
    EXPECT_TRUE(same(tile[5][5], {4, 5, 6}));  // "AB" bound A again
    // The main colormap was empty, so it took every entry.
    EXPECT_EQ(text::main_colours().count, 5);
}

TEST(TileTextReader, RefusesAFileWithMoreColourLinesThanAColormapHolds)
{
    ScratchDir dir;
    const std::string path = dir.file("a.txt");
    write_file(path, many_colour_lines(257) + one_tile);
    text::current()[255].r = 77;
    tile_pixels tile;
    ReadResult r = read_all(path, tile);
    EXPECT_FALSE(r.opened);
    EXPECT_EQ(r.err, "too many colors in text file " + path + "\n");
    EXPECT_EQ(text::fclose_text_file(), -1);  // and it was not left open
    EXPECT_EQ(text::current()[255].r, 255);   // the 256th line, nothing past it
}

// The colour lines of `colours`, a file of no tiles.
std::string lines_of(const std::vector<pixel> &colours)
{
    std::string text;
    for (std::size_t i = 0; i < colours.size(); i++)
        text += std::string(1, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"[i % 62]) + " = (" +
                std::to_string(colours[i].r) + ", " + std::to_string(colours[i].g) + ", " +
                std::to_string(colours[i].b) + ")\n";
    return text;
}

TEST(Colormaps, MergeAppendsOnlyNewColoursUpToTheLimit)
{
    ScratchDir dir;
    palette main;
    kept_diagnostics said;
    text_reader reader(said, main);
    const auto read = [&](const char *name, const std::vector<pixel> &colours) {
        write_file(dir.file(name), lines_of(colours));
        ASSERT_EQ(reader.fopen_text_file(dir.file(name).c_str()), 1);
        ASSERT_EQ(reader.fclose_text_file(), 0);
    };
    read("a.txt", {{1, 1, 1}, {2, 2, 2}});  // the main palette is empty: it takes them
    read("b.txt", {{2, 2, 2}, {1, 1, 1}});
    EXPECT_EQ(main.count, 2);

    read("c.txt", {{3, 3, 3}, {1, 1, 1}, {3, 3, 3}});
    EXPECT_EQ(main.count, 3);  // the second 3 is found among those just added
    EXPECT_EQ(main[2].r, 3);
    EXPECT_EQ(said.take(), "");

    std::vector<pixel> full;
    for (int i = 0; i < 256; i++)
        full.push_back({static_cast<unsigned char>(i), 0, 0});
    main.count = 0;  // its owner empties it: the next file fills it
    read("full.txt", full);
    read("past.txt", {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}});
    EXPECT_EQ(said.take(), "Too many colors to merge -- excess ignored.\n"
                           "Too many colors to merge -- excess ignored.\n");
    EXPECT_EQ(main.count, 256);

    // init_colormap copies the count and the entries in use, no more.
    read("one.txt", {{9, 8, 7}});
    reader.init_colormap();
    EXPECT_EQ(main.count, 1);
    EXPECT_EQ(main[0].b, 7);
    EXPECT_EQ(main[1].r, 1);
}

TEST(TileTextReader, MergesEachFileIntoTheMainColormap)
{
    ScratchDir dir({{"a.txt", "A = (1, 1, 1)\nB = (2, 2, 2)\n"}, {"b.txt", "A = (2, 2, 2)\nB = (3, 3, 3)\n"}});
    tile_pixels tile;
    read_all(dir.file("a.txt"), tile);  // empties the main colormap first
    ASSERT_EQ(text::fopen_text_file(dir.file("b.txt").c_str(), "r"), 1);
    ASSERT_EQ(text::fclose_text_file(), 0);
    EXPECT_EQ(text::main_colours().count, 3);
    EXPECT_EQ(text::main_colours()[2].r, 3);
}

// What a reader of its own gives of a file: every tile's pixels, header
// name and number, its colour lines, its problems and its messages, kept.
struct OwnRead {
    std::vector<std::string> tiles, names;
    std::vector<int> numbers;
    std::string colours, keys, messages;
    int problems = 0, first_problem = -1, closed = 1;

    bool operator==(const OwnRead &o) const
    {
        return tiles == o.tiles && names == o.names && numbers == o.numbers && colours == o.colours &&
               keys == o.keys && messages == o.messages && problems == o.problems &&
               first_problem == o.first_problem && closed == o.closed;
    }
};

// A reader of its own, with its messages kept.
struct OwnReader {
    kept_diagnostics said;
    text_reader reader{said};
};

// Opens `path` in `own`'s reader.
void open_own(OwnReader &own, const std::string &path, OwnRead &r)
{
    text_reader &reader = own.reader;
    ASSERT_EQ(reader.fopen_text_file(path.c_str()), 1);
    const palette &c = reader.colours();
    for (int i = 0; i < c.count; i++)
        r.colours += {static_cast<char>(c[i].r), static_cast<char>(c[i].g), static_cast<char>(c[i].b)};
    r.keys.assign(reader.text_colour_line_keys(), static_cast<std::size_t>(c.count));
}

// Reads the next tile into `r`: false at the end.
bool read_own(OwnReader &own, OwnRead &r)
{
    text_reader &reader = own.reader;
    tile_pixels tile;
    fill(tile, {9, 9, 9});
    if (!reader.read_text_tile(tile))
        return false;
    r.tiles.emplace_back(reinterpret_cast<const char *>(&tile), sizeof tile);
    r.names.emplace_back(reader.text_tile_name());
    r.numbers.push_back(reader.text_tile_number());
    return true;
}

void close_own(OwnReader &own, OwnRead &r)
{
    text_reader &reader = own.reader;
    r.problems = reader.text_file_problems();
    r.first_problem = reader.text_file_first_problem();
    r.closed = reader.fclose_text_file();
    r.messages = own.said.take();
}

OwnRead read_alone(const std::string &path)
{
    OwnRead r;
    OwnReader reader;
    open_own(reader, path, r);
    while (read_own(reader, r)) {
    }
    close_own(reader, r);
    return r;
}

// Two files with messages of their own: names unlike the catalogue's in
// monsters.txt, a key no line binds (and so an end of the tiles) in
// objects.txt. Blocks in the written layout and laid out otherwise, so that
// both of the reader's ways are taken.
struct TwoFiles {
    ScratchDir dir;
    std::string first = dir.file("monsters.txt"), second = dir.file("objects.txt");
    TwoFiles(int tiles)
    {
        std::string a = "A = (1, 2, 3)\nB = (4, 5, 6)\n", b = "C = (7, 8, 9)\nD=(10,11,12)\n";
        for (int i = 0; i < tiles; i++) {
            a += solid_block("# tile " + std::to_string(i) + " (mon " + std::to_string(i) + ")", "AB"[i % 2]);
            std::string block = solid_block("# tile " + std::to_string(i), "CD"[i % 2]);
            if (i % 3 == 1)
                block.replace(block.find("{") + 1, 1, "\n ");  // no longer the written layout
            b += block;
        }
        std::string unbound = solid_block("# tile " + std::to_string(tiles) + " (x)", 'C');
        b += unbound.replace(unbound.find("{\n  ") + 4, 1, "Q");
        b += "unexpected\n";
        write_file(first, a);
        write_file(second, b);
    }
};

// Two readers of their own, read in turns, each give what reading its file
// alone gives, tiles, colour lines and messages, and leave the module's
// tables as they were.
TEST(TileTextReaders, TwoReadInTurnsEachGiveTheirOwnFile)
{
    TwoFiles files(5);
    const OwnRead first_alone = read_alone(files.first), second_alone = read_alone(files.second);
    EXPECT_EQ(first_alone.tiles.size(), 5u);
    EXPECT_EQ(first_alone.messages.find("warning: for tile 0 (numbered 0) of monsters.txt,\n\tfound 'mon 0' "
                                        "while expecting 'giant ant'\n"),
              0u);
    EXPECT_EQ(first_alone.problems, 0);
    EXPECT_EQ(second_alone.tiles.size(), 6u);
    EXPECT_EQ(second_alone.problems, 2);
    EXPECT_EQ(second_alone.first_problem, 5);
    EXPECT_NE(second_alone.messages.find("color Q not in colormap!\n"), std::string::npos);
    EXPECT_NE(second_alone.messages.find("unexpected text in text file " + files.second + " after 6 tiles\n"),
              std::string::npos);
    EXPECT_EQ(first_alone.messages.find("objects"), std::string::npos);

    set_current_colormap({{200, 201, 202}});
    text::init_colormap();
    OwnReader one, two;
    OwnRead first, second;
    open_own(one, files.first, first);
    open_own(two, files.second, second);
    for (bool more_one = true, more_two = true; more_one || more_two;) {
        more_one = more_one && read_own(one, first);
        more_two = more_two && read_own(two, second);
    }
    close_own(one, first);
    close_own(two, second);
    EXPECT_TRUE(first == first_alone);
    EXPECT_TRUE(second == second_alone);
    EXPECT_EQ(text::current().count, 1);
    EXPECT_TRUE(same(current_entry(0), {200, 201, 202}));
    EXPECT_EQ(text::main_colours().count, 1);
}

// The module's calls keep their file and their tables while readers of
// their own read: what they read is what they read with none beside them.
TEST(TileTextReaders, TheModulesCallsReadOnBesideThem)
{
    TwoFiles files(3);
    tile_pixels tile;
    const ReadResult alone = read_all(files.first, tile);
    text::main_colours().count = 0;
    testing::internal::CaptureStderr();
    ASSERT_EQ(text::fopen_text_file(files.first.c_str(), "r"), 1);
    ReadResult beside;
    while (text::read_text_tile(tile)) {
        beside.tiles++;
        beside.first_pixels.push_back(tile[0][0]);
        read_alone(files.second);
    }
    EXPECT_EQ(text::fclose_text_file(), 0);
    beside.err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(beside.tiles, alone.tiles);
    EXPECT_EQ(beside.err, alone.err);
    ASSERT_EQ(beside.first_pixels.size(), alone.first_pixels.size());
    for (std::size_t i = 0; i < alone.first_pixels.size(); i++)
        EXPECT_TRUE(same(beside.first_pixels[i], alone.first_pixels[i]));
    EXPECT_EQ(text::current().count, 2);
    EXPECT_TRUE(same(current_entry(1), {4, 5, 6}));
    EXPECT_EQ(std::string(text::text_colour_line_keys(), 2), "AB");
    EXPECT_EQ(text::text_file_problems(), 0);
}

// Readers on threads of their own, at once, over files of many buffers.
TEST(TileTextReaders, ReadAtOnceOnThreadsGiveWhatEachGivesAlone)
{
    TwoFiles files(3000);
    const OwnRead first_alone = read_alone(files.first), second_alone = read_alone(files.second);
    OwnRead first, second;
    std::thread other([&] { second = read_alone(files.second); });
    first = read_alone(files.first);
    other.join();
    EXPECT_TRUE(first == first_alone);
    EXPECT_TRUE(second == second_alone);
    EXPECT_EQ(second.tiles.size(), 3001u);
}

// A file read by a reader of its own and written again by a writer of its
// own, tile by tile: names as read, the colour lines and keys as read;
// the second kind through the tiles' indexes, with one pixel at the end of
// a colour the lines lack, which the writer tells of.
struct Copy {
    kept_diagnostics read_said, write_said;
    text_reader reader{read_said};
    text_writer writer{write_said};
    bool indexes;
    palette table;
    std::string keys, name;

    explicit Copy(bool through_indexes) : indexes(through_indexes) {}

    void open(const std::string &in, const std::string &out)
    {
        ASSERT_EQ(reader.fopen_text_file(in.c_str()), 1);
        table = reader.colours();
        keys.assign(reader.text_colour_line_keys(), static_cast<std::size_t>(table.count));
        writer.text_line_keys(keys.c_str());
        ASSERT_EQ(writer.fopen_text_file(out.c_str(), table), 1);
        pixel colours[MAXCOLORMAPSIZE];
        for (int i = 0; i < MAXCOLORMAPSIZE; i++)
            colours[i] = i < table.count ? table[i] : pixel{250, 0, 250};
        writer.text_index_keys(colours);
    }

    // Copies the next tile: false at the end.
    bool step()
    {
        tile_pixels pixels;
        tile_indexes entries;
        if (!(indexes ? reader.read_text_tile(entries) : reader.read_text_tile(pixels)))
            return false;
        name = reader.text_tile_name();
        writer.text_next_tile_name(name.c_str());
        EXPECT_EQ(indexes ? writer.write_text_tile(entries) : writer.write_text_tile(pixels), 1);
        return true;
    }

    // What the copy came to: its messages, read and written, and the
    // writer's problems.
    std::string close()
    {
        if (indexes) {
            tile_indexes entries = {};
            entries[3][4] = 200;
            writer.write_text_tile(entries);
        }
        std::string said = "problems " + std::to_string(reader.text_file_problems()) + " " +
                           std::to_string(writer.text_file_problems()) + " first " +
                           std::to_string(writer.text_file_first_problem()) + "\n";
        EXPECT_EQ(reader.fclose_text_file(), 0);
        EXPECT_EQ(writer.fclose_text_file(), 0);
        return said + read_said.take() + "--\n" + write_said.take();
    }
};

// Two writers of their own, fed in turns by two readers of their own, each
// write what writing alone writes, and tell what it tells; the module's
// tables are not theirs.
TEST(TileTextWriters, TwoWrittenInTurnsEachGiveTheirOwnFile)
{
    TwoFiles files(40);
    ScratchDir alone_dir, turns_dir;
    set_current_colormap({{200, 201, 202}});
    text::init_colormap();
    const std::string names[2] = {"monsters.txt", "objects.txt"};
    const std::string inputs[2] = {files.first, files.second};

    std::string alone_said[2];
    for (int k = 0; k < 2; k++) {
        Copy copy(k == 1);
        copy.open(inputs[k], alone_dir.file(names[k]));
        while (copy.step()) {
        }
        alone_said[k] = copy.close();
    }
    ASSERT_EQ(output_commit(), 0);

    Copy first(false), second(true);
    first.open(inputs[0], turns_dir.file(names[0]));
    second.open(inputs[1], turns_dir.file(names[1]));
    for (bool more_first = true, more_second = true; more_first || more_second;) {
        more_first = more_first && first.step();
        more_second = more_second && second.step();
    }
    const std::string turns_said[2] = {first.close(), second.close()};
    ASSERT_EQ(output_commit(), 0);

    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE(names[k]);
        const std::string alone = read_file(alone_dir.file(names[k]));
        EXPECT_EQ(read_file(turns_dir.file(names[k])), alone);
        EXPECT_EQ(turns_said[k], alone_said[k]);
        EXPECT_EQ(alone.find(k == 0 ? "# tile 0 (mon 0)\n" : "# tile 0\n"), k == 0 ? 28u : 31u);  // after the colour lines
    }
    EXPECT_EQ(alone_said[0], "problems 0 0 first -1\n" + std::string(alone_said[0], 22, std::string::npos));
    EXPECT_NE(alone_said[1].find("problems 2 1 first 41\n"), std::string::npos);
    EXPECT_NE(alone_said[1].find("--\ncolor not in colormap!\n"), std::string::npos);
    EXPECT_EQ(text::main_colours().count, 1);
    EXPECT_EQ(text::main_colours()[0].r, 200);
}

}  // namespace
