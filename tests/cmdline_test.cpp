// The options every tool shares: --help and --version on standard output
// with exit status 0, given alone; a mistake's usage stays on standard
// error.
#include <gtest/gtest.h>

#include <string>

#include "testutil.h"

using testutil::quote;
using testutil::read_file;
using testutil::run_in;
using testutil::ScratchDir;

namespace {

struct Tool {
    const char *name;
    std::string path;
    std::vector<std::string> forms;  // each usage line that --help must show
    int trouble;                     // exit status of a failure
};

const Tool tools[] = {
    {"sheetcut", SHEETCUT_PATH,
     {"usage: sheetcut giffile txtfile\n", "\n       sheetcut\n", "sheetcut --help | --version\n"}, 1},
    {"sheetpaint", SHEETPAINT_PATH,
     {"usage: sheetpaint [-w tiles-across] sheet txtfile ...\n",
      "sheetpaint [-w tiles-across] page.html txtfile ...\n", "sheetpaint --help | --version\n"},
     1},
    {"tilediff", TILEDIFF_PATH,
     {"usage: tilediff old.txt new.txt [page.html]\n",
      "tilediff path old-file old-hex old-mode new-file new-hex new-mode\n",
      "tilediff --help | --version\n"},
     2},
};

TEST(CommandLine, HelpAndVersionGoToStandardOutputAndExitZero)
{
    for (const Tool &tool : tools) {
        SCOPED_TRACE(tool.name);
        ScratchDir dir;
        auto r = run_in(dir.path(), quote(tool.path) + " --help >help");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        const std::string help = read_file(dir.file("help"));
        for (const std::string &form : tool.forms)
            EXPECT_NE(help.find(form), std::string::npos) << form << " is not in\n" << help;

        r = run_in(dir.path(), quote(tool.path) + " --version >version");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(dir.file("version")), std::string(tool.name) + " " + TILES_VERSION + "\n");

        // Output that could not be written is no success.
        for (const char *option : {"--help", "--version"}) {
            r = run_in(dir.path(), quote(tool.path) + " " + option + " >/dev/full");
            EXPECT_EQ(r.status, tool.trouble) << option;
            EXPECT_EQ(r.err, "error writing standard output\n") << option;
        }
    }
}

TEST(CommandLine, TheOptionsCountOnlyAlone)
{
    // With other arguments they are file names, as they always were.
    struct Case {
        std::string path, args, err;
        int status;
    };
    const Case cases[] = {
        {SHEETCUT_PATH, "--help out.txt", "cannot open gif file --help\n", 1},
        {SHEETCUT_PATH, "--version --help", "cannot open gif file --version\n", 1},
        {SHEETPAINT_PATH, "sheet.ppm --help", "cannot open text file --help\n", 1},
        {TILEDIFF_PATH, "--help --version", "cannot open text file --help\n", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        ScratchDir dir;
        const auto r = run_in(dir.path(), quote(c.path) + " " + c.args + " >out");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(read_file(dir.file("out")), "");
    }
}

}  // namespace
