// A painted sheet of all 1,300 catalogue tiles must open in real PPM, PNG
// and GIF readers with the right size and pixels: a PNG or GIF sheet the
// pixels of the PPM sheet. Skipped where a reader is missing (the CI script
// installs them).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue.h"
#include "testutil.h"
#include "tools.h"

using namespace testutil;

namespace {

const char *const all_sets = " monsters.txt objects.txt other.txt";

// Writes monsters.txt, objects.txt and other.txt with every catalogue tile,
// each tile a pattern of its own over eight colours, and paints them into
// all.ppm.
void paint_all_tiles(const ScratchDir &dir)
{
    const char *colour_lines =
        "A = (0, 0, 0)\nB = (255, 255, 255)\nC = (255, 0, 0)\nD = (0, 255, 0)\n"
        "E = (0, 0, 255)\nF = (128, 64, 32)\nG = (1, 2, 3)\nH = (254, 253, 252)\n";
    const char *names[] = {"monsters.txt", "objects.txt", "other.txt"};
    for (int set = 1; set <= 3; set++) {
        const std::string text = catalogue_file(set, colour_lines, [set](int t, int x, int y) {
            return static_cast<char>('A' + (t + set + (x ^ y)) % 8);
        });
        write_file(dir.file(names[set - 1]), text);
    }
    auto r = run_in(dir.path(), sheetpaint + " all.ppm" + all_sets);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.err, "");
}

// Each reader there is decodes `image` in `dir` to the raster of `ppm`;
// false when none is installed.
bool readers_see_the_ppm(const ScratchDir &dir, const std::string &image, const std::string &ppm,
                         const std::string &netpbm_decoder, const std::string &pillow_mode)
{
    const std::string raster = ppm_raster(read_file(dir.file(ppm)));
    EXPECT_FALSE(raster.empty());
    bool any = false;
    if (have_program(netpbm_decoder)) {
        any = true;
        auto r = run_in(dir.path(), netpbm_decoder + " " + image + " > decoded.ppm");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(ppm_raster(read_file(dir.file("decoded.ppm"))) == raster) << netpbm_decoder;
    }
    const std::string python = python_with_pillow();
    if (!python.empty()) {
        any = true;
        auto r = run_in(dir.path(), python + " -c 'from PIL import Image\n"
                                             "im = Image.open(\"" + image + "\")\n"
                                             "print(im.mode)\n"
                                             "open(\"pillow.raw\", \"wb\").write(im.convert(\"RGB\").tobytes())'"
                                             " > mode.txt");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(dir.file("mode.txt")), pillow_mode + "\n");
        EXPECT_TRUE(read_file(dir.file("pillow.raw")) == raster) << "Pillow";
    }
    // ImageMagick's own program: a stand-in called convert may come first
    // on PATH.
    const std::string magick = "/usr/bin/convert-im6.q16";
    if (testutil::file_exists(magick)) {
        any = true;
        auto r = run_in(dir.path(), magick + " " + image + " -depth 8 ppm:magick.ppm");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(ppm_raster(read_file(dir.file("magick.ppm"))) == raster) << "ImageMagick";
    }
    return any;
}

TEST(Interop, PamfileReadsTheSheetsSize)
{
    if (!have_program("pamfile"))
        GTEST_SKIP() << "pamfile (netpbm) is not installed";
    ScratchDir dir;
    paint_all_tiles(dir);
    auto r = run_in(dir.path(), "pamfile all.ppm > info.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(read_file(dir.file("info.txt")).find("PPM raw, 320 by 1040  maxval 255"),
              std::string::npos)
        << read_file(dir.file("info.txt"));
    // Passed through a real converter, the raster comes back unchanged.
    r = run_in(dir.path(), "pamtopnm all.ppm > again.ppm");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string sheet = read_file(dir.file("all.ppm"));
    const std::string again = read_file(dir.file("again.ppm"));
    ASSERT_GE(again.size(), 320u * 1040 * 3);
    EXPECT_EQ(again.substr(again.size() - 320 * 1040 * 3), sheet.substr(16));
}

TEST(Interop, PillowReadsTheSheetsSizeAndPixels)
{
    const std::string python = python_with_pillow();
    if (python.empty())
        GTEST_SKIP() << "python3 with Pillow (python3-pil) is not installed";
    ScratchDir dir;
    paint_all_tiles(dir);
    auto r = run_in(dir.path(),
                    python + " -c 'from PIL import Image\n"
                    "im = Image.open(\"all.ppm\")\n"
                    "print(im.format, im.mode, im.size[0], im.size[1])\n"
                    "print(im.getpixel((0, 0)), im.getpixel((319, 1039)), im.getpixel((17, 33)))\n"
                    "open(\"raster\", \"wb\").write(im.tobytes())' > info.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    // Tile 0 of monsters (set 1): colour (0 + 1 + 0) % 8 = B at (0, 0);
    // the last tile, other 211 (set 3): (211 + 3 + (15 ^ 15)) % 8 = 6, G;
    // (17, 33) is tile 41 of monsters, row 1, column 1: (41 + 1 + 0) % 8 = 2, C.
    EXPECT_EQ(read_file(dir.file("info.txt")),
              "PPM RGB 320 1040\n(255, 255, 255) (1, 2, 3) (255, 0, 0)\n");
    EXPECT_EQ(read_file(dir.file("raster")), read_file(dir.file("all.ppm")).substr(16));
}

TEST(Interop, PngReadersSeeThePixelsOfThePpm)
{
    ScratchDir dir;
    paint_all_tiles(dir);
    auto r = run_in(dir.path(), sheetpaint + " all.png" + all_sets);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.err, "");
    bool any = false;
    if (have_program("pngcheck")) {
        any = true;
        r = run_in(dir.path(), "pngcheck all.png > check.txt");
        EXPECT_EQ(r.status, 0) << read_file(dir.file("check.txt"));
        // Eight colours: four bits an index.
        EXPECT_NE(read_file(dir.file("check.txt")).find("320x1040, 4-bit palette"), std::string::npos)
            << read_file(dir.file("check.txt"));
    }
    if (!readers_see_the_ppm(dir, "all.png", "all.ppm", "pngtopnm", "P") && !any)
        GTEST_SKIP() << "no PNG reader installed (netpbm, pngcheck, python3-pil, imagemagick)";
}

TEST(Interop, GifReadersSeeThePixelsOfThePpm)
{
    ScratchDir dir;
    paint_all_tiles(dir);
    auto r = run_in(dir.path(), sheetpaint + " all.gif" + all_sets);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.err, "");
    bool any = false;
    if (have_program("gifsicle")) {
        any = true;
        r = run_in(dir.path(), "gifsicle --info all.gif > info.txt");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(dir.file("info.txt")),
                  "* all.gif 1 image\n  logical screen 320x1040\n  global color table [8]\n"
                  "  background 0\n  + image #0 320x1040\n");
    }
    if (!readers_see_the_ppm(dir, "all.gif", "all.ppm", "giftopnm", "P") && !any)
        GTEST_SKIP() << "no GIF reader installed (netpbm, gifsicle, python3-pil, imagemagick)";
}

// More colours than an index holds: an RGB PNG, with the same pixels.
TEST(Interop, PngReadersSeeTheRgbSheetOfMoreThan256Colours)
{
    ScratchDir dir;
    std::string files;
    for (int f = 0; f < 5; f++) {  // 62 colours each: 310
        std::string text;
        for (int k = 0; k < 62; k++)
            text += std::string(1, keys[static_cast<size_t>(k)]) + " = (" + std::to_string(f * 50) +
                    ", " + std::to_string(k * 4) + ", " + std::to_string(255 - k) + ")\n";
        for (int t = 0; t < 31; t++) {
            text += "# tile " + std::to_string(t) + " (x)\n{\n";
            for (int y = 0; y < 16; y++)
                text += "  " + keys.substr(static_cast<size_t>((t + y) % 46), 16) + "\n";
            text += "}\n";
        }
        const std::string name = "f" + std::to_string(f) + ".txt";
        write_file(dir.file(name), text);
        files += " " + name;
    }
    for (const char *sheet : {"rgb.ppm", "rgb.png"}) {
        auto r = run_in(dir.path(), sheetpaint + " -w 4 " + sheet + files);
        ASSERT_EQ(r.status, 0);
        ASSERT_EQ(r.err, "");
    }
    bool any = false;
    if (have_program("pngcheck")) {
        any = true;
        auto r = run_in(dir.path(), "pngcheck rgb.png > check.txt");
        EXPECT_EQ(r.status, 0) << read_file(dir.file("check.txt"));
        EXPECT_NE(read_file(dir.file("check.txt")).find("64x624, 24-bit RGB"), std::string::npos)
            << read_file(dir.file("check.txt"));
    }
    if (!readers_see_the_ppm(dir, "rgb.png", "rgb.ppm", "pngtopnm", "RGB") && !any)
        GTEST_SKIP() << "no PNG reader installed (netpbm, pngcheck, python3-pil, imagemagick)";
}

}  // namespace
