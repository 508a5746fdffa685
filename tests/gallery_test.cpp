// sheetpaint's gallery page (a sheet named *.html): malformed files fail
// it as they fail a sheet, names from files never become markup, the line
// per file counts tiles against the catalogue, -w lays the tiles out, and
// the image inside is the PNG sheet of the same files. What a browser makes
// of the page is checked by tests/browser.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "testutil.h"
#include "tilemap.h"
#include "tools.h"

using namespace testutil;

namespace {

const std::string colours = "A = (1, 2, 3)\nB = (4, 5, 6)\nC = (200, 100, 0)\n";

std::string block(int t)
{
    std::string rows = "{\n";
    for (int y = 0; y < 16; y++) {
        rows += "  ";
        for (int x = 0; x < 16; x++)
            rows += "ABC"[(t + x / 4 + y / 4) % 3];
        rows += "\n";
    }
    return rows + "}\n";
}

// A tile text file of a tile for each name.
std::string tiles_named(const std::vector<std::string> &names)
{
    std::string text = colours;
    for (size_t t = 0; t < names.size(); t++)
        text += "# tile " + std::to_string(t) + " (" + names[t] + ")\n" + block(static_cast<int>(t));
    return text;
}

// The first `n` names of a tile set's catalogue ("null" for an object
// without a name, as sheetcut writes it).
std::vector<std::string> catalogue_names(int set, int n)
{
    std::vector<std::string> names;
    for (int p = 0; p < n; p++) {
        const tile_name catalogue = tilename(set, p);
        const char *name = catalogue.c_str();
        names.push_back(name ? name : "null");
    }
    return names;
}

int count(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// The attributes of the page's line for `file`, as written.
std::string file_line(const std::string &page, const std::string &file)
{
    const std::regex line("<li class=\"file\" data-file=\"" + file + "\"([^>]*)>");
    std::smatch m;
    return std::regex_search(page, m, line) ? m[1].str() : "(no line for " + file + ")";
}

// The page's list of names: a line for each tile, its fields apart by
// tabs (&#9;).
std::vector<std::string> name_lines(const std::string &page)
{
    const std::string open = "<div id=\"names\" hidden>";
    const size_t from = page.find(open);
    if (from == std::string::npos)
        return {"(no list of names)"};
    const size_t to = page.find("</div>", from);
    std::vector<std::string> lines;
    size_t at = from + open.size();
    for (size_t end; (end = page.find('\n', at)) < to; at = end + 1)
        lines.push_back(page.substr(at, end - at));
    if (at != to)
        lines.push_back("(unended line: " + page.substr(at, to - at) + ")");
    return lines;
}

// Every way a tile text file can be malformed fails the page with the
// messages it gives a sheet, the page's name in the last line, and leaves
// the old page and no temporary file.
TEST(Gallery, AMalformedFileFailsThePageAsItFailsASheet)
{
    std::string rows;
    for (int i = 0; i < 16; i++)
        rows += "  AAAAAAAAAAAAAAAA\n";
    const std::string good = "# tile 0 (x)\n{\n" + rows + "}\n";
    const std::string broken[] = {
        colours + good + "# tiel 1 (newt)\n{\n" + rows + "}\n",
        colours + good + "# tile 1 (x)\n" + rows + "}\n",
        colours + good + "# tile 1 (newt\n{\n" + rows + "}\n",
        colours + good + "# tile 1 (x)\n{\n" + rows.substr(0, 40),
        "A = (300, -1, 7)\n" + good,
        colours + good + "# tile 1 (x)\n{\n  Q" + rows.substr(3) + "}\n",
    };
    for (const std::string &text : broken) {
        SCOPED_TRACE(text.substr(0, 80));
        ScratchDir dir({{"good.txt", tiles_named({"a", "b"})}, {"t.txt", text}, {"p.html", "an older page"}});
        auto sheet = run_in(dir.path(), sheetpaint + " s.ppm good.txt t.txt");
        auto page = run_in(dir.path(), sheetpaint + " p.html good.txt t.txt");
        EXPECT_EQ(sheet.status, 1);
        EXPECT_EQ(page.status, 1);
        const std::string tail = "sheet s.ppm not written: the tile text files have errors\n";
        ASSERT_GE(sheet.err.size(), tail.size());
        EXPECT_EQ(sheet.err.substr(sheet.err.size() - tail.size()), tail);
        EXPECT_EQ(page.err, sheet.err.substr(0, sheet.err.size() - tail.size()) +
                                "sheet p.html not written: the tile text files have errors\n");
        EXPECT_EQ(read_file(dir.file("p.html")), "an older page");
        EXPECT_FALSE(file_exists(dir.file("s.ppm")));
        EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
    }
}

TEST(Gallery, FailuresOfThePageItself)
{
    struct Case {
        const char *label;
        std::string args, err;
    } cases[] = {
        {"no tiles", "p.html empty.txt", "html page p.html not written: the tile text files hold no tiles\n"},
        {"a missing folder", "no/p.html a.txt", "cannot open html file no/p.html\n"},
        {"a file-size limit", "p.html big.txt", "error writing html file p.html\n"},
        {"no colour lines", "p.html nocolours.txt", "no colormap set yet\n"},
        {"a missing later file", "p.html a.txt nope.txt", "cannot open text file nope.txt\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir({
            {"a.txt", tiles_named({"a"})}, {"empty.txt", colours}, {"nocolours.txt", "# tile 0 (a)\n" + block(0)},
        });
        std::vector<std::string> many;
        for (int t = 0; t < 2000; t++)
            many.push_back("tile " + std::to_string(t));
        write_file(dir.file("big.txt"), tiles_named(many));
        // 64 KiB: less than the sheet of 2,000 tiles, painted before the page.
        auto r = run_in(dir.path(), "ulimit -f 128 && " + sheetpaint + " " + c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(file_exists(dir.file("p.html")));
        EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
    }
}

// Names and file names are the file's bytes, whatever they are: on the
// page they are text, never markup, never the end of an attribute.
TEST(Gallery, HostileNamesStayText)
{
    ScratchDir dir;
    const std::string hostile[] = {
        "</script><img src=x onerror=alert`1`>",
        "\" onmouseover=\"alert`2`",
        "' autofocus onfocus='alert`3`",
        "<!-- --><style>*{display:none}</style>",
        "\x1b]0;pwned\x07 & \xff",
        "\xe2\x80\xae" "txt.exe\xc2\x9b",
    };
    write_file(dir.file("a<b>&'.txt"),
               tiles_named({hostile[0], hostile[1], hostile[2], hostile[3], hostile[4], hostile[5]}));
    auto r = run_in(dir.path(), sheetpaint + " p.html " + quote("a<b>&'.txt"));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string page = read_file(dir.file("p.html"));
    // The page's own markup only: one script, the two styles, no image.
    EXPECT_EQ(count(page, "<script"), 1);
    EXPECT_EQ(count(page, "</script"), 1);
    EXPECT_EQ(count(page, "<style"), 2);
    EXPECT_EQ(count(page, "<img"), 0);
    EXPECT_EQ(count(page, "<!--"), 0);
    EXPECT_EQ(count(page, "onerror="), 1);  // as text, in the list of names
    // A name as the file has it, and as the page shows it where that
    // differs: a bidi override or a C1 control as an escape.
    EXPECT_EQ(name_lines(page),
              (std::vector<std::string>{"&lt;/script&gt;&lt;img src=x onerror=alert`1`&gt;",
                                        "&quot; onmouseover=&quot;alert`2`",
                                        "&#39; autofocus onfocus=&#39;alert`3`",
                                        "&lt;!-- --&gt;&lt;style&gt;*{display:none}&lt;/style&gt;",
                                        "\\x1b]0;pwned\\x07 &amp; \\xff&#9;\\x1b]0;pwned\\x07 &amp; \\xff",
                                        "\xe2\x80\xae" "txt.exe\xc2\x9b&#9;\\u{202e}txt.exe\\u{009b}"}));
    EXPECT_NE(page.find("<title>Tiles of a&lt;b&gt;&amp;&#39;.txt</title>"), std::string::npos);
    EXPECT_NE(page.find("<li class=\"file\" data-file=\"a&lt;b&gt;&amp;&#39;.txt\" data-tiles=\"6\" "
                        "data-anchor=\"a%3Cb%3E%26%27.txt\"><b>a&lt;b&gt;&amp;&#39;.txt</b>"),
              std::string::npos);
    // Every byte of the page is printable text or a line end.
    for (unsigned char c : page)
        ASSERT_TRUE(c >= 0x20 || c == '\n') << "byte " << int(c);
}

// The line of each file: tiles read, the catalogue's count, names that
// differ, tiles missing at the end or extra beyond the catalogue; marked
// tiles where a name differs, with both names.
TEST(Gallery, EachFilesLineCountsItsTilesAgainstTheCatalogue)
{
    ScratchDir dir;
    std::vector<std::string> monsters = catalogue_names(TILESET_MONSTERS, 4);
    monsters[2] = "soldier aunt";
    std::vector<std::string> other = catalogue_names(TILESET_OTHER, 212);
    other[0] = "not the dark part";
    other.push_back("one more");
    other.push_back(catalogue_names(TILESET_OTHER, 1)[0]);
    const std::vector<std::string> objects = catalogue_names(TILESET_OBJECTS, 503);
    write_file(dir.file("monsters.txt"), tiles_named(monsters));
    write_file(dir.file("objects.txt"), tiles_named(objects));
    write_file(dir.file("other.txt"), tiles_named(other));
    write_file(dir.file("mine.txt"), tiles_named({"anything", "at all"}));
    auto r = run_in(dir.path(), sheetpaint + " p.html monsters.txt mine.txt objects.txt other.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string page = read_file(dir.file("p.html"));
    EXPECT_EQ(file_line(page, "monsters.txt"),
              " data-tiles=\"4\" data-catalogue=\"585\" data-mismatches=\"1\" data-missing=\"581\" data-extra=\"0\""
              " data-anchor=\"monsters.txt\"");
    EXPECT_EQ(file_line(page, "mine.txt"), " data-tiles=\"2\" data-anchor=\"mine.txt\"");
    EXPECT_EQ(file_line(page, "objects.txt"),
              " data-tiles=\"503\" data-catalogue=\"503\" data-mismatches=\"0\" data-missing=\"0\" data-extra=\"0\""
              " data-anchor=\"objects.txt\"");
    EXPECT_EQ(file_line(page, "other.txt"),
              " data-tiles=\"214\" data-catalogue=\"212\" data-mismatches=\"1\" data-missing=\"0\" data-extra=\"2\""
              " data-anchor=\"other.txt\"");
    EXPECT_NE(page.find("<b>monsters.txt</b>: 4 tiles read, the catalogue has 585; 1 name differs from "
                        "the catalogue&#39;s; 581 missing at the end</li>"),
              std::string::npos);
    EXPECT_NE(page.find("<b>mine.txt</b>: 2 tiles read; no catalogue for a file of this name</li>"),
              std::string::npos);
    EXPECT_NE(page.find("<b>objects.txt</b>: 503 tiles read, the catalogue has 503; every name is "
                        "the catalogue&#39;s</li>"),
              std::string::npos);
    EXPECT_NE(page.find("<b>other.txt</b>: 214 tiles read, the catalogue has 212; 1 name differs from "
                        "the catalogue&#39;s; 2 extra beyond the catalogue</li>"),
              std::string::npos);

    // A line a tile, in the order of the files; a name that differs takes
    // the catalogue's after it.
    const std::vector<std::string> lines = name_lines(page);
    ASSERT_EQ(lines.size(), 4u + 2 + 503 + 214);
    EXPECT_EQ(lines[2], "soldier aunt&#9;&#9;soldier ant");
    EXPECT_EQ(lines[4], "anything");
    EXPECT_EQ(lines[509], "not the dark part&#9;&#9;" + catalogue_names(TILESET_OTHER, 1)[0]);
    // Past the catalogue a tile is extra, not a mismatch, whatever its name.
    EXPECT_EQ(lines[509 + 212], "one more");
    EXPECT_EQ(lines[509 + 213], catalogue_names(TILESET_OTHER, 1)[0]);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string &l) { return l.find("&#9;") != l.npos; }),
              2);
    // The warnings are those of a sheet: the reader warns of the extra
    // tiles too, as not the catalogue's "unknown 3 212" and "unknown 3 213".
    EXPECT_EQ(count(r.err, "warning: "), 4);
}

// -w lays the tiles out as on a sheet of that width, and the image in the
// page is the very PNG sheet that the same run paints to a .png.
TEST(Gallery, TilesAcrossAndTheSheetInsideArePaintedAsForAPngSheet)
{
    ScratchDir dir({{"a.txt", tiles_named({"a0", "a1", "a2", "a3"})}, {"b.txt", tiles_named({"b0", "b1", "b2"})}});
    for (const char *across : {"", "-w 3 ", "-w 1 "}) {
        SCOPED_TRACE(across);
        auto r = run_in(dir.path(), sheetpaint + " " + across + "Page.HTML a.txt b.txt");
        ASSERT_EQ(r.status, 0) << r.err;
        r = run_in(dir.path(), sheetpaint + " " + across + "s.png a.txt b.txt");
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string page = read_file(dir.file("Page.HTML"));
        const int w = across[0] ? across[3] - '0' : 20;
        EXPECT_NE(page.find(":root{--across:" + std::to_string(w) + ";"), std::string::npos);
        EXPECT_NE(page.find("<div class=\"tiles\" id=\"tiles\" data-across=\"" + std::to_string(w) + "\">"),
                  std::string::npos);
        // Slot k of the sheet is the tile of line k.
        EXPECT_EQ(name_lines(page), (std::vector<std::string>{"a0", "a1", "a2", "a3", "b0", "b1", "b2"}));
        const std::string prefix = "background-image:url(data:image/png;base64,";
        const size_t at = page.find(prefix);
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(unbase64(page.substr(at + prefix.size())), read_file(dir.file("s.png")));
    }
}

// Each tile's id is its file's name as given, %-encoded where an id or a
// fragment needs it, and its position; its caption links to it. Ids stay
// apart where names would meet: a name that is another's encoding, and a
// file given twice.
TEST(Gallery, EveryTileHasAnIdOfItsFileAndPositionAndALinkToIt)
{
    ScratchDir dir;
    const std::string files[] = {"a b.txt", "a%20b.txt", "\xc3\xa9t\xc3\xa9 #\"1\".txt", "sub/x-1.txt"};
    ASSERT_EQ(run_in(dir.path(), "mkdir sub").status, 0);
    for (const std::string &f : files)
        write_file(dir.file(f), tiles_named({"first", "second"}));
    auto r = run_in(dir.path(), sheetpaint + " p.html " + quote(files[0]) + " " + quote(files[1]) + " " +
                                    quote(files[2]) + " " + quote(files[3]) + " " + quote(files[0]));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string page = read_file(dir.file("p.html"));
    const std::regex line("<li class=\"file\" data-file=\"[^\"]*\" data-tiles=\"2\" data-anchor=\"([^\"]*)\">");
    std::vector<std::string> anchors;
    for (auto m = std::sregex_iterator(page.begin(), page.end(), line); m != std::sregex_iterator(); ++m)
        anchors.push_back((*m)[1]);
    EXPECT_EQ(anchors, (std::vector<std::string>{"a%20b.txt", "a%2520b.txt", "%C3%A9t%C3%A9%20%23%221%22.txt",
                                                 "sub/x-1.txt", "a%20b.txt/2"}));
    // The captions still show the names as given.
    EXPECT_NE(page.find("><b>\xc3\xa9t\xc3\xa9 #&quot;1&quot;.txt</b>"), std::string::npos);
}

// Memory holds a line per file, not the tiles: a page of 40,000 tiles is
// written whole. The tiles come once, as the sheet's PNG and a list of
// names: the page is within half as much again as those bytes.
TEST(Gallery, FortyThousandTiles)
{
    ScratchDir dir;
    std::string text = colours;
    size_t names = 0;
    for (int t = 0; t < 40000; t++) {
        const std::string name = "tile " + std::to_string(t);
        names += name.size();
        text += "# tile " + std::to_string(t) + " (" + name + ")\n" + block(t % 3);
    }
    write_file(dir.file("big.txt"), text);
    auto r = run_in(dir.path(), sheetpaint + " -w 100 big.html big.txt && " + sheetpaint + " -w 100 big.png big.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string page = read_file(dir.file("big.html"));
    const std::vector<std::string> lines = name_lines(page);
    ASSERT_EQ(lines.size(), 40000u);
    EXPECT_EQ(lines[39999], "tile 39999");
    EXPECT_EQ(count(page, "<figure"), 0);
    EXPECT_NE(page.find("data-across=\"100\""), std::string::npos);
    EXPECT_LE(page.size(), 3 * (read_file(dir.file("big.png")).size() + names) / 2);
    EXPECT_EQ(page.substr(page.size() - 16), "</body>\n</html>\n");
}

}  // namespace
