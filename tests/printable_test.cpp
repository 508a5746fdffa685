// Names as messages and pages show them: what could act on a terminal or
// turn the text around it is shown as an escape, the rest of UTF-8 as it is.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "gifbuild.h"
#include "printable.h"
#include "testutil.h"
#include "tools.h"

using namespace testutil;

namespace {

TEST(Printable, EscapesControlsBidiOverridesAndBrokenUtf8)
{
    struct Case {
        const char *label;
        std::string in, out;
    } cases[] = {
        {"plain ASCII", "giant ant (1).txt", "giant ant (1).txt"},
        {"a retitling sequence", "\x1b]0;owned\x07.txt", "\\x1b]0;owned\\x07.txt"},
        {"a zero byte, a tab, DEL", std::string("a\0b\tc\x7f", 6), "a\\x00b\\x09c\\x7f"},
        {"UTF-8 of 2, 3 and 4 bytes", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\x89",
         "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\x89"},
        // C1: U+0080, U+009B (CSI), U+009F; U+00A0 just after them stays.
        {"C1 controls", "\xc2\x80|\xc2\x9b[2J|\xc2\x9f|\xc2\xa0", "\\u{0080}|\\u{009b}[2J|\\u{009f}|\xc2\xa0"},
        {"a raw CSI byte", "\x9b" "31m", "\\x9b31m"},
        // U+2029 and U+202F around the embeddings and overrides, U+2065
        // and U+206A around the isolates.
        {"bidi embeddings and overrides", "\xe2\x80\xa9\xe2\x80\xaa\xe2\x80\xae\xe2\x80\xaf",
         "\xe2\x80\xa9\\u{202a}\\u{202e}\xe2\x80\xaf"},
        {"bidi isolates", "\xe2\x81\xa5\xe2\x81\xa6\xe2\x81\xa9\xe2\x81\xaa",
         "\xe2\x81\xa5\\u{2066}\\u{2069}\xe2\x81\xaa"},
        {"invalid bytes", "\xff\xfe", "\\xff\\xfe"},
        {"a sequence cut short at the end", "ab\xe2\x80", "ab\\xe2\\x80"},
        {"a sequence cut short by ASCII", "\xc3(", "\\xc3("},
        {"an overlong CSI", "\xc0\x9b" "\xe0\x82\x9b", "\\xc0\\x9b\\xe0\\x82\\x9b"},
        {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(printable(c.in.data(), c.in.size()), c.out);
    }
    // Up to the zero byte, for a C string.
    EXPECT_EQ(printable("\xe2\x80\xae" "abc"), "\\u{202e}abc");
}

// A file name in the tools' messages: one that would retitle the terminal,
// turn the line around and break its UTF-8 shows its escapes instead.
TEST(Printable, FileNamesInTheToolsMessages)
{
    namespace gb = gifbuild;
    const std::string name = "\x1b]0;owned\x07\xe2\x80\xae\xc2\x9b\xff";
    const std::string shown = "\\x1b]0;owned\\x07\\u{202e}\\u{009b}\\xff";
    const std::vector<gb::rgb> two = {{0, 0, 0}, {255, 255, 255}};
    std::vector<uint8_t> pixels(256, 0);
    for (size_t i = 0; i < pixels.size(); i += 3)
        pixels[i] = 1;
    const std::string good = gb::gif(16, 16, two, pixels);
    pixels[17] = 5;
    const std::string past = gb::header() + gb::screen(16, 16, 0x80) + gb::colour_table(two) +
                             gb::descriptor(16, 16, 0) + '\x03' + gb::sub_blocks(gb::pack(gb::lzw(pixels, 3))) + ";";
    std::string tiles = "A = (1, 2, 3)\n# tile 0 (x)\n{\n";
    for (int row = 0; row < 16; row++)
        tiles += std::string(16, 'A') + "\n";
    tiles += "}\n";

    const struct {
        const char *label;
        std::vector<std::pair<std::string, std::string>> files;
        std::string command;
        std::string err;
    } cases[] = {
        {"a sheet that is missing", {}, sheetcut + " " + quote(name + ".gif") + " out.txt",
         "cannot open gif file " + shown + ".gif\n"},
        {"an index past the table", {{name + ".gif", past}}, sheetcut + " " + quote(name + ".gif") + " out.txt",
         "gif file " + shown + ".gif has pixels of colour index 5, beyond its table of 2\n"},
        {"a text file in a folder that is missing", {{"in.gif", good}},
         sheetcut + " in.gif " + quote(name + "/out.txt"), "cannot open text file " + shown + "/out.txt\n"},
        {"the text file is the sheet", {{name, good}}, sheetcut + " " + quote(name) + " " + quote(name),
         shown + " is both an input and the output\n"},
        {"a tile text file that is missing", {}, sheetpaint + " out.ppm " + quote(name + ".txt"),
         "cannot open text file " + shown + ".txt\n"},
        {"text that is no tile header", {{name + ".txt", "A = (1, 2, 3)\n# tiel 0\n"}},
         sheetpaint + " out.ppm " + quote(name + ".txt"),
         "unexpected text in text file " + shown + ".txt after 0 tiles\nerrors in text file " + shown +
             ".txt, the first in tile 0\nsheet out.ppm not written: the tile text files have errors\n"},
        {"a sheet in a folder that is missing", {{"a.txt", tiles}}, sheetpaint + " " + quote(name + "/s.png") + " a.txt",
         "cannot open png file " + shown + "/s.png\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        for (const auto &[file, bytes] : c.files)
            write_file(dir.file(file), bytes);
        const auto r = run_in(dir.path(), c.command);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace
