// tilemerge's reading of its three versions, driven directly: read at once,
// each on a thread, it gives what reading them one after the other gives,
// the versions and the messages in file order, up to the first that fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "merge.h"
#include "testutil.h"

using namespace testutil;

namespace {

std::string block(int number, const std::string &name, char key)
{
    std::string b = "# tile " + std::to_string(number) + " (" + name + ")\n{\n";
    for (int y = 0; y < 16; y++)
        b += "  " + std::string(16, key) + "\n";
    return b + "}\n";
}

// A file of `tiles` tiles in its own colours, in blocks enough to fill the
// reader's buffer several times.
std::string tiles_of(const std::string &lines, const std::string &keys, int tiles)
{
    std::string text = lines;
    for (int i = 0; i < tiles; i++)
        text += block(i, "tile " + std::to_string(i), keys[static_cast<std::size_t>(i) % keys.size()]);
    return text;
}

bool same_side(const merge_side &a, const merge_side &b)
{
    if (a.lines.size() != b.lines.size())
        return false;
    for (std::size_t i = 0; i < a.lines.size(); i++)
        if (!same(a.lines[i].colour, b.lines[i].colour) || a.lines[i].key != b.lines[i].key)
            return false;
    return a.tiles.names == b.tiles.names && a.tiles.tiles == b.tiles.tiles && a.tiles.bits == b.tiles.bits &&
           a.tiles.line_keys == b.tiles.line_keys && a.tiles.keys_kept == b.tiles.keys_kept;
}

bool same_alignment(const tile_alignment &a, const tile_alignment &b)
{
    return a.partner == b.partner && a.link == b.link;
}

struct ReadCase {
    const char *label;
    std::string base, ours, theirs;  // a file's text; "-" for no file
    bool read;
    std::vector<std::string> said;  // what the messages hold, in order
};

TEST(TilemergeReading, AtOnceGivesWhatOneAfterTheOtherGives)
{
    const std::string two = "A = (0, 0, 0)\nB = (255, 255, 255)\n";
    const std::string base = tiles_of(two, "AB", 600);
    const std::string ours = tiles_of(two + "C = (1, 2, 3)\n", "ABC", 601);
    const std::string theirs = tiles_of("B = (255, 255, 255)\nA = (0, 0, 0)\n", "BA", 599);
    // A key no line binds in each of 150 tiles: past the first hundred
    // problems the rest are summed up.
    std::string flood = two;
    for (int i = 0; i < 150; i++) {
        std::string b = block(i, "t", 'A');
        b[b.find("{\n  ") + 4] = 'Z';
        flood += b;
    }
    const ReadCase cases[] = {
        {"all three read", base, ours, theirs, true, {}},
        {"a missing base has no tiles", "-", ours, theirs, true, {}},
        {"the base fails: the sides' messages are not told",
         flood, ours + "junk\n", theirs, false,
         {"color Z not in colormap!\n", "errors in text file {base}, the first in tile 0\n",
          "50 more problems in text file {base} not shown\n"}},
        {"ours is missing", base, "-", theirs + "junk\n", false, {"cannot open text file {ours}\n"}},
        {"theirs fails after the others read", base, ours, theirs + "junk\n", false,
         {"unexpected text in text file {theirs} after 599 tiles\n",
          "errors in text file {theirs}, the first in tile 599\n"}},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        const std::string names[] = {dir.file("base.txt"), dir.file("ours.txt"), dir.file("theirs.txt")};
        const std::string *texts[] = {&c.base, &c.ours, &c.theirs};
        for (int i = 0; i < 3; i++)
            if (*texts[i] != "-")
                write_file(names[i], *texts[i]);
        merge_sides apart, at_once;
        std::string apart_said, at_once_said;
        const bool apart_read = read_merge_sides(names[0].c_str(), names[1].c_str(), names[2].c_str(), false,
                                                 apart, apart_said);
        const bool at_once_read = read_merge_sides(names[0].c_str(), names[1].c_str(), names[2].c_str(), true,
                                                   at_once, at_once_said);
        EXPECT_EQ(apart_read, c.read);
        EXPECT_EQ(at_once_read, c.read);
        EXPECT_EQ(at_once_said, apart_said);
        std::size_t at = 0;
        for (std::string want : c.said) {
            const char *fields[] = {"{base}", "{ours}", "{theirs}"};
            for (int i = 0; i < 3; i++)
                for (std::size_t f; (f = want.find(fields[i])) != std::string::npos;)
                    want.replace(f, std::string(fields[i]).size(), names[i]);
            const std::size_t found = at_once_said.find(want, at);
            EXPECT_NE(found, std::string::npos) << want;
            at = found == std::string::npos ? at : found + want.size();
        }
        // Nothing past the last message looked for, and none when all read.
        EXPECT_EQ(at, at_once_said.size()) << at_once_said;
        if (c.read) {
            EXPECT_TRUE(same_side(at_once.base, apart.base));
            EXPECT_TRUE(same_side(at_once.ours, apart.ours));
            EXPECT_TRUE(same_side(at_once.theirs, apart.theirs));
            EXPECT_TRUE(same_alignment(at_once.ours_aligned, apart.ours_aligned));
            EXPECT_TRUE(same_alignment(at_once.theirs_aligned, apart.theirs_aligned));
            EXPECT_EQ(at_once.ours_aligned.partner.size(), 601u);
            EXPECT_EQ(tile_count(at_once.ours.tiles), 601u);
            EXPECT_TRUE(at_once.ours.tiles.keys_kept);
            EXPECT_EQ(at_once.theirs.lines[0].key, 'B');
        }
    }
}

}  // namespace
