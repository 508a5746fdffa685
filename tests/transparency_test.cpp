// Transparency as a colour: sheetpaint -t paints the pixels of one colour
// transparent in each format that holds alpha, and sheetcut -t reads the
// transparent pixels back as that colour, whatever an editor stored under
// them, so that a sheet painted, saved by an editor and cut with -u gives
// the text file back byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gifbuild.h"
#include "testutil.h"
#include "tools.h"

using namespace testutil;

namespace {

const std::string sheetcut_usage = "usage: sheetcut [-u] [-t R,G,B] [--if-changed] sheet txtfile\n";
const std::string sheetpaint_usage = "usage: sheetpaint [-w tiles-across] [-t R,G,B] [--if-changed] sheet txtfile ...\n";
const std::string bad_colour = "-t needs a colour R,G,B of three whole numbers from 0 to 255\n";

// Three tiles of four colours, painted four a strip: the last slot is the
// filler, magenta (line A) in its even columns, black in its odd ones. The
// first magenta pixel in reading order is at (3, 0), the first red at (1, 0).
std::string art()
{
    std::string text = "A = (255, 0, 255)\nB = (0, 0, 0)\nC = (255, 0, 0)\nD = (255, 255, 255)\n";
    for (int t = 0; t < 3; t++) {
        text += "# tile " + std::to_string(t) + " (unknown)\n{\n";
        for (int y = 0; y < 16; y++) {
            text += "  ";
            for (int x = 0; x < 16; x++)
                text += "ABCD"[(x + 2 * y + t + 1) % 4];
            text += "\n";
        }
        text += "}\n";
    }
    return text;
}

// The editors' commands, painted.png or painted.gif to sheet.png or
// sheet.gif; {t} is the transparent colour as "(r, g, b)". Each script
// fails unless the sheet it wrote has transparent pixels, so that a round
// trip cannot pass through a sheet that lost them.
const char *pillow_rgba =
    "import sys\n"
    "from PIL import Image\n"
    "im = Image.open('painted.png').convert('RGBA')\n"
    "data = [(12, 34, 56, 0) if p[3] == 0 else p for p in im.getdata()]\n"
    "if not any(p[3] == 0 for p in data):\n"
    "    sys.exit('no transparent pixel')\n"
    "im.putdata(data)\n"
    "im.save('sheet.png')\n";

// An indexed PNG whose transparent entry stores black, as editors do.
const char *pillow_indexed =
    "import sys\n"
    "from PIL import Image\n"
    "im = Image.open('painted.png')\n"
    "if im.mode != 'P':\n"
    "    sys.exit('not indexed')\n"
    "trns = im.info['transparency']\n"
    "t = trns if isinstance(trns, int) else bytes(trns).index(0)\n"
    "pal = im.getpalette()\n"
    "pal[3 * t:3 * t + 3] = [0, 0, 0]\n"
    "im.putpalette(pal)\n"
    "im.save('sheet.png', transparency=t)\n"
    "saved = Image.open('sheet.png')\n"
    "if saved.getpalette()[3 * t:3 * t + 3] != [0, 0, 0] or 'transparency' not in saved.info:\n"
    "    sys.exit('the transparent entry is not black')\n";

const char *pillow_gif =
    "import sys\n"
    "from PIL import Image\n"
    "im = Image.open('painted.gif')\n"
    "if 'transparency' not in im.info:\n"
    "    sys.exit('no transparent index')\n"
    "im.save('sheet.gif', transparency=im.info['transparency'])\n"
    "if 'transparency' not in Image.open('sheet.gif').info:\n"
    "    sys.exit('the saved gif has no transparent index')\n";

struct Editor {
    const char *label;
    std::string command;
    std::string sheet;  // the file it writes
    bool png;           // a PNG: without -t its transparent pixels are refused
};

TEST(Transparency, RoundTripsThroughEditorsThatKeepAlpha)
{
    const std::string im = imagemagick();
    const std::string python = python_with_pillow();
    const std::vector<Editor> editors = {
        {"sheetpaint's png", "cp painted.png sheet.png", "sheet.png", true},
        {"sheetpaint's gif", "cp painted.gif sheet.gif", "sheet.gif", false},
        {"Pillow RGBA, another colour stored under", "{python} rgba.py", "sheet.png", true},
        {"Pillow indexed with tRNS, black stored under", "{python} indexed.py", "sheet.png", true},
        {"Pillow gif", "{python} gif.py", "sheet.gif", false},
        {"ImageMagick PNG32, another colour stored under",
         "{im} painted.png -background '#123456' -alpha background PNG32:sheet.png", "sheet.png", true},
        {"ImageMagick gif to PNG32", "{im} painted.gif PNG32:sheet.png", "sheet.png", true},
        {"ImageMagick gif", "{im} painted.gif sheet.gif", "sheet.gif", false},
    };
    struct Colour {
        std::string option;  // as -t takes it
        std::string first;   // the first pixel of it, as the refusal names it
    };
    // The filler's even colour, and one of no filler.
    const std::vector<Colour> colours = {{"255,0,255", "(3, 0)"}, {"255,0,0", "(1, 0)"}};
    int skipped = 0;
    for (const Editor &e : editors) {
        std::string command = e.command;
        if (command.find("{im}") != std::string::npos) {
            if (im.empty()) {
                skipped++;
                continue;
            }
            command = replace_all(command, "{im}", im);
        }
        if (command.find("{python}") != std::string::npos) {
            if (python.empty()) {
                skipped++;
                continue;
            }
            command = replace_all(command, "{python}", python);
        }
        for (const Colour &c : colours) {
            SCOPED_TRACE(std::string(e.label) + ", -t " + c.option);
            ScratchDir dir({
                {"art.txt", art()}, {"rgba.py", pillow_rgba}, {"indexed.py", pillow_indexed}, {"gif.py", pillow_gif},
            });
            auto r = run_in(dir.path(), sheetpaint + " -w 4 -t " + c.option + " painted.png art.txt && " +
                                            sheetpaint + " -t" + c.option + " -w4 painted.gif art.txt && " +
                                            sheetpaint + " -w 4 painted.ppm art.txt");
            ASSERT_EQ(r.status, 0) << r.err;
            ASSERT_EQ(r.err, "");
            r = run_in(dir.path(), "(" + command + ")");
            ASSERT_EQ(r.status, 0) << command << ": " << r.err;

            write_file(dir.file("updated.txt"), art());
            r = run_in(dir.path(), sheetcut + " -t" + c.option + " -u " + e.sheet + " updated.txt > summary.txt");
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(read_file(dir.file("updated.txt")), art());
            EXPECT_EQ(read_file(dir.file("summary.txt")), "0 changed, 0 added, 0 removed: 3 tiles before, 3 after\n");

            // A plain cut: the same pixels, and the filler found, so that
            // painting it again gives the same sheet.
            r = run_in(dir.path(), sheetcut + " -t " + c.option + " " + e.sheet + " cut.txt && " + sheetpaint +
                                       " -w 4 back.ppm cut.txt");
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(read_file(dir.file("back.ppm")) == read_file(dir.file("painted.ppm")))
                << "the tiles cut differ from those painted";

            if (e.png) {
                r = run_in(dir.path(), sheetcut + " " + e.sheet + " plain.txt");
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.err, "png file sheet.png has a transparent pixel at " + c.first +
                                     ": tiles are opaque; -t R,G,B reads such pixels as that colour\n");
                EXPECT_FALSE(file_exists(dir.file("plain.txt")));
            }
        }
    }
    if (skipped > 0)
        GTEST_SKIP() << skipped << " editors skipped: ImageMagick or python3 with Pillow is not installed";
}

// Colour lines of `count` colours, each of its own, from number `first`.
std::string many_colours_file(int first, int count)
{
    std::string text;
    for (int i = 0; i < count; i++) {
        const int v = first + i;
        text += std::string(1, keys[static_cast<size_t>(i)]) + " = (" + std::to_string(v & 255) + ", " +
                std::to_string(v >> 8) + ", 7)\n";
    }
    text += "# tile 0 (unknown)\n{\n";
    for (int y = 0; y < 16; y++) {
        text += "  ";
        for (int x = 0; x < 16; x++)
            text += keys[static_cast<size_t>((x + 16 * y) % count)];
        text += "\n";
    }
    return text + "}\n";
}

TEST(Transparency, TheWritersMakeThatColourAloneTransparent)
{
    const std::string python = python_with_pillow();
    if (python.empty())
        GTEST_SKIP() << "python3 with Pillow (python3-pil) is not installed";
    ScratchDir dir({{"art.txt", art()}});
    // Five files of 60 colours: 300 colours, an RGBA PNG; (65, 0, 7) is
    // colour 5 of the third file.
    std::string files;
    for (int f = 0; f < 5; f++) {
        write_file(dir.file("f" + std::to_string(f) + ".txt"), many_colours_file(60 * f, 60));
        files += " f" + std::to_string(f) + ".txt";
    }
    auto r = run_in(dir.path(), sheetpaint + " -t 255,0,0 indexed.png art.txt && " + sheetpaint +
                                    " -t 255,0,0 painted.gif art.txt && " + sheetpaint +
                                    " art.ppm art.txt && " + sheetpaint + " -t 65,0,7 rgba.png" + files +
                                    " && " + sheetpaint + " rgba.ppm" + files);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.err, "");

    // Each pixel: transparent exactly where the opaque sheet has the
    // colour, which keeps its own entry; the GIF's index is that entry.
    write_file(dir.file("check.py"),
               "import sys\n"
               "from PIL import Image\n"
               "def check(name, ppm, colour, mode):\n"
               "    im = Image.open(name)\n"
               "    if im.mode != mode:\n"
               "        sys.exit(name + ' is ' + im.mode)\n"
               "    rgba = im.convert('RGBA')\n"
               "    seen = 0\n"
               "    for p, q in zip(rgba.getdata(), Image.open(ppm).convert('RGB').getdata()):\n"
               "        if p[:3] != q or p[3] != (0 if q == colour else 255):\n"
               "            sys.exit(name + ': pixel ' + str(p) + ' for ' + str(q))\n"
               "        seen += q == colour\n"
               "    if seen == 0:\n"
               "        sys.exit(name + ' has no pixel of the colour')\n"
               "    return im\n"
               "check('indexed.png', 'art.ppm', (255, 0, 0), 'P')\n"
               "check('rgba.png', 'rgba.ppm', (65, 0, 7), 'RGBA')\n"
               "gif = check('painted.gif', 'art.ppm', (255, 0, 0), 'P')\n"
               "t = gif.info.get('transparency')\n"
               "if t is None or gif.getpalette()[3 * t:3 * t + 3] != [255, 0, 0]:\n"
               "    sys.exit('the transparent index is ' + str(t))\n");
    r = run_in(dir.path(), python + " check.py");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir.file("painted.gif")).substr(0, 6), "GIF89a");
    if (have_program("pngcheck")) {
        r = run_in(dir.path(), "pngcheck -q indexed.png rgba.png");
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

TEST(Transparency, APageShowsItsCheckerboardOnlyWithTheColour)
{
    ScratchDir dir({{"art.txt", art()}});
    auto r = run_in(dir.path(), sheetpaint + " -t 255,0,0 see.html art.txt && " + sheetpaint +
                                    " plain.html art.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(read_file(dir.file("see.html")).find("conic-gradient("), std::string::npos);
    EXPECT_EQ(read_file(dir.file("plain.html")).find("conic-gradient("), std::string::npos);
}

TEST(Transparency, TheCommandLines)
{
    ScratchDir dir({{"art.txt", art()}});
    auto r = run_in(dir.path(), sheetpaint + " sheet.png art.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char *value : {"1,2", "1,2,3,4", "256,0,0", "-1,0,0", "a,0,0", "1,,3", " 1,2,3", "1,2,3 ", "",
                              "1.5,2,3", "0x1,2,3", "1;2;3", "99999999999,0,0"}) {
        SCOPED_TRACE(std::string("-t '") + value + "'");
        r = run_in(dir.path(), sheetcut + " -t " + quote(value) + " sheet.png out.txt");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, bad_colour + sheetcut_usage);
        r = run_in(dir.path(), sheetpaint + " -t " + quote(value) + " out.png art.txt");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, bad_colour + sheetpaint_usage);
        EXPECT_FALSE(file_exists(dir.file("out.txt")));
        EXPECT_FALSE(file_exists(dir.file("out.png")));
    }
    // -t without its colour.
    r = run_in(dir.path(), sheetcut + " -t");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, sheetcut_usage);
    r = run_in(dir.path(), sheetpaint + " -t");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, sheetpaint_usage);

    r = run_in(dir.path(), sheetpaint + " -t 255,0,0 out.ppm art.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "a ppm sheet has no transparency: -t needs a png, gif or html sheet, a tileset or an atlas\n");
    EXPECT_FALSE(file_exists(dir.file("out.ppm")));
    for (const char *palette : {"out.gpl", "out.pal", "out.hex"}) {
        r = run_in(dir.path(), sheetpaint + " -t 255,0,0 " + palette + " art.txt");
        EXPECT_EQ(r.status, 1) << palette;
        EXPECT_EQ(r.err, "a palette has no transparency: -t needs a png, gif or html sheet, a tileset or an atlas\n");
        EXPECT_FALSE(file_exists(dir.file(palette)));
    }

    // A colour of no line: warned of, and the sheet as without -t.
    for (const char *sheet : {"sheet.png", "sheet.gif"}) {
        SCOPED_TRACE(sheet);
        r = run_in(dir.path(), sheetpaint + " plain-" + sheet + " art.txt && " + sheetpaint + " -t 1,2,3 " +
                                   sheet + " art.txt");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "warning: colour (1, 2, 3) of -t is in no colour line: no pixel is transparent\n");
        EXPECT_TRUE(read_file(dir.file(sheet)) == read_file(dir.file(std::string("plain-") + sheet)));
    }
}

// A 16 x 16 GIF of a colour table whose entry 2, its transparent index,
// stores black; pixels of entries 0, 1 and 2.
std::string gif_with_transparent_black()
{
    const std::vector<gifbuild::rgb> table = {{255, 255, 255}, {200, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    std::vector<uint8_t> indexes;
    for (int p = 0; p < 256; p++)
        indexes.push_back(static_cast<uint8_t>(p % 16 < 3 ? 2 : p % 2));
    const std::string plain = gifbuild::gif(16, 16, table, indexes);
    const std::string control = gifbuild::extension(0xf9, {std::string("\x01\x00\x00\x02", 4)});
    return plain.substr(0, 6 + 7 + 3 * table.size()) + control + plain.substr(6 + 7 + 3 * table.size());
}

TEST(Transparency, SheetcutReadsTransparentPixelsAsTheColour)
{
    ScratchDir dir({{"in.gif", gif_with_transparent_black()}});
    // Without -t the stored black, as ever; with it the colour given.
    auto r = run_in(dir.path(), sheetcut + " in.gif stored.txt && " + sheetcut + " -t 9,8,7 in.gif given.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string stored = read_file(dir.file("stored.txt"));
    const std::string given = read_file(dir.file("given.txt"));
    EXPECT_EQ(stored.substr(0, stored.find('#')),
              "A = (255, 255, 255)\nB = (200, 0, 0)\nC = (0, 0, 0)\nD = (0, 0, 0)\n");
    EXPECT_EQ(given.substr(0, given.find('#')),
              "A = (255, 255, 255)\nB = (200, 0, 0)\nC = (9, 8, 7)\nD = (0, 0, 0)\n");
    EXPECT_NE(given.find("  CCCBABABABABABAB\n"), std::string::npos);

    // -u: the template has no line of the colour; it gets a new one.
    std::string tile;
    for (int y = 0; y < 16; y++)
        tile += "  WRWRWRWRWRWRWRWR\n";
    write_file(dir.file("template.txt"),
               "W = (255, 255, 255)\nR = (200, 0, 0)\n# tile 0 (unknown)\n{\n" + tile + "}\n");
    r = run_in(dir.path(), sheetcut + " -u -t 9,8,7 in.gif template.txt > summary.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string rows;
    for (int y = 0; y < 16; y++)
        rows += "  AAARWRWRWRWRWRWR\n";
    EXPECT_EQ(read_file(dir.file("template.txt")),
              "W = (255, 255, 255)\nR = (200, 0, 0)\nA = (9, 8, 7)\n# tile 0 (unknown)\n{\n" + rows + "}\n");
}

TEST(Transparency, APartlyTransparentPixelIsRefusedWithTheColour)
{
    const std::string python = python_with_pillow();
    if (python.empty())
        GTEST_SKIP() << "python3 with Pillow (python3-pil) is not installed";
    ScratchDir dir({{"art.txt", art()}});
    // Alpha 0 before the partly transparent pixel in reading order, and
    // after it: only the partly transparent one is named.
    auto r = run_in(dir.path(), sheetpaint + " -w 4 art.ppm art.txt && " + python +
                                    " -c \"from PIL import Image\n"
                                    "im = Image.open('art.ppm').convert('RGBA')\n"
                                    "im.putpixel((0, 0), (0, 0, 0, 0))\n"
                                    "im.putpixel((40, 2), (0, 0, 0, 0))\n"
                                    "im.putpixel((5, 2), (255, 0, 0, 128))\n"
                                    "im.save('sheet.png')\"");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string options : {"-t 1,2,3", "-t 1,2,3 -u", ""}) {
        SCOPED_TRACE(options);
        // A template to update must read cleanly, or it fails first.
        const std::string before = options.find("-u") != std::string::npos ? art() : "an older text file\n";
        write_file(dir.file("out.txt"), before);
        r = run_in(dir.path(), sheetcut + " " + options + " sheet.png out.txt");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, options.empty() ? "png file sheet.png has a transparent pixel at (0, 0): tiles are "
                                           "opaque; -t R,G,B reads such pixels as that colour\n"
                                         : "sheet sheet.png has a partly transparent pixel at (5, 2), alpha "
                                           "128: tiles are opaque\n");
        EXPECT_EQ(read_file(dir.file("out.txt")), before);
    }
}

}  // namespace
