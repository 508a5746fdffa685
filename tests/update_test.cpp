// sheetcut -u: the text file as the template of the cut. An unedited sheet,
// whatever encoder saved it, gives the file back byte for byte; an edited
// one changes only where its art changed, and names follow their tiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testutil.h"
#include "tools.h"

using namespace testutil;

namespace {

// A tile of 4 x 4 blocks of the keys in `keys`, a pattern of its own for
// each `seed`.
std::string block(const std::string &name, int number, const std::string &keys, int seed)
{
    std::string text = "# tile " + std::to_string(number) + " (" + name + ")\n{\n";
    for (int y = 0; y < 16; y++) {
        text += "  ";
        for (int x = 0; x < 16; x++) {
            unsigned h = static_cast<unsigned>(seed) * 2654435761u ^ static_cast<unsigned>((y / 4) * 4 + x / 4) * 40503u;
            h ^= h >> 13;
            text += keys[(h * 2246822519u >> 28) % keys.size()];
        }
        text += "\n";
    }
    return text + "}\n";
}

// The artist's file: keys of their own in an order of their own, a line no
// tile uses (F), names of their own.
const std::string lines = "x = (250, 240, 10)\n"
                          "Q = (0, 0, 0)\n"
                          "7 = (30, 120, 200)\n"
                          "F = (99, 99, 99)\n"
                          "b = (200, 30, 30)\n";
const std::string used = "xQ7b";
const std::vector<std::string> names = {"hero", "hero", "wall, mossy", "door", "a  spaced name", "key"};

std::string artist_file(const std::vector<int> &seeds, const std::vector<std::string> &tile_names)
{
    std::string text = lines;
    for (size_t i = 0; i < seeds.size(); i++)
        text += block(tile_names[i], static_cast<int>(i), used, seeds[i]);
    return text;
}

struct Outcome {
    int status;
    std::string out, err;
};

Outcome run(const ScratchDir &dir, const std::string &command)
{
    const auto r = run_in(dir.path(), command + " > stdout.txt");
    return {r.status, read_file(dir.file("stdout.txt")), r.err};
}

// Sets pixel (x, y) of a binary PPM of `width` pixels to `rgb`.
void set_ppm_pixel(std::string &ppm, int width, int x, int y, const std::string &rgb)
{
    size_t header = 0;
    for (int newlines = 0; newlines < 1; header++)
        newlines += ppm[header] == '\n';
    ppm.replace(header + 3 * (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)), 3, rgb);
}

// An unedited sheet, as the artist's editor saves it, gives the file back
// byte for byte: keys, colour order, names and the unused line kept.
TEST(Update, AnUneditedSheetGivesTheFileBackByteForByte)
{
    const std::string text = artist_file({1, 2, 3, 4, 5, 6}, names);
    struct Case {
        const char *label;
        const char *program;  // needed, or null
        std::string commands;  // from art.txt, giving sheet.*
        const char *sheet;
    };
    const Case cases[] = {
        {"as painted, PNG", nullptr, sheetpaint + " sheet.png art.txt", "sheet.png"},
        {"as painted, GIF", nullptr, sheetpaint + " sheet.gif art.txt", "sheet.gif"},
        {"truecolour", "pnmtopng", sheetpaint + " s.ppm art.txt && pnmtopng -force s.ppm > sheet.png", "sheet.png"},
        {"palette sorted by pnmtopng", "pnmtopng", sheetpaint + " s.ppm art.txt && pnmtopng s.ppm > sheet.png",
         "sheet.png"},
        {"palette sorted by pamtogif", "pamtogif", sheetpaint + " s.ppm art.txt && pamtogif s.ppm > sheet.gif",
         "sheet.gif"},
        {"optipng", "optipng", sheetpaint + " sheet.png art.txt && optipng -quiet -o2 sheet.png", "sheet.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        if (c.program && !have_program(c.program)) {
            std::printf("skipped: %s is not installed\n", c.program);
            continue;
        }
        ScratchDir dir({{"art.txt", text}});
        ASSERT_EQ(run_in(dir.path(), c.commands + " 2>/dev/null").status, 0);
        const Outcome r = run(dir, sheetcut + " -u " + c.sheet + " art.txt");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "0 changed, 0 added, 0 removed: 6 tiles before, 6 after\n");
        EXPECT_EQ(read_file(dir.file("art.txt")), text);
        EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
    }
}

// Another layout comes back in the written one, all else kept.
TEST(Update, AnotherLayoutComesBackInTheWrittenOne)
{
    const std::string text = artist_file({1, 2, 3}, names);
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::string spaced = text;
    spaced.replace(0, spaced.find('\n') + 1, "x=( 250,  240, 10)\n");
    for (const std::string &layout : {crlf, spaced}) {
        ScratchDir dir({{"art.txt", text}});
        ASSERT_EQ(run_in(dir.path(), sheetpaint + " sheet.png art.txt").status, 0);
        write_file(dir.file("art.txt"), layout);
        const Outcome r = run(dir, sheetcut + " -u sheet.png art.txt");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(read_file(dir.file("art.txt")), text);
    }
}

// One pixel edited to a new colour: one row changes and one colour line is
// added, with the first key the file does not use; a colour a step off a
// line is told of.
TEST(Update, AnEditedPixelChangesOneRowAndAddsOneLine)
{
    struct Case {
        const char *label;
        std::string rgb;
        std::string line;
        std::string err;
    };
    const Case cases[] = {
        {"a new colour", "\x10\x80\x40", "A = (16, 128, 64)\n", ""},
        {"a colour close to a line", "\xfb\xee\x0c", "A = (251, 238, 12)\n",
         "warning: colour (251, 238, 12) of sheet sheet.png is new to text file art.txt; its line x = (250, "
         "240, 10) is close\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        const std::string text = artist_file({1, 2, 3}, names);
        write_file(dir.file("art.txt"), text);
        ASSERT_EQ(run_in(dir.path(), sheetpaint + " s.ppm art.txt").status, 0);
        std::string ppm = read_file(dir.file("s.ppm"));
        set_ppm_pixel(ppm, 320, 16 + 5, 2, c.rgb);  // tile 1, row 2, column 5
        write_file(dir.file("s.ppm"), ppm);
        if (!have_program("pnmtopng"))
            GTEST_SKIP() << "pnmtopng is not installed";
        ASSERT_EQ(run_in(dir.path(), "pnmtopng -force s.ppm > sheet.png 2>/dev/null").status, 0);
        const Outcome r = run(dir, sheetcut + " -u sheet.png art.txt");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "1 changed, 0 added, 0 removed: 3 tiles before, 3 after\n");
        // The block of tile 1 starts after its header; its row 2 after "{"
        // and two rows of 19 bytes.
        std::string want = text;
        const size_t row2 = want.find("# tile 1 (hero)\n{\n") + std::string("# tile 1 (hero)\n{\n").size() + 2 * 19;
        want[row2 + 2 + 5] = 'A';
        want.insert(lines.size(), c.line);
        EXPECT_EQ(read_file(dir.file("art.txt")), want);
    }
}

// A tile inserted, one changed in place and one removed: each name stays
// with its tile, and the tile added takes the name a plain cut gives it.
TEST(Update, NamesFollowTheirTiles)
{
    ScratchDir dir({{"art.txt", artist_file({1, 2, 3, 4, 5, 6}, names)}});
    // The sheet: tile 0, a new one, tile 1, tile 2 redrawn, tile 3 gone,
    // tiles 4 and 5.
    const std::vector<int> seeds = {1, 9, 2, 13, 5, 6};
    write_file(dir.file("new.txt"), artist_file(seeds, {"a", "b", "c", "d", "e", "f"}));
    ASSERT_EQ(run_in(dir.path(), sheetpaint + " sheet.png new.txt").status, 0);
    const Outcome r = run(dir, sheetcut + " -u sheet.png art.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "1 changed, 1 added, 1 removed: 6 tiles before, 6 after\n");
    EXPECT_EQ(read_file(dir.file("art.txt")),
              artist_file(seeds, {names[0], "unknown", names[1], names[2], names[4], names[5]}));

    // Two tiles swapped are moved, not redrawn, and keep their names.
    write_file(dir.file("new.txt"), artist_file({1, 2, 3, 4, 6, 5}, names));
    ASSERT_EQ(run_in(dir.path(), sheetpaint + " sheet.png new.txt").status, 0);
    write_file(dir.file("art.txt"), artist_file({1, 2, 3, 4, 5, 6}, names));
    const Outcome swapped = run(dir, sheetcut + " -u sheet.png art.txt");
    EXPECT_EQ(swapped.out, "0 changed, 0 added, 0 removed, 1 moved: 6 tiles before, 6 after\n");
    EXPECT_EQ(read_file(dir.file("art.txt")),
              artist_file({1, 2, 3, 4, 6, 5}, {names[0], names[1], names[2], names[3], names[5], names[4]}));
}

// A template that does not read cleanly is refused and kept; one that does
// not exist is a plain cut; the default pairs take -u too.
TEST(Update, RefusesATemplateWithErrorsAndCutsWhereThereIsNone)
{
    ScratchDir dir;
    const std::string text = artist_file({1, 2}, names);
    write_file(dir.file("art.txt"), text);
    ASSERT_EQ(run_in(dir.path(), sheetpaint + " sheet.png art.txt").status, 0);
    const std::string broken = text + "# tile 2 (stray)\n{\n  xxxx\n}\n";
    write_file(dir.file("art.txt"), broken);
    Outcome r = run(dir, sheetcut + " -u sheet.png art.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("errors in text file art.txt, the first in tile 2\n"), std::string::npos) << r.err;
    const std::string last = "text file art.txt not updated: it has errors\n";
    EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), last.size())), last);
    EXPECT_EQ(read_file(dir.file("art.txt")), broken);
    EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});

    // None there: the plain cut, in the written key order.
    r = run(dir, sheetcut + " -u sheet.png fresh.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    const Outcome plain = run(dir, sheetcut + " sheet.png plain.txt");
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(read_file(dir.file("fresh.txt")), read_file(dir.file("plain.txt")));

    // The default pairs: monsters.gif into monsters.txt as its template.
    write_file(dir.file("monsters.txt"), text);
    ASSERT_EQ(run_in(dir.path(), sheetpaint + " monsters.gif monsters.txt 2>/dev/null").status, 0);
    ASSERT_EQ(run_in(dir.path(), "cp sheet.png objects.gif && cp sheet.png other.gif").status, 0);
    r = run(dir, sheetcut + " -u");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir.file("monsters.txt")), text);
    EXPECT_EQ(r.out, "0 changed, 0 added, 0 removed: 2 tiles before, 2 after\n");
    EXPECT_TRUE(file_exists(dir.file("objects.txt")));
}

}  // namespace
