// sheetpaint from its command line: exit status, standard error word for
// word, and the sheet's bytes, each run in a fresh scratch directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testutil.h"
#include "tilemap.h"
#include "tools.h"

using namespace testutil;

namespace {

const std::string data_dir = TEST_DATA_DIR;
const std::string usage = "usage: sheetpaint [-w tiles-across] [-t R,G,B] [--if-changed] sheet txtfile ...\n";

struct rgb {
    unsigned char r, g, b;
    bool operator==(const rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};
using tile = std::vector<rgb>;  // 256 pixels, row by row

// A tile text file of `count` tiles over `colours`, each tile a different
// blocky pattern, and the RGB tiles a reader must get from it.
struct TileFile {
    std::string text;
    std::vector<tile> tiles;
};

TileFile make_tile_file(int count, const std::vector<rgb> &colours, int seed, int set = 0)
{
    TileFile f;
    for (size_t i = 0; i < colours.size(); i++)
        f.text += std::string(1, keys[i]) + " = (" + std::to_string(colours[i].r) + ", " +
                  std::to_string(colours[i].g) + ", " + std::to_string(colours[i].b) + ")\n";
    const int n = static_cast<int>(colours.size());
    for (int t = 0; t < count; t++) {
        const tile_name catalogue = tilename(set, t);
        const char *name = set ? catalogue.c_str() : "unknown";
        f.text += "# tile " + std::to_string(t) + " (" + (name ? name : "null") + ")\n{\n";
        tile pixels;
        for (int y = 0; y < 16; y++) {
            f.text += "  ";
            for (int x = 0; x < 16; x++) {
                int k = (seed + t * 7 + (y / 4) * 3 + (x / 4) + (x == y ? 1 : 0)) % n;
                f.text += keys[static_cast<size_t>(k)];
                pixels.push_back(colours[static_cast<size_t>(k)]);
            }
            f.text += "\n";
        }
        f.text += "}\n";
        f.tiles.push_back(pixels);
    }
    return f;
}

// The sheet that painting `tiles` must give: strips of `across` tiles, the
// empty slots of the last one striped with `even` and `odd`.
std::string model_sheet(const std::vector<tile> &tiles, int across, rgb even, rgb odd)
{
    const int strips = static_cast<int>((tiles.size() + static_cast<size_t>(across) - 1) /
                                        static_cast<size_t>(across));
    const int width = across * 16;
    char header[64];
    std::snprintf(header, sizeof header, "P6 %03d %03d 255\n", width, strips * 16);
    std::string sheet = header;
    for (int row = 0; row < strips * 16; row++)
        for (int col = 0; col < width; col++) {
            size_t t = static_cast<size_t>((row / 16) * across + col / 16);
            rgb px = t < tiles.size() ? tiles[t][static_cast<size_t>((row % 16) * 16 + col % 16)]
                                      : (col % 2 == 0 ? even : odd);
            sheet += static_cast<char>(px.r);
            sheet += static_cast<char>(px.g);
            sheet += static_cast<char>(px.b);
        }
    return sheet;
}

std::vector<tile> concat(std::vector<tile> a, const std::vector<tile> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<rgb> four = {{0, 0, 0}, {255, 255, 255}, {200, 30, 40}, {10, 120, 250}};

TEST(Sheetpaint, PaintsTheExampleTileIntoAOneStripSheet)
{
    ScratchDir dir({{"diamond.txt", read_file(data_dir + "/diamond.txt")}});
    auto r = run_in(dir.path(), sheetpaint + " sheet.ppm diamond.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string sheet = read_file(dir.file("sheet.ppm"));
    ASSERT_EQ(sheet.size(), 15375u);
    EXPECT_EQ(sheet.substr(0, 15), "P6 320 016 255\n");
    // Row 7 of the tile is black, 14 yellow, black; then the filler from
    // column 16: entry 0 (black) first, entry 1 (yellow) next.
    const size_t row7 = 15 + 7 * 320 * 3;
    EXPECT_EQ(sheet.substr(row7, 6), std::string("\0\0\0\xff\xff\0", 6));
    EXPECT_EQ(sheet.substr(row7 + 16 * 3, 6), std::string("\0\0\0\xff\xff\0", 6));
    EXPECT_EQ(sheet.substr(15 + 16 * 3, 6), std::string("\0\0\0\xff\xff\0", 6));
}

struct LayoutCase {
    const char *label;
    std::string options;             // before the sheet name
    std::vector<int> tiles_per_file;  // one tile text file each
    int across;
};

TEST(Sheetpaint, LaysTilesOutAcrossFilesInStrips)
{
    const LayoutCase cases[] = {
        {"one tile", "", {1}, 20},
        {"exact multiple: no filler", "", {40}, 20},
        {"two files of 15 share the strips", "", {15, 15}, 20},
        {"one tile across", "-w 1 ", {3}, 1},
        {"narrow sheet, a file with no tiles between", "-w 3 ", {4, 0, 4}, 3},
        {"blanks before the count", "-w ' 7' ", {9}, 7},
        {"62 strips: the header keeps its length", "-w 1 ", {62}, 1},
        {"63 strips: a four-digit height", "-w 1 ", {63}, 1},
        {"65 strips with a partial last strip", "-w 2 ", {129}, 2},
        {"the count joined to -w", "-w8 ", {9}, 8},
        {"-w twice: the last count", "-w 3 -w5 ", {7}, 5},
        {"-- after the options", "-w 2 -- ", {3}, 2},
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        std::string command = sheetpaint + " " + c.options + "sheet.ppm";
        std::vector<tile> all;
        std::vector<rgb> colours = four;
        for (size_t i = 0; i < c.tiles_per_file.size(); i++) {
            // Each file has its own colours; the filler takes the last one's.
            colours[0] = {static_cast<unsigned char>(i * 50), 1, 2};
            colours[1] = {3, static_cast<unsigned char>(i * 60), 4};
            TileFile f = make_tile_file(c.tiles_per_file[i], colours, static_cast<int>(i));
            const std::string name = "f" + std::to_string(i) + ".txt";
            write_file(dir.file(name), f.text);
            command += " " + name;
            all = concat(all, f.tiles);
        }
        auto r = run_in(dir.path(), command);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(dir.file("sheet.ppm")), model_sheet(all, c.across, colours[0], colours[1]));
    }
}

TEST(Sheetpaint, PaintsAllTheCataloguesTilesWithoutAWarning)
{
    ScratchDir dir;
    const std::vector<rgb> colours = {{0, 0, 0}, {20, 40, 60}, {250, 250, 0}, {90, 0, 90}};
    TileFile monsters = make_tile_file(585, colours, 1, 1);
    TileFile objects = make_tile_file(503, colours, 2, 2);
    TileFile other = make_tile_file(212, colours, 3, 3);
    write_file(dir.file("monsters.txt"), monsters.text);
    write_file(dir.file("objects.txt"), objects.text);
    write_file(dir.file("other.txt"), other.text);
    auto r = run_in(dir.path(), sheetpaint + " all.ppm monsters.txt objects.txt other.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string sheet = read_file(dir.file("all.ppm"));
    EXPECT_EQ(sheet.substr(0, 16), "P6 320 1040 255\n");
    EXPECT_EQ(sheet, model_sheet(concat(concat(monsters.tiles, objects.tiles), other.tiles), 20,
                                 colours[0], colours[1]));
}

TEST(Sheetpaint, FillerUsesEntryOneAsItStands)
{
    ScratchDir dir({{"two.txt", "A = (1, 2, 3)\nB = (4, 5, 6)\n"}});
    TileFile one = make_tile_file(1, {{7, 8, 9}}, 0);
    write_file(dir.file("one.txt"), one.text);

    // Entry 1 keeps what the earlier file left there.
    auto r = run_in(dir.path(), sheetpaint + " s.ppm two.txt one.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir.file("s.ppm")), model_sheet(one.tiles, 20, {7, 8, 9}, {4, 5, 6}));

    // No file ever set it: black.
    r = run_in(dir.path(), sheetpaint + " s.ppm one.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir.file("s.ppm")), model_sheet(one.tiles, 20, {7, 8, 9}, {0, 0, 0}));
}

// A malformed tile ends its file; the next file follows and every problem
// is reported, but the run fails and the old sheet stays as it was.
TEST(Sheetpaint, AMalformedFileFailsTheRunAfterEveryFileIsRead)
{
    ScratchDir dir;
    TileFile a = make_tile_file(3, four, 0);
    TileFile b = make_tile_file(2, four, 5);
    // Break the second block of a: its "{" becomes "["; and give b a key
    // without a colour line.
    size_t second = a.text.find("# tile 1");
    a.text[a.text.find('{', second)] = '[';
    b.text[b.text.find("{\n  ", b.text.find("# tile 1")) + 5] = '#';
    write_file(dir.file("a.txt"), a.text);
    write_file(dir.file("b.txt"), b.text);
    write_file(dir.file("good.txt"), make_tile_file(2, four, 1).text);
    write_file(dir.file("s.ppm"), "an older sheet");
    auto r = run_in(dir.path(), sheetpaint + " s.ppm a.txt good.txt b.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "didn't find expected '{'\n"
                     "color # not in colormap!\n"
                     "errors in text file a.txt, the first in tile 1\n"
                     "errors in text file b.txt, the first in tile 1\n"
                     "sheet s.ppm not written: the tile text files have errors\n");
    EXPECT_EQ(read_file(dir.file("s.ppm")), "an older sheet");
    EXPECT_EQ(testutil::list_dir(dir.path()),
              (std::vector<std::string>{"a.txt", "b.txt", "good.txt", "s.ppm"}));
}

struct FailureCase {
    const char *label;
    std::string args;
    std::string err;
};

// Each failure leaves no sheet, and no temporary file, behind.
TEST(Sheetpaint, FailsWithAMessageAndExitStatusOne)
{
    const std::string across = "tiles across must be a whole number from 1 to 44739242\n";
    const FailureCase cases[] = {
        {"no arguments", "", usage},
        {"-w alone", "-w", usage},
        {"-w with a count and a sheet only", "-w 3 s.ppm", usage},
        {"a sheet and no tile file", "s.ppm", usage},
        {"-w 0", "-w 0 s.ppm a.txt", across + usage},
        {"-w without digits", "-w x s.ppm a.txt", across + usage},
        {"-w negative", "-w -4 s.ppm a.txt", across + usage},
        {"-w with a plus sign", "-w +8 s.ppm a.txt", across + usage},
        {"-w joined to a bad count", "-w8x s.ppm a.txt", across + usage},
        {"a bad count before a good one", "-w 0 -w 3 s.ppm a.txt", across + usage},
        {"an unknown option", "-q s.ppm a.txt", usage},
        {"an unknown option after -w", "-w 3 -q s.ppm a.txt", usage},
        {"an unknown letter before -w in its argument", "-qw3 s.ppm a.txt", usage},
        {"a long option", "--width=3 s.ppm a.txt", usage},
        {"-w alone after -w", "-w 3 -w", usage},
        {"-w joined to its count, then one name", "-w5 a.txt", usage},
        {"-w with a letter after its digits", "-w 8x s.ppm a.txt", across + usage},
        {"-w with an exponent", "-w 1e3 s.ppm a.txt", across + usage},
        {"-w with a blank after its digits", "-w '8 ' s.ppm a.txt", across + usage},
        {"-w one past the widest", "-w 44739243 s.ppm a.txt", across + usage},
        {"-w far too wide", "-w 99999999999999999999 s.ppm a.txt", across + usage},
        {"-w 2147483647", "-w 2147483647 s.ppm a.txt", across + usage},
        {"first tile file missing", "s.ppm nope.txt", "cannot open text file nope.txt\n"},
        {"sheet in a missing directory", "no/s.ppm a.txt", "cannot open ppm file no/s.ppm\n"},
        {"first file without colour lines", "s.ppm empty.txt", "no colormap set yet\n"},
        {"sheet on a full disk", "/dev/full a.txt", "error writing ppm file /dev/full\n"},
        // Not even root may create files there.
        {"sheet where nothing can be created", "/proc/s.ppm a.txt",
         "cannot open ppm file /proc/s.ppm\n"},
        {"a directory as the sheet", ". a.txt", "cannot open ppm file .\n"},
        {"a directory as the tile file", "s.ppm .", "cannot open text file .\n"},
        {"a directory as a later tile file", "s.ppm a.txt .", "cannot open text file .\n"},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir({{"a.txt", make_tile_file(3, four, 0).text}, {"empty.txt", make_tile_file(0, {}, 0).text}});
        auto r = run_in(dir.path(), sheetpaint + " " + c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(file_exists(dir.file("s.ppm")));
        EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
        // Nor a sheet under another name, such as an option's.
        EXPECT_EQ(testutil::list_dir(dir.path()), (std::vector<std::string>{"a.txt", "empty.txt"}));
    }
}

// Name warnings are only warnings: the sheet is painted.
TEST(Sheetpaint, PaintsTheSheetDespiteNameWarnings)
{
    const std::string colours = "A = (1, 2, 3)\nB = (4, 5, 6)\n";
    const std::string rows = [] {
        std::string s;
        for (int i = 0; i < 16; i++)
            s += "  AAAAAAAAAAAAAAAA\n";
        return s;
    }();
    ScratchDir dir({{"monsters.txt",
                     colours + "# tile 0 (giant ant)\n{\n" + rows + "}\n# tile 1 (killer wasp)\n{\n" + rows + "}\n"}});
    auto r = run_in(dir.path(), sheetpaint + " s.ppm monsters.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "warning: for tile 1 (numbered 1) of monsters.txt,\n\tfound 'killer wasp' while "
                     "expecting 'killer bee'\n");
    std::vector<tile> painted(2, tile(256, rgb{1, 2, 3}));
    EXPECT_EQ(read_file(dir.file("s.ppm")), model_sheet(painted, 20, {1, 2, 3}, {4, 5, 6}));
}

// One tile inserted early in a catalogue file shifts every later name: ten
// warnings, then one line for the rest; a tile a merge left as one side of
// a conflict is told of too. Neither fails the run.
TEST(Sheetpaint, SumsUpNameWarningsAndToldOfConflicts)
{
    std::string text = "A = (1, 2, 3)\nB = (4, 5, 6)\n";
    for (int t = 0; t < 30; t++) {
        const tile_name name = tilename(1, t + 1);  // each tile's name one place on
        text += "# tile " + std::to_string(t) + " (" + (t == 2 ? std::string("giant beetle [conflict: ours]") : name.c_str()) + ")\n{\n";
        for (int i = 0; i < 16; i++)
            text += "  AAAAAAAABBBBBBBB\n";
        text += "}\n";
    }
    ScratchDir dir({{"monsters.txt", text}});
    const auto r = run_in(dir.path(), sheetpaint + " s.png monsters.txt");
    EXPECT_EQ(r.status, 0);
    std::string want;
    for (int t = 0; t < 10; t++) {
        const std::string found = t == 2 ? "giant beetle [conflict: ours]" : tilename(1, t + 1).c_str();
        want += "warning: for tile " + std::to_string(t) + " (numbered " + std::to_string(t) +
                ") of monsters.txt,\n\tfound '" + found + "' while expecting '" + tilename(1, t).c_str() + "'\n";
        if (t == 2)
            want += "warning: tile 2 of text file monsters.txt is a merge conflict still to resolve: " + found + "\n";
    }
    want += "warning: 20 more tiles of monsters.txt have names other than the catalogue's\n";
    EXPECT_EQ(r.err, want);
    EXPECT_TRUE(testutil::file_exists(dir.file("s.png")));
}

struct MalformedCase {
    const char *label;
    std::string text;  // of the one tile text file, t.txt
    std::string err;   // the reader's own messages, before the summary
    int first;         // the tile of the first problem
};

// Each slip an artist makes fails the run with the reader's message, the
// place of the first problem and the refusal, and leaves the old sheet. The
// file comes after a good one, so that it need not give the colormap.
TEST(Sheetpaint, EverySlipInATileFileFailsTheRun)
{
    const std::string colours = "A = (1, 2, 3)\nB = (4, 5, 6)\n";
    std::string rows;
    for (int i = 0; i < 16; i++)
        rows += "  AAAAAAAAAAAAAAAA\n";
    const std::string good = "# tile 0 (x)\n{\n" + rows + "}\n";
    const std::string second = "# tile 1 (x)\n{\n" + rows + "}\n";
    const std::string unexpected = "unexpected text in text file t.txt after 1 tiles\n";
    std::string one_short = rows;
    one_short.erase(2, 1);
    std::string unknown_key = rows;
    unknown_key[5] = 'Q';
    const MalformedCase cases[] = {
        {"a typo in a header", colours + good + "# tiel 1 (newt)\n{\n" + rows + "}\n", unexpected, 1},
        {"a blank before a comma", "A = (1, 2, 3)\nB = (0 , 0, 0)\n" + good,
         "unexpected text in text file t.txt after 0 tiles\n", 0},
        {"stray text between tiles", colours + good + "oops\n" + second, unexpected, 1},
        {"a file that starts with a blank", " " + colours + good,
         "unexpected text in text file t.txt after 0 tiles\n", 0},
        {"a row one key short", colours + good + "# tile 1 (x)\n{\n" + one_short + "}\n" + good,
         "color } not in colormap!\ndidn't find expected '}'\n", 1},
        {"an unknown key", colours + good + "# tile 1 (x)\n{\n" + unknown_key + "}\n",
         "color Q not in colormap!\n", 1},
        {"end of file inside a block", colours + good + "# tile 1 (x)\n{\n" + rows.substr(0, 40),
         "unexpected EOF\n", 1},
        {"a block without its {", colours + good + "# tile 1 (x)\n" + rows + "}\n" + good,
         "didn't find expected '{'\n", 1},
        {"a name without its )", colours + good + "# tile 1 (newt\n{\n" + rows + "}\n" + good,
         "unclosed tile name in text file t.txt after 1 tiles\n", 1},
        {"a component outside 0 to 255", "A = (300, -1, 7)\nB = (4, 5, 6)\n" + good,
         "colour A of text file t.txt has a value outside 0 to 255\n", 0},
    };
    for (const MalformedCase &c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir({{"good.txt", make_tile_file(3, four, 0).text}, {"t.txt", c.text}, {"s.ppm", "an older sheet"}});
        auto r = run_in(dir.path(), sheetpaint + " s.ppm good.txt t.txt");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err + "errors in text file t.txt, the first in tile " +
                             std::to_string(c.first) +
                             "\nsheet s.ppm not written: the tile text files have errors\n");
        EXPECT_EQ(read_file(dir.file("s.ppm")), "an older sheet");
        EXPECT_EQ(testutil::list_dir(dir.path()),
                  (std::vector<std::string>{"good.txt", "s.ppm", "t.txt"}));
    }
}

TEST(Sheetpaint, SumsUpAFloodOfProblems)
{
    // 300 tiles whose keys have no colour line: 76,800 problems, of which
    // the first 100 are shown.
    std::string text = "A = (1, 2, 3)\n";
    for (int t = 0; t < 300; t++) {
        text += "# tile " + std::to_string(t) + " (x)\n{\n";
        for (int i = 0; i < 16; i++)
            text += "  BBBBBBBBBBBBBBBB\n";
        text += "}\n";
    }
    ScratchDir dir({{"t.txt", text}});
    auto r = run_in(dir.path(), sheetpaint + " s.ppm t.txt");
    EXPECT_EQ(r.status, 1);
    std::string expected;
    for (int i = 0; i < 100; i++)
        expected += "color B not in colormap!\n";
    expected += "errors in text file t.txt, the first in tile 0\n"
                "76700 more problems in text file t.txt not shown\n"
                "sheet s.ppm not written: the tile text files have errors\n";
    EXPECT_EQ(r.err, expected);
    EXPECT_FALSE(file_exists(dir.file("s.ppm")));
}

TEST(Sheetpaint, ReadsAFileSavedWithAByteOrderMark)
{
    ScratchDir dir;
    TileFile f = make_tile_file(2, four, 0);
    write_file(dir.file("a.txt"), "\xef\xbb\xbf" + f.text);
    auto r = run_in(dir.path(), sheetpaint + " s.ppm a.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir.file("s.ppm")), model_sheet(f.tiles, 20, four[0], four[1]));
}

// Colour lines past what a colormap holds: a file of more than 256 is
// refused; colours merged past 256 are dropped, one message each.
TEST(Sheetpaint, KeepsColormapsWithinTheirLimit)
{
    ScratchDir dir;
    std::string lines;
    for (int i = 0; i < 256; i++)
        lines += "A = (" + std::to_string(i) + ", 7, 7)\n";
    write_file(dir.file("full.txt"), lines);
    write_file(dir.file("over.txt"), lines + "B = (0, 0, 0)\n");
    TileFile two = make_tile_file(1, {{1, 1, 1}, {2, 2, 2}}, 0);
    write_file(dir.file("two.txt"), two.text);

    auto r = run_in(dir.path(), sheetpaint + " s.ppm over.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "too many colors in text file over.txt\n");
    EXPECT_FALSE(file_exists(dir.file("s.ppm")));

    r = run_in(dir.path(), sheetpaint + " s.ppm full.txt two.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Too many colors to merge -- excess ignored.\n"
                     "Too many colors to merge -- excess ignored.\n");
    EXPECT_EQ(read_file(dir.file("s.ppm")), model_sheet(two.tiles, 20, {1, 1, 1}, {2, 2, 2}));
}

TEST(Sheetpaint, FailsOnAStripThatDoesNotFitInMemory)
{
#ifdef TILES_SANITIZE
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
    ScratchDir dir({{"a.txt", make_tile_file(1, four, 0).text}, {"s.ppm", "an older sheet"}});
    // A strip row of 300,000 tiles is 14,400,000 bytes; 16 of them are
    // within the budget but do not fit in 200 MB of address space.
    auto r = run_in(dir.path(), "ulimit -v 200000 && " + sheetpaint + " -w 300000 s.ppm a.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, " ERROR:  Memory allocation failure; cannot get 14400000 bytes\n");
    // The failed run discards the sheet begun: the old one is as it was.
    EXPECT_EQ(read_file(dir.file("s.ppm")), "an older sheet");
    EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
#endif
}

TEST(Sheetpaint, KeepsAnOldSheetWhenTheFirstFileHasNoColours)
{
    ScratchDir dir({{"s.ppm", "an older sheet"}, {"empty.txt", ""}});
    auto r = run_in(dir.path(), sheetpaint + " s.ppm empty.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "no colormap set yet\n");
    EXPECT_EQ(read_file(dir.file("s.ppm")), "an older sheet");
    EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
}

TEST(Sheetpaint, LeavesNoSheetWhenALaterFileIsMissing)
{
    ScratchDir dir({{"a.txt", make_tile_file(5, four, 0).text}});
    // Two full strips written, then the end.
    auto r = run_in(dir.path(), sheetpaint + " -w 2 s.ppm a.txt gone.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "cannot open text file gone.txt\n");
    EXPECT_FALSE(file_exists(dir.file("s.ppm")));
    EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});

    // A sheet grown past 62 strips, whose strips have moved to make room
    // for its longer height.
    write_file(dir.file("tall.txt"), make_tile_file(63, four, 1).text);
    r = run_in(dir.path(), sheetpaint + " -w 1 s.ppm tall.txt gone.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "cannot open text file gone.txt\n");
    EXPECT_FALSE(file_exists(dir.file("s.ppm")));
    EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
}

// A tile text file whose tiles are written as tokens: "*" a blocky tile of
// keys A to D (no stripes anywhere), two keys one-pixel vertical stripes of
// the first in the even columns and the second in the odd ones, three keys
// the same with the odd columns taking the second key in even rows and the
// third in odd ones.
std::string striped_file(const std::string &colour_lines, const std::vector<std::string> &tiles)
{
    std::string text = colour_lines;
    for (size_t t = 0; t < tiles.size(); t++) {
        const std::string &kind = tiles[t];
        text += "# tile " + std::to_string(t) + " (unknown)\n{\n";
        for (int y = 0; y < 16; y++) {
            text += "  ";
            for (int x = 0; x < 16; x++) {
                if (kind == "*")
                    text += keys[static_cast<size_t>((x / 4 + (y / 4) * 3 + static_cast<int>(t)) % 4)];
                else if (x % 2 == 0)
                    text += kind[0];
                else
                    text += kind[kind.size() == 3 && y % 2 ? 2 : 1];
            }
            text += "\n";
        }
        text += "}\n";
    }
    return text;
}

size_t tile_count(const std::string &text)
{
    size_t n = 0;
    for (size_t at = text.find("# tile"); at != std::string::npos; at = text.find("# tile", at + 1))
        n++;
    return n;
}

std::string lookalike_warning(int tile, const std::string &file)
{
    return "warning: tile " + std::to_string(tile) + " of text file " + file +
           " looks like the filler: it will not come back from the sheet\n";
}

// The tiles that sheetcut would take for the filler are warned of, each by
// its own file and position, and sheetcut does drop exactly those; a
// striped tile that another tile follows, or striped in colours other than
// the filler's, is a tile and no warning.
TEST(Sheetpaint, WarnsOfTilesThatWouldReadBackAsFiller)
{
    const std::string lines =
        "A = (0, 0, 0)\nB = (255, 255, 255)\nC = (200, 40, 30)\nD = (30, 90, 200)\n";
    struct File {
        std::string name;
        std::string colour_lines;
        std::vector<std::string> tiles;
    };
    struct Case {
        const char *label;
        std::string command;  // options and the sheet
        std::vector<File> files;
        std::string warnings;
        int tiles_cut;  // by sheetcut from the sheet; -1: not cut
    };
    const Case cases[] = {
        {"a last tile drawn like the filler after it", "s.png", {{"a.txt", lines, {"*", "*", "AB"}}},
         lookalike_warning(2, "a.txt"), 2},
        {"the same in a GIF", "s.gif", {{"a.txt", lines, {"*", "*", "AB"}}},
         lookalike_warning(2, "a.txt"), 2},
        {"the same in a PPM, painted from the tiles' colours", "s.ppm",
         {{"a.txt", lines, {"*", "*", "AB"}}}, lookalike_warning(2, "a.txt"), -1},
        {"a striped tile in the middle", "s.png", {{"a.txt", lines, {"*", "AB", "*"}}}, "", 3},
        {"a full last strip ending in two striped tiles of one pair", "-w 4 s.png",
         {{"a.txt", lines, {"*", "*", "CD", "CD"}}},
         lookalike_warning(2, "a.txt") + lookalike_warning(3, "a.txt"), 2},
        {"a full last strip ending in striped tiles of two pairs", "-w 4 s.png",
         {{"a.txt", lines, {"*", "*", "AB", "CD"}}}, lookalike_warning(3, "a.txt"), 3},
        {"striped tiles at the end of the strip before the last", "-w 2 s.png",
         {{"a.txt", lines, {"*", "AB", "AB"}}}, lookalike_warning(2, "a.txt"), 2},
        {"stripes in colours other than the filler's before it", "s.png",
         {{"a.txt", lines, {"*", "CD"}}}, "", 2},
        {"a run on into the next file, past one with no tiles", "s.png",
         {{"a.txt", lines, {"*", "AB"}}, {"none.txt", lines, {}}, {"b.txt", lines, {"AB"}}},
         lookalike_warning(1, "a.txt") + lookalike_warning(0, "b.txt"), 1},
        {"the same run painted from the tiles' colours", "s.ppm",
         {{"a.txt", lines, {"*", "AB"}}, {"none.txt", lines, {}}, {"b.txt", lines, {"AB"}}},
         lookalike_warning(1, "a.txt") + lookalike_warning(0, "b.txt"), -1},
        {"stripes through two lines of one colour", "s.png",
         {{"a.txt", lines + "E = (255, 255, 255)\n", {"*", "ABE"}}}, lookalike_warning(1, "a.txt"),
         1},
        // Filler of one colour is no pattern: its slots come back as tiles.
        {"filler of one colour", "s.png",
         {{"a.txt", "A = (9, 9, 9)\nB = (9, 9, 9)\nC = (200, 40, 30)\nD = (30, 90, 200)\n",
           {"*", "CD"}}},
         "", 20},
        {"a page is not cut", "page.html", {{"a.txt", lines, {"*", "*", "AB"}}}, "", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        std::string command = sheetpaint + " " + c.command;
        for (const File &f : c.files) {
            write_file(dir.file(f.name), striped_file(f.colour_lines, f.tiles));
            command += " " + f.name;
        }
        auto r = run_in(dir.path(), command);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.warnings);
        if (c.tiles_cut < 0)
            continue;
        const std::string sheet = c.command.substr(c.command.rfind(' ') + 1);
        r = run_in(dir.path(), sheetcut + " " + sheet + " cut.txt");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(tile_count(read_file(dir.file("cut.txt"))), static_cast<size_t>(c.tiles_cut));
    }
}

}  // namespace
