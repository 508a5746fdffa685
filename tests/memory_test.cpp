// The memory budget: every buffer whose size the input chooses is weighed
// before it is allocated, so that a sheet, a -w count or a tile text file
// that asks too much is refused at once with its message, and what stays
// within the limits runs. The tools run in 300 MiB of address space, the
// most a run may take: a check that came too late, or a buffer larger
// than counted, would end in a failed allocation instead. sheetpaint's
// widest and tallest sheets are cut back by sheetcut.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gifbuild.h"
#include "testutil.h"
#include "tools.h"

using namespace gifbuild;
using namespace testutil;

namespace {

const std::string limited = "ulimit -v 307200 && ";

// --- PNG headers of any size ----------------------------------------------------

constexpr int TRUECOLOUR = 2;
constexpr int INDEXED = 3;

// A PNG that declares `width` x `height`, its image data a zlib stream of
// 64 zero bytes in a stored block: far too short for any of these sizes.
std::string declared_png(std::uint32_t width, std::uint32_t height, int type, bool interlaced)
{
    const std::string ihdr = be32(width) + be32(height) + '\x08' + static_cast<char>(type) +
                             std::string(2, '\0') + static_cast<char>(interlaced ? 1 : 0);
    const std::string palette = type == INDEXED ? png_chunk("PLTE", std::string(6, '\x40')) : "";
    // zlib header, a final stored block of 64 bytes, their Adler-32 (1, 64).
    const std::string zeros = std::string("\x78\x01\x01\x40\x00\xbf\xff", 7) + std::string(64, '\0') +
                              std::string("\x00\x40\x00\x01", 4);
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) + palette + png_chunk("IDAT", zeros) +
           png_chunk("IEND", "");
}

// A GIF that declares `width` x `height`, with a few codes of data.
std::string declared_gif(int width, int height, bool interlaced)
{
    const std::vector<rgb> four = {{0, 0, 0}, {255, 255, 255}, {200, 0, 0}, {0, 0, 200}};
    return header() + screen(width, height, 0x81) + colour_table(four) +
           descriptor(width, height, interlaced ? 0x40 : 0) + '\x02' + sub_blocks(pack({{4, 3}, {0, 3}, {5, 3}})) +
           ";";
}

// --- tile text files ---------------------------------------------------------------

// `tiles` tiles of two stripes each, told apart by the stripes' order.
std::string tile_text(int tiles)
{
    std::string text = "A = (0, 0, 0)\nB = (10, 20, 30)\n";
    for (int t = 0; t < tiles; t++) {
        text += "# tile " + std::to_string(t) + " (unknown)\n{\n";
        for (int r = 0; r < 16; r++)
            text += (t + r) % 2 ? "  AAAAAAAABBBBBBBB\n" : "  BBBBBBBBAAAAAAAA\n";
        text += "}\n";
    }
    return text;
}

// The most tiles a file may hold to be compared or updated.
constexpr int MOST_TILES = 203360;

struct Case {
    const char *label;
    std::string file, bytes;  // a file to write first, if any
    std::string command;
    int status;
    std::string err;
};

void run_cases(const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        if (!c.file.empty())
            write_file(dir.file(c.file), c.bytes);
        auto r = run_in(dir.path(), limited + c.command);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
    }
}

#ifdef TILES_SANITIZE
#define SKIP_UNDER_SANITIZERS() GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows"
#else
#define SKIP_UNDER_SANITIZERS() (void)0
#endif

// -w is weighed before any file is read: the text file named is missing,
// and no message says so. The most tiles across is each format's own.
TEST(Memory, RefusesAStripPastTheBudgetBeforeReadingAFile)
{
    SKIP_UNDER_SANITIZERS();
    const std::string strip = "a strip of ";
    run_cases({
        {"PPM, the widest count", "", "", sheetpaint + " -w 44739242 s.ppm none.txt", 1,
         strip + "44739242 tiles needs 32768 MiB, more than 256: at most 349525 tiles across\n"},
        {"PPM, one tile past its widest", "", "", sheetpaint + " -w 349526 s.ppm none.txt", 1,
         strip + "349526 tiles needs 257 MiB, more than 256: at most 349525 tiles across\n"},
        {"PNG, one tile past its widest", "", "", sheetpaint + " -w 209716 s.png none.txt", 1,
         strip + "209716 tiles needs 257 MiB, more than 256: at most 209715 tiles across\n"},
        {"a page holds a PNG", "", "", sheetpaint + " -w 209716 s.html none.txt", 1,
         strip + "209716 tiles needs 257 MiB, more than 256: at most 209715 tiles across\n"},
        {"GIF", "", "", sheetpaint + " -w 44739242 s.gif none.txt", 1,
         strip + "44739242 tiles needs 54614 MiB, more than 256: at most 4095 tiles across\n"},
        // Within the budget, the file is read as ever.
        {"PPM at its widest", "", "", sheetpaint + " -w 349525 s.ppm none.txt", 1,
         "cannot open text file none.txt\n"},
    });
}

TEST(Memory, RefusesASheetPastTheBudgetByItsHeader)
{
    SKIP_UNDER_SANITIZERS();
    const std::string cut = sheetcut + " in.png out.txt";
    const std::string cut_gif = sheetcut + " in.gif out.txt";
    const std::string too_short = "png file in.png: IDAT stream too short\n";
    run_cases({
        // An interlaced GIF is held whole, a byte a pixel; a plain one two
        // strips at a time, whatever its height.
        {"GIF, interlaced, the largest", "in.gif", declared_gif(65520, 65520, true), cut_gif, 1,
         "gif file in.gif is 65520 x 65520 pixels, interlaced: held whole it needs 4097 MiB, more than 256\n"},
        {"GIF, interlaced, just past the budget", "in.gif", declared_gif(16384, 16368, true), cut_gif, 1,
         "gif file in.gif is 16384 x 16368 pixels, interlaced: held whole it needs 257 MiB, more than 256\n"},
        {"GIF, interlaced, just within it", "in.gif", declared_gif(16384, 16352, true), cut_gif, 1,
         "gif file in.gif ends before its image is complete\n"},
        {"GIF, plain, the largest", "in.gif", declared_gif(65520, 65520, false), cut_gif, 1,
         "gif file in.gif ends before its image is complete\n"},
        // An interlaced PNG is held whole too: indexes a byte a pixel, any
        // other kind three.
        {"PNG, interlaced truecolour", "in.png", declared_png(60000, 60000, TRUECOLOUR, true), cut, 1,
         "png file in.png is 60000 x 60000 pixels, interlaced: held whole it needs 10302 MiB, more than 256\n"},
        {"PNG, interlaced truecolour of an indexed one's size", "in.png",
         declared_png(16384, 15360, TRUECOLOUR, true), cut, 1,
         "png file in.png is 16384 x 15360 pixels, interlaced: held whole it needs 721 MiB, more than 256\n"},
        {"PNG, interlaced indexed, within the budget", "in.png", declared_png(16384, 15360, INDEXED, true), cut, 1,
         too_short},
        // A plain PNG holds a strip: its width is what counts.
        {"PNG, plain, one tile past the widest", "in.png", declared_png(3355456, 16, TRUECOLOUR, false), cut, 1,
         "png file in.png is 3355456 pixels wide, more than 3355440: its strips would need more than 256 MiB\n"},
        {"PNG, plain, the widest, as high as a PNG may be", "in.png",
         declared_png(3355440, 1u << 24, TRUECOLOUR, false), cut, 1, too_short},
    });
}

// sheetpaint's widest strips fit, and its widest PNG and its tallest are
// sheets that sheetcut cuts.
TEST(Memory, PaintsTheWidestStripsAndCutsBackTheWidestAndTallestPng)
{
    SKIP_UNDER_SANITIZERS();
    ScratchDir dir({{"one.txt", tile_text(1)}});
    auto r = run_in(dir.path(), limited + sheetpaint + " -w 209715 wide.png one.txt && " + sheetcut +
                                    " wide.png out.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir.file("out.txt")), tile_text(1));
    // The widest PPM strip is painted whole, filler and all, before its
    // write meets the file-size limit: a 256 MiB file is not the point.
    r = run_in(dir.path(), limited + "ulimit -f 1024 && " + sheetpaint + " -w 349525 wide.ppm one.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error writing ppm file wide.ppm\n");

    // 1,048,576 strips are 16,777,216 pixels, the most a PNG that sheetcut
    // reads may have; the tile after them is refused.
    write_file(dir.file("k.txt"), tile_text(1024));
    std::string files;
    for (int i = 0; i < 1024; i++)
        files += " k.txt";
    r = run_in(dir.path(), limited + sheetpaint + " -w 1 tall.png" + files + " k.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "png sheet tall.png would be over 16777216 pixels high: at most 1048576 tiles fit at 1 "
                     "tiles across\n");
    EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
    r = run_in(dir.path(), limited + sheetpaint + " -w 1 tall.png" + files + " && " + sheetcut +
                               " tall.png /dev/null");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

// Each side of a comparison, the three of a merge, the text file and the
// sheet of an update are held whole: at most 203,360 tiles each.
TEST(Memory, RefusesATileTextFileOfTooManyTilesToHold)
{
    SKIP_UNDER_SANITIZERS();
    ScratchDir dir;
    const std::string most = tile_text(MOST_TILES), over = tile_text(MOST_TILES + 1);
    write_file(dir.file("most.txt"), most);
    write_file(dir.file("over.txt"), over);
    write_file(dir.file("one.txt"), tile_text(1));
    const std::string compare = "text file over.txt holds too many tiles to compare: 203361, at most 203360\n";

    auto r = run_in(dir.path(), limited + tilediff + " most.txt most.txt >/dev/null");
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char *args : {"over.txt most.txt", "most.txt over.txt"}) {
        SCOPED_TRACE(args);
        r = run_in(dir.path(), limited + tilediff + " " + args + " >/dev/null");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, compare);
    }
    r = run_in(dir.path(), limited + "cp most.txt ours.txt && " + tilemerge + " most.txt ours.txt over.txt");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, compare);
    EXPECT_EQ(read_file(dir.file("ours.txt")), most);

    // sheetcut -u: the text file, then the sheet.
    r = run_in(dir.path(), limited + sheetpaint + " -w 80 most.gif most.txt && " + sheetpaint +
                               " -w 80 over.gif over.txt && cp one.txt u.txt && " + sheetcut +
                               " -u most.gif u.txt >/dev/null");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir.file("u.txt")), most);
    r = run_in(dir.path(), limited + sheetcut + " -u most.gif over.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "text file over.txt holds too many tiles to update: 203361, at most 203360\n");
    EXPECT_EQ(read_file(dir.file("over.txt")), over);
    r = run_in(dir.path(), limited + sheetcut + " -u over.gif one.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sheet over.gif holds too many tiles to update: more than 203360\n");
    EXPECT_EQ(read_file(dir.file("one.txt")), tile_text(1));
    EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
}

}  // namespace
