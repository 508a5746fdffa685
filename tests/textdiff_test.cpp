// The text diff tilediff shows under git for a side that is not tile text:
// held to GNU diff -u, line for line, past its two header lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testutil.h"
#include "textdiff.h"

using namespace testutil;

namespace {

// Takes the diff through a temporary file because write_text_diff writes to a stream; the rewind
// is needed between writing and reading, and closing the file removes it.
std::string ours(const std::string &a, const std::string &b)
{
    std::FILE *out = std::tmpfile();
    EXPECT_TRUE(write_text_diff(out, "a/f.txt", "b/f.txt", a, b));
    std::rewind(out);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
        text.append(buffer, n);
    std::fclose(out);
    return text;
}

std::string numbered(int from, int to, const std::string &tag = "")
{
    std::string text;
    for (int i = from; i < to; i++)
        text += "line " + std::to_string(i) + tag + "\n";
    return text;
}

TEST(TextDiff, IsWhatDiffUWrites)
{
    if (!have_program("diff"))
        GTEST_SKIP() << "diff (diffutils) is not installed";
    const std::string forty = numbered(0, 40);
    struct Case {
        const char *label;
        std::string a, b;
    };
    const Case cases[] = {
        {"one line changed", forty, numbered(0, 20) + "changed\n" + numbered(21, 40)},
        {"changes far apart: two hunks", forty, "x\n" + numbered(1, 39) + "y\n"},
        {"changes six lines apart: one hunk", forty, numbered(0, 10) + "a\n" + numbered(11, 17) + "b\n" + numbered(18, 40)},
        {"changes seven lines apart: two hunks", forty, numbered(0, 10) + "a\n" + numbered(11, 18) + "b\n" + numbered(19, 40)},
        {"lines added at the start", forty, "new\nnew too\n" + forty},
        {"lines removed at the end", forty, numbered(0, 37)},
        {"an empty old side", "", numbered(0, 3)},
        {"an empty new side", numbered(0, 1), ""},
        {"a last line without its line feed", forty, forty + "tail"},
        {"both without a last line feed", forty + "tail", forty + "tale"},
        {"a one-line file", "a\n", "b\n"},
        {"everything changed", numbered(0, 5), numbered(0, 5, "!")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir({{"a", c.a}, {"b", c.b}});
        // GNU diff's two header lines hold file times, so tail drops them and the expected text
        // puts fixed ones in front. The status is not looked at, as diff exits with 1 when files
        // differ.
        run_in(dir.path(), "{ diff -u a b | tail -n +3 > gnu; }");
        EXPECT_EQ(ours(c.a, c.b), "--- a/f.txt\n+++ b/f.txt\n" + read_file(dir.file("gnu")));
    }
    // Equal sides must give nothing at all, not even the header lines that the loop above always
    // expects.
    EXPECT_EQ(ours(forty, forty), "");
}

}  // namespace
