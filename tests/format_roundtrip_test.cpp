// Tile text through the sheets that editors use, and back: text, PNG, text
// byte for byte; text, GIF, text byte for byte but for the colour table's
// padding lines; and a painted PNG re-saved as RGB by Pillow and by
// ImageMagick gives the same tiles and no filler tiles. On the bundled
// examples and on every tile of the catalogue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue.h"
#include "testutil.h"
#include "tools.h"

using namespace testutil;

namespace {

const std::string examples_dir = EXAMPLES_DIR;

const char *const sets[] = {"monsters", "objects", "other"};

// The colour lines of a tile text file, and the rest.
struct Parts {
    std::vector<std::string> colour_lines;
    std::string tiles;
};

Parts split(const std::string &text)
{
    Parts p;
    size_t at = 0;
    while (at < text.size() && text[at] != '#') {
        const size_t end = text.find('\n', at);
        p.colour_lines.push_back(text.substr(at, end - at + 1));
        at = end + 1;
    }
    p.tiles = text.substr(at);
    return p;
}

// Paints `text` (as `name`) into `sheet` and cuts it back into a file of
// the same name in a fresh directory: the text that comes back.
std::string round_trip(const std::string &name, const std::string &text, const std::string &sheet,
                       const std::string &across = "")
{
    ScratchDir work, cut;
    write_file(work.file(name), text);
    auto r = run_in(work.path(), sheetpaint + " " + across + " " + sheet + " " + name);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    write_file(cut.file(sheet), read_file(work.file(sheet)));
    r = run_in(cut.path(), sheetcut + " " + sheet + " " + name);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return read_file(cut.file(name));
}

TEST(FormatRoundTrip, PngGivesBackTheTextByteForByte)
{
    for (const char *set : sets) {
        SCOPED_TRACE(set);
        const std::string name = std::string(set) + ".txt";
        const std::string text = read_file(examples_dir + "/" + name);
        EXPECT_EQ(round_trip(name, text, "sheet.png"), text);
        EXPECT_EQ(round_trip(name, text, "sheet.png", "-w 7"), text);
    }
    for (int set = 1; set <= 3; set++) {
        SCOPED_TRACE("catalogue set " + std::to_string(set));
        const std::string name = std::string(sets[set - 1]) + ".txt";
        for (int colours : {2, 5, 8, 40}) {
            const std::string text = catalogue_file(set, colours);
            EXPECT_EQ(round_trip(name, text, "sheet.png"), text) << colours << " colours";
        }
    }
}

TEST(FormatRoundTrip, GifGivesBackTheTextButForThePaddingLines)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const char *set : sets)
        files.push_back({std::string(set) + ".txt",
                         read_file(examples_dir + "/" + std::string(set) + ".txt")});
    for (int set = 1; set <= 3; set++)
        for (int colours : {2, 5, 40})
            files.push_back({std::string(sets[set - 1]) + ".txt", catalogue_file(set, colours)});
    for (const auto &f : files) {
        const Parts in = split(f.second);
        SCOPED_TRACE(f.first + ", " + std::to_string(in.colour_lines.size()) + " colours");
        const Parts out = split(round_trip(f.first, f.second, "sheet.gif"));
        // The table has 2^n entries: the file's colours, then padding, of
        // which a table past 62 entries keeps only the colours used (here
        // every colour of the file).
        size_t table = 2;
        while (table < in.colour_lines.size())
            table *= 2;
        ASSERT_EQ(out.colour_lines.size(), table <= 62 ? table : in.colour_lines.size());
        for (size_t i = 0; i < in.colour_lines.size(); i++)
            EXPECT_EQ(out.colour_lines[i], in.colour_lines[i]);
        EXPECT_EQ(out.tiles, in.tiles);
    }
}

// A painted PNG that an editor saved again as RGB: its colours come in the
// order they first appear, but the tiles and their end at the filler stay.
TEST(FormatRoundTrip, ARepaintedSheetKeepsItsTilesAfterAnRgbResave)
{
    const std::string python = python_with_pillow();
    const std::string im = "/usr/bin/convert-im6.q16";
    if (python.empty() || !file_exists(im))
        GTEST_SKIP() << "Pillow (python3-pil) and ImageMagick are needed";
    struct Resave {
        const char *label;
        std::string command;  // sheet.png to rgb.png
    };
    const Resave resaves[] = {
        {"Pillow", python + " -c \"from PIL import Image; "
                            "Image.open('sheet.png').convert('RGB').save('rgb.png')\""},
        {"ImageMagick", im + " sheet.png PNG24:rgb.png"},
    };
    for (const char *set : sets) {
        const std::string name = std::string(set) + ".txt";
        const std::string text = read_file(examples_dir + "/" + name);
        for (const Resave &resave : resaves) {
            SCOPED_TRACE(std::string(set) + ", " + resave.label);
            ScratchDir dir({{name, text}});
            auto r = run_in(dir.path(), sheetpaint + " -w 7 sheet.png " + name + " && " +
                                            sheetpaint + " -w 7 sheet.ppm " + name + " && " +
                                            resave.command);
            ASSERT_EQ(r.status, 0) << r.err;
            // Not indexed any more: colour type 2, truecolour.
            ASSERT_EQ(read_file(dir.file("rgb.png"))[25], '\x02');
            r = run_in(dir.path(), "mkdir cut && cd cut && " + sheetcut + " ../rgb.png " + name +
                                       " && " + sheetpaint + " -w 7 ../again.ppm " + name);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            // The keys follow the new colour order; the pixels, the tile
            // count and the filler's colours do not change.
            auto headers = [](const std::string &t) {
                size_t n = 0;
                for (size_t at = t.find("# tile "); at != std::string::npos; at = t.find("# tile ", at + 1))
                    n++;
                return n;
            };
            EXPECT_EQ(headers(read_file(dir.file("cut/" + name))), headers(text));
            EXPECT_EQ(read_file(dir.file("again.ppm")), read_file(dir.file("sheet.ppm")));
        }
    }
}

}  // namespace
