// tilediff from its command line: on the example tile text files and
// variants of them, the lines it prints, its exit status and its messages;
// the page it writes; and both ways git runs it, in a real repository.
#include <gtest/gtest.h>

#include <spng.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "testutil.h"
#include "tools.h"

using namespace testutil;

namespace {

const std::string examples = EXAMPLES_DIR;

struct Outcome {
    int status;
    std::string out, err;
};

// Runs a shell command line in `dir`, standard output captured as well.
Outcome run(const std::string &dir, const std::string &command)
{
    ScratchDir capture;
    const auto r = run_in(dir, "( " + command + " ) >" + quote(capture.file("out")));
    return {r.status, read_file(capture.file("out")), r.err};
}

// A tile text file as its colour lines and its tile blocks, each block
// from its "# tile" header to the line after its "}".
struct TileText {
    std::string colours;
    std::vector<std::string> blocks;
    std::string text() const
    {
        std::string t = colours;
        for (const std::string &b : blocks)
            t += b;
        return t;
    }
};

TileText split(const std::string &text)
{
    TileText t;
    std::size_t at = text.find("# tile");
    t.colours = text.substr(0, at);
    while (at != std::string::npos) {
        const std::size_t next = text.find("# tile", at + 1);
        t.blocks.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    return t;
}

TileText example(const std::string &name) { return split(read_file(examples + "/" + name)); }

// The block with its `n`th key character (from 0) replaced by `key`.
std::string with_pixel(std::string block, int n, char key)
{
    std::size_t at = block.find('{');
    for (int seen = -1; seen < n;)
        if (std::isalnum(static_cast<unsigned char>(block[++at])))
            seen++;
    block[at] = key;
    return block;
}

// A block's header name, and the block under another name.
std::string name_of(const std::string &block)
{
    const std::size_t open = block.find('(');
    return block.substr(open + 1, block.find(')') - open - 1);
}

std::string named(std::string block, const std::string &name)
{
    const std::size_t open = block.find('(');
    return block.replace(open + 1, block.find(')') - open - 1, name);
}

// monsters.txt with tile 3's first pixel in another colour.
std::string one_pixel_changed()
{
    TileText t = example("monsters.txt");
    t.blocks[3] = with_pixel(t.blocks[3], 0, t.blocks[3][t.blocks[3].find('{') + 4] == 'A' ? 'B' : 'A');
    return t.text();
}

TEST(Tilediff, ExitsZeroWhenThePixelsAreTheSameHoweverTheyAreLettered)
{
    // The same colours under other key characters, the colour lines in
    // another order, CR LF line ends and other header numbers.
    const TileText original = example("monsters.txt");
    std::map<char, char> relettered;
    for (std::size_t i = 0; i < keys.size(); i++)
        relettered[keys[i]] = keys[(i + 30) % keys.size()];
    std::string colours, line;
    for (char c : original.colours) {
        line += c;
        if (c == '\n') {
            line[0] = relettered[line[0]];
            colours = line.substr(0, line.size() - 1) + "\r\n" + colours;
            line.clear();
        }
    }
    std::string text = colours;
    for (const std::string &block : original.blocks) {
        const std::size_t open = block.find('{');
        std::string body = block.substr(open);
        for (char &c : body)
            if (relettered.count(c))
                c = relettered[c];
        text += "# tile 99" + block.substr(block.find(' ', 7), open - block.find(' ', 7)) + body;
    }
    ScratchDir dir({{"new.txt", text}});
    for (const std::string &other : {examples + "/monsters.txt", dir.file("new.txt")}) {
        SCOPED_TRACE(other);
        const Outcome r = run(dir.path(), tilediff + " " + quote(examples + "/monsters.txt") + " " + quote(other));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "0 changed, 0 added, 0 removed: 10 tiles before, 10 after\n");
        EXPECT_EQ(r.err, "");
    }
}

TEST(Tilediff, PrintsALinePerChangedAddedOrRemovedTileThenASummary)
{
    const TileText monsters = example("monsters.txt");
    TileText moved = monsters;
    // An inserted tile in the middle and a removed one after it: the tiles
    // between and after keep their partners.
    moved.blocks.insert(moved.blocks.begin() + 3, example("objects.txt").blocks[0]);
    moved.blocks.erase(moved.blocks.begin() + 7);
    TileText renamed = monsters;
    renamed.blocks[5].replace(renamed.blocks[5].find("giant beetle"), 12, "shiny beetle");
    // A name that would clear the terminal were it printed as it is.
    TileText escaped = monsters;
    escaped.blocks[5].replace(escaped.blocks[5].find("giant beetle"), 12, "giant\x1b[2Jbeetle");
    // One that would turn the line around and pass a C1 control.
    TileText reversed = monsters;
    reversed.blocks[5].replace(reversed.blocks[5].find("giant beetle"), 12, "giant \xe2\x80\xae" "eltteeb\xc2\x9b");
    TileText redrawn = moved;
    redrawn.blocks[9] = with_pixel(with_pixel(redrawn.blocks[9], 0, 'B'), 255, 'B');
    TileText slid = monsters;
    slid.blocks.insert(slid.blocks.begin() + 3, example("objects.txt").blocks[0]);
    for (std::size_t k = 0; k < slid.blocks.size(); k++)
        slid.blocks[k] = named(slid.blocks[k], k < monsters.blocks.size() ? name_of(monsters.blocks[k]) : "unknown");
    TileText swapped = monsters;
    std::swap(swapped.blocks[2], swapped.blocks[6]);
    TileText moved_renamed = monsters;
    moved_renamed.blocks.push_back(named(moved_renamed.blocks[1], "bumble bee"));
    moved_renamed.blocks.erase(moved_renamed.blocks.begin() + 4);
    moved_renamed.blocks.erase(moved_renamed.blocks.begin() + 1);

    struct Case {
        const char *label;
        std::string old_file, new_file;  // file contents; "" for /dev/null
        int status;
        std::string out;
    };
    // A line for each example monster, as a file added or removed shows it.
    auto every = [](const std::string &kind) {
        const char *names[] = {"giant ant", "killer bee", "soldier ant", "fire ant", "snow ant",
                               "giant beetle", "tsetse fly", "queen bee", "yellow jacket", "black wasp"};
        std::string lines;
        for (int i = 0; i < 10; i++)
            lines += kind + " " + std::to_string(i) + " (" + names[i] + ")\n";
        return lines;
    };
    const Case cases[] = {
        {"one pixel", monsters.text(), one_pixel_changed(), 1,
         "changed 3 (fire ant): 1 pixel\n"
         "1 changed, 0 added, 0 removed: 10 tiles before, 10 after\n"},
        {"inserted and removed in the middle", monsters.text(), moved.text(), 1,
         "added 3 (strange object)\n"
         "removed 6 (tsetse fly)\n"
         "0 changed, 1 added, 1 removed: 10 tiles before, 10 after\n"},
        {"moved, and a tile after redrawn", monsters.text(), redrawn.text(), 1,
         "added 3 (strange object)\n"
         "removed 6 (tsetse fly)\n"
         "changed 9 (black wasp): 2 pixels\n"
         "1 changed, 1 added, 1 removed: 10 tiles before, 10 after\n"},
        {"a name changed, not its pixels", monsters.text(), renamed.text(), 1,
         "renamed 5 (giant beetle -> shiny beetle)\n"
         "0 changed, 0 added, 0 removed, 1 renamed: 10 tiles before, 10 after\n"},
        {"a name with control characters", monsters.text(), escaped.text(), 1,
         "renamed 5 (giant beetle -> giant\\x1b[2Jbeetle)\n"
         "0 changed, 0 added, 0 removed, 1 renamed: 10 tiles before, 10 after\n"},
        {"a name with a bidi override and a C1 control", monsters.text(), reversed.text(), 1,
         "renamed 5 (giant beetle -> giant \\u{202e}eltteeb\\u{009b})\n"
         "0 changed, 0 added, 0 removed, 1 renamed: 10 tiles before, 10 after\n"},
        // Painted and cut back after an insertion: the catalogue's names
        // by position slide along, the pixels stay with their tiles.
        {"names slid along after a tile inserted", monsters.text(), slid.text(), 1,
         "added 3 (fire ant)\n"
         "renamed 3 -> 4 (fire ant -> snow ant)\n"
         "renamed 4 -> 5 (snow ant -> giant beetle)\n"
         "renamed 5 -> 6 (giant beetle -> tsetse fly)\n"
         "renamed 6 -> 7 (tsetse fly -> queen bee)\n"
         "renamed 7 -> 8 (queen bee -> yellow jacket)\n"
         "renamed 8 -> 9 (yellow jacket -> black wasp)\n"
         "renamed 9 -> 10 (black wasp -> unknown)\n"
         "0 changed, 1 added, 0 removed, 7 renamed: 10 tiles before, 11 after\n"},
        {"two tiles swapped", monsters.text(), swapped.text(), 1,
         "moved 6 -> 2 (tsetse fly)\n"
         "moved 2 -> 6 (soldier ant)\n"
         "0 changed, 0 added, 0 removed, 2 moved: 10 tiles before, 10 after\n"},
        {"a tile moved to the end and renamed, one removed", monsters.text(), moved_renamed.text(), 1,
         "removed 4 (snow ant)\n"
         "moved 1 -> 8 (killer bee -> bumble bee)\n"
         "0 changed, 0 added, 1 removed, 1 moved: 10 tiles before, 9 after\n"},
        {"a file added", "", monsters.text(), 1,
         every("added") + "0 changed, 10 added, 0 removed: 0 tiles before, 10 after\n"},
        {"a file removed", monsters.text(), "", 1,
         every("removed") + "0 changed, 0 added, 10 removed: 10 tiles before, 0 after\n"},
        {"both empty", "", "", 0, "0 changed, 0 added, 0 removed: 0 tiles before, 0 after\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        std::string names;
        for (const auto &[name, text] : {std::pair{"old.txt", c.old_file}, std::pair{"new.txt", c.new_file}}) {
            if (text.empty()) {
                names += " /dev/null";
            } else {
                write_file(dir.file(name), text);
                names += std::string(" ") + name;
            }
        }
        const Outcome r = run(dir.path(), tilediff + names);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.out);
    }
}

// A tile a merge left as one side of a conflict is told of, on either
// side; the comparison goes on as ever.
TEST(Tilediff, ToldOfTilesAMergeLeftInConflict)
{
    ScratchDir dir;
    std::string conflicted = one_pixel_changed();
    const std::string name = "(fire ant)";
    conflicted.replace(conflicted.find(name), name.size(), "(fire ant [conflict: theirs])");
    write_file(dir.file("old.txt"), read_file(examples + "/monsters.txt"));
    write_file(dir.file("new.txt"), conflicted);
    const Outcome r = run(dir.path(), tilediff + " old.txt new.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "warning: tile 3 of text file new.txt is a merge conflict still to resolve: fire ant [conflict: theirs]\n");
    EXPECT_NE(r.out.find("changed 3 (fire ant -> fire ant [conflict: theirs]): 1 pixel\n"), std::string::npos) << r.out;
}

TEST(Tilediff, ExitsTwoWithAMessageOnTroubleAndLeavesThePageAsItWas)
{
    TileText unclosed = example("monsters.txt");
    unclosed.blocks[4].erase(unclosed.blocks[4].rfind('}'), 1);
    TileText unbound = example("monsters.txt");
    unbound.blocks[2] = with_pixel(unbound.blocks[2], 17, 'z');
    TileText typo = example("monsters.txt");
    typo.blocks[6].replace(0, 6, "# tiel");
    const std::string usage = "usage: tilediff [-p path] old.txt new.txt [page.html]\n";
    struct Case {
        const char *label;
        std::string new_text;  // written as new.txt
        std::string args;
        std::string err;
    };
    const Case cases[] = {
        {"the old file missing", one_pixel_changed(), "nope.txt new.txt page.html",
         "cannot open text file nope.txt\n"},
        {"the new file missing", "", "old.txt nope.txt page.html", "cannot open text file nope.txt\n"},
        {"a directory", "", "old.txt . page.html", "cannot open text file .\n"},
        {"a tile without its }", unclosed.text(), "old.txt new.txt page.html",
         "didn't find expected '}'\nerrors in text file new.txt, the first in tile 4\n"},
        {"a key without a colour line", unbound.text(), "old.txt new.txt page.html",
         "color z not in colormap!\nerrors in text file new.txt, the first in tile 2\n"},
        {"text that is no tile header", typo.text(), "old.txt new.txt page.html",
         "unexpected text in text file new.txt after 6 tiles\n"
         "errors in text file new.txt, the first in tile 6\n"},
        {"standard output full", one_pixel_changed(), "old.txt new.txt page.html >/dev/full",
         "error writing standard output\n"},
        {"one file", "", "old.txt", usage},
        {"four files", "", "old.txt new.txt page.html more.html", usage},
        {"a page not named .html", one_pixel_changed(), "old.txt new.txt page.txt",
         "page page.txt must end in .html\n" + usage},
        {"the page is an input", one_pixel_changed(), "old.txt page.html page.html",
         "page.html is both an input and the output\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir({{"old.txt", read_file(examples + "/monsters.txt")}});
        if (!c.new_text.empty())
            write_file(dir.file("new.txt"), c.new_text);
        const std::string page = c.args.find("page.html page.html") != std::string::npos
                                     ? one_pixel_changed()
                                     : "the page before\n";
        write_file(dir.file("page.html"), page);
        const Outcome r = run(dir.path(), tilediff + " " + c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(read_file(dir.file("page.html")), page);
        EXPECT_TRUE(hidden_files(dir.path()).empty());
    }
}

// A page that cannot be opened or written is trouble once the listing is
// out, and leaves the old page as it was.
TEST(Tilediff, APageThatCannotBeWrittenIsTroubleAfterTheListing)
{
    const struct {
        const char *label;
        std::string command;
        std::string err;
    } cases[] = {
        {"its folder missing", tilediff + " old.txt new.txt missing/page.html",
         "cannot open page file missing/page.html\n"},
        // 1 or 2 KB (dash counts 512-byte blocks, bash 1024): less than the
        // page of 4 KB, more than the listing.
        {"past the file-size limit", "ulimit -f 2 && " + tilediff + " old.txt new.txt page.html",
         "error writing page file page.html\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir({
            {"old.txt", read_file(examples + "/monsters.txt")}, {"new.txt", one_pixel_changed()},
            {"page.html", "the page before\n"},
        });
        const Outcome listed = run(dir.path(), tilediff + " old.txt new.txt");
        const Outcome r = run(dir.path(), c.command);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, listed.out);
        EXPECT_EQ(read_file(dir.file("page.html")), "the page before\n");
        EXPECT_TRUE(hidden_files(dir.path()).empty());
    }
}

// Files large enough to be read at once, each on a thread, tell their
// trouble as reading one after the other does: the new file's only once
// the old one has read.
TEST(Tilediff, LargeFilesReadAtOnceTellTheirTroubleInFileOrder)
{
    // The example's tiles again and again, each told apart by its first
    // four pixels (the colour lines' keys are A to P), to 2.5 MiB.
    const char keys[] = "ABCDEFGHIJKLMNOP";
    TileText large = example("monsters.txt");
    const std::vector<std::string> blocks = large.blocks;
    large.blocks.clear();
    std::size_t size = large.colours.size();
    for (unsigned i = 0; size < (5u << 20) / 2; i++) {
        std::string b = blocks[i % blocks.size()];
        for (int k = 0; k < 4; k++)
            b = with_pixel(b, k, keys[i >> (4 * k) & 15]);
        size += b.size();
        large.blocks.push_back(b);
    }
    const std::size_t tiles = large.blocks.size();
    TileText unbound = large;
    unbound.blocks[tiles - 3] = with_pixel(unbound.blocks[tiles - 3], 17, 'z');
    TileText changed = large;
    changed.blocks[tiles - 3] = with_pixel(changed.blocks[tiles - 3], 3, keys[((tiles - 3) >> 12) + 1]);
    const std::string at = std::to_string(tiles - 3);
    struct Case {
        const char *label;
        const TileText &old_text, &new_text;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"the new file fails", large, unbound, 2,
         "color z not in colormap!\nerrors in text file new.txt, the first in tile " + at + "\n"},
        {"both fail: only the old one is told of", unbound, unbound, 2,
         "color z not in colormap!\nerrors in text file old.txt, the first in tile " + at + "\n"},
        {"both read", large, changed, 1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir({{"old.txt", c.old_text.text()}, {"new.txt", c.new_text.text()}});
        const Outcome r = run(dir.path(), tilediff + " old.txt new.txt");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        if (c.status == 1)
            EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1),
                      "1 changed, 0 added, 0 removed: " + std::to_string(tiles) + " tiles before, " +
                          std::to_string(tiles) + " after\n");
        else
            EXPECT_EQ(r.out, "");
    }
}

// Names and paths that would act on the terminal or turn the text around
// show as escapes: in git's header line, in the lines, in the page's text
// (whose data- attributes keep the name as the file has it).
TEST(Tilediff, ShowsHostileNamesAndPathsAsEscapes)
{
    TileText reversed = example("monsters.txt");
    const std::string name = "giant \xe2\x80\xae" "eltteeb\xc2\x9b";
    reversed.blocks[5].replace(reversed.blocks[5].find("giant beetle"), 12, name);
    const std::string path = "\x1b]0;owned\x07\xe2\x81\xa6" "art\xff.txt";
    const std::string lines = "renamed 5 (giant beetle -> giant \\u{202e}eltteeb\\u{009b})\n"
                              "0 changed, 0 added, 0 removed, 1 renamed: 10 tiles before, 10 after\n";
    ScratchDir dir({{"old.txt", read_file(examples + "/monsters.txt")}, {"new.txt", reversed.text()}});

    const Outcome git_form = run(dir.path(), tilediff + " " + quote(path) + " old.txt 1111111 100644 new.txt 2222222 100644");
    EXPECT_EQ(git_form.status, 0);
    EXPECT_EQ(git_form.err, "");
    EXPECT_EQ(git_form.out, "tilediff a/\\x1b]0;owned\\x07\\u{2066}art\\xff.txt b/\\x1b]0;owned\\x07\\u{2066}art\\xff.txt\n" + lines);

    const Outcome paged = run(dir.path(), tilediff + " old.txt new.txt page.html");
    EXPECT_EQ(paged.status, 1);
    EXPECT_EQ(paged.out, lines);
    const std::string page = read_file(dir.file("page.html"));
    EXPECT_NE(page.find("(giant beetle &rarr; giant \\u{202e}eltteeb\\u{009b})</figcaption>"), std::string::npos);
    EXPECT_NE(page.find(" data-name=\"" + name + "\""), std::string::npos);
    EXPECT_EQ(page.find("\xe2\x80\xae" "eltteeb\xc2\x9b</"), std::string::npos) << "raw in the text";
}

// The page's entries: one per <figure class="entry">, its id, its data-
// attributes, the fragment its caption links to, its images by class,
// each decoded from its data: URI, and the rows of its list of colours,
// each swatch as [r,g,b] and the arrow as "->".
struct Image {
    std::string role;
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};
struct Entry {
    std::string id, link;
    std::map<std::string, std::string> data;
    std::vector<Image> images;
    std::vector<std::string> colours;
};

std::vector<unsigned char> base64(const std::string &text)
{
    const std::string bytes = testutil::unbase64(text);
    return {bytes.begin(), bytes.end()};
}

Image decode_png(const std::string &role, const std::vector<unsigned char> &png)
{
    Image image;
    image.role = role;
    spng_ctx *ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, png.data(), png.size());
    spng_ihdr ihdr{};
    std::size_t size = 0;
    if (spng_get_ihdr(ctx, &ihdr) == 0 && spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &size) == 0) {
        image.rgb.resize(size);
        if (spng_decode_image(ctx, image.rgb.data(), size, SPNG_FMT_RGB8, 0) == 0) {
            image.width = static_cast<int>(ihdr.width);
            image.height = static_cast<int>(ihdr.height);
        }
    }
    spng_ctx_free(ctx);
    return image;
}

std::vector<Entry> entries(const std::string &page)
{
    std::vector<Entry> found;
    const std::regex figure(R"(<figure class="entry"([^>]*)>([\s\S]*?)</figure>)");
    const std::regex attribute(R"re( data-([a-z-]+)="([^"]*)")re");
    const std::regex image(R"re(<img class="([a-z]+)"[^>]* src="data:image/png;base64,([A-Za-z0-9+/=]*)")re");
    const std::regex id(R"re( id="([^"]*)")re"), link(R"re(<figcaption><a href="#([^"]*)">)re");
    const std::regex row(R"re(<li[^>]*>(.*)</li>)re"), swatch(R"re(<span class="swatch" style="background:rgb\((\d+,\d+,\d+)\)"></span>)re");
    for (auto f = std::sregex_iterator(page.begin(), page.end(), figure); f != std::sregex_iterator(); ++f) {
        Entry e;
        const std::string attributes = (*f)[1], body = (*f)[2];
        for (auto a = std::sregex_iterator(attributes.begin(), attributes.end(), attribute);
             a != std::sregex_iterator(); ++a)
            e.data[(*a)[1]] = (*a)[2];
        for (auto i = std::sregex_iterator(body.begin(), body.end(), image); i != std::sregex_iterator(); ++i)
            e.images.push_back(decode_png((*i)[1], base64((*i)[2])));
        std::smatch m;
        if (std::regex_search(attributes, m, id))
            e.id = m[1];
        if (std::regex_search(body, m, link))
            e.link = m[1];
        for (auto r = std::sregex_iterator(body.begin(), body.end(), row); r != std::sregex_iterator(); ++r)
            e.colours.push_back(std::regex_replace(std::regex_replace((*r)[1].str(), swatch, "[$1]"),
                                                   std::regex("&rarr;"), "->"));
        found.push_back(e);
    }
    return found;
}

// The RGB of pixel `n` of a tile file's tile, through sheetpaint's PPM
// of that one tile: the colours the page must show.
std::vector<unsigned char> painted(const std::string &dir, const std::string &text)
{
    write_file(dir + "/one.txt", text);
    EXPECT_EQ(run_in(dir, sheetpaint + " -w 1 one.ppm one.txt").status, 0);
    const std::string ppm = read_file(dir + "/one.ppm");
    return std::vector<unsigned char>(ppm.end() - 768, ppm.end());
}

TEST(TilediffPage, ShowsEachChangedTileBeforeAfterAndMarkedAndAddedAndRemovedAlone)
{
    ScratchDir dir;
    TileText monsters = example("monsters.txt"), changed = monsters;
    changed.blocks[1] = with_pixel(with_pixel(changed.blocks[1], 40, 'B'), 41, 'B');
    changed.blocks.insert(changed.blocks.begin() + 4, example("objects.txt").blocks[2]);
    changed.blocks.erase(changed.blocks.begin() + 8);
    write_file(dir.file("old.txt"), monsters.text());
    write_file(dir.file("new.txt"), changed.text());
    const Outcome r = run(dir.path(), tilediff + " old.txt new.txt diff.HTML");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(file_exists(dir.file("diff.HTML")));
    EXPECT_TRUE(hidden_files(dir.path()).empty());
    const std::string page = read_file(dir.file("diff.HTML"));

    const std::vector<Entry> found = entries(page);
    ASSERT_EQ(found.size(), 3u) << r.out;
    struct Expected {
        const char *kind, *position, *name;
        std::vector<std::string> roles;
    };
    const Expected expected[] = {
        {"changed", "1", "killer bee", {"before", "after", "marked"}},
        {"added", "4", "dagger", {"after"}},
        {"removed", "7", "queen bee", {"before"}},
    };
    for (std::size_t i = 0; i < found.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(found[i].data.at("kind"), expected[i].kind);
        EXPECT_EQ(found[i].data.at("position"), expected[i].position);
        ASSERT_EQ(found[i].images.size(), expected[i].roles.size());
        for (std::size_t k = 0; k < found[i].images.size(); k++) {
            EXPECT_EQ(found[i].images[k].role, expected[i].roles[k]);
            EXPECT_EQ(found[i].images[k].width, 16);
            EXPECT_EQ(found[i].images[k].height, 16);
        }
    }
    for (std::size_t i = 0; i < found.size(); i++)
        EXPECT_EQ(found[i].data.at("name"), expected[i].name);
    EXPECT_EQ(found[0].data.at("pixels"), "2");
    // Each entry's id is its file and place there, the old ones for the
    // removed tile; its caption links to it.
    const std::string ids[] = {"new.txt-1", "new.txt-4", "old.txt-7"};
    for (std::size_t i = 0; i < found.size(); i++) {
        EXPECT_EQ(found[i].id, ids[i]);
        EXPECT_EQ(found[i].link, ids[i]);
    }
    // The changed tile's colour list counts its two pixels; the others list none.
    int listed = 0;
    for (const std::string &row : found[0].colours)
        listed += std::stoi(row.substr(row.rfind(": ") + 2));
    EXPECT_EQ(listed, 2);
    EXPECT_EQ(found[1].colours, std::vector<std::string>{});
    EXPECT_EQ(found[2].colours, std::vector<std::string>{});

    // Before and after are the tiles as sheetpaint paints them; the
    // marked picture differs from the others exactly at the two pixels.
    const std::vector<unsigned char> before = painted(dir.path(), monsters.colours + monsters.blocks[1]);
    const std::vector<unsigned char> after = painted(dir.path(), changed.colours + changed.blocks[1]);
    EXPECT_EQ(found[0].images[0].rgb, before);
    EXPECT_EQ(found[0].images[1].rgb, after);
    const std::vector<unsigned char> &marked = found[0].images[2].rgb;
    ASSERT_EQ(marked.size(), 768u);
    std::vector<int> marks;
    for (int p = 0; p < 256; p++)
        if (marked[3 * p] == 255 && marked[3 * p + 1] == 0 && marked[3 * p + 2] == 255)
            marks.push_back(p);
    EXPECT_EQ(marks, (std::vector<int>{40, 41}));
    EXPECT_EQ(found[2].images[0].rgb, painted(dir.path(), monsters.colours + monsters.blocks[7]));

    // Self-contained: every image inline, nothing fetched.
    EXPECT_EQ(page.find("http:"), std::string::npos);
    EXPECT_EQ(page.find("https:"), std::string::npos);
    EXPECT_EQ(std::regex_search(page, std::regex(R"(src="(?!data:))")), false);
    EXPECT_NE(page.find("image-rendering:pixelated"), std::string::npos);
}

TEST(TilediffPage, ShowsARenamedOrMovedTileOnceWithBothNamesAndPlaces)
{
    ScratchDir dir;
    TileText monsters = example("monsters.txt"), changed = monsters;
    changed.blocks[5] = named(changed.blocks[5], "shiny beetle");
    changed.blocks.push_back(changed.blocks[1]);
    changed.blocks.erase(changed.blocks.begin() + 1);
    write_file(dir.file("old.txt"), monsters.text());
    write_file(dir.file("new.txt"), changed.text());
    const Outcome r = run(dir.path(), tilediff + " old.txt new.txt diff.html");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "renamed 5 -> 4 (giant beetle -> shiny beetle)\n"
                     "moved 1 -> 9 (killer bee)\n"
                     "0 changed, 0 added, 0 removed, 1 renamed, 1 moved: 10 tiles before, 10 after\n");
    const std::string page = read_file(dir.file("diff.html"));
    const std::vector<Entry> found = entries(page);
    ASSERT_EQ(found.size(), 2u);
    using Data = std::map<std::string, std::string>;
    EXPECT_EQ(found[0].data, (Data{{"kind", "renamed"}, {"position", "4"}, {"old-position", "5"},
                                   {"new-position", "4"}, {"name", "shiny beetle"}, {"old-name", "giant beetle"}}));
    EXPECT_EQ(found[1].data, (Data{{"kind", "moved"}, {"position", "9"}, {"old-position", "1"},
                                   {"new-position", "9"}, {"name", "killer bee"}, {"old-name", "killer bee"}}));
    for (const auto &[e, block] : {std::pair{&found[0], 5}, std::pair{&found[1], 1}}) {
        SCOPED_TRACE(block);
        ASSERT_EQ(e->images.size(), 1u);
        EXPECT_EQ(e->images[0].role, "same");
        EXPECT_EQ(e->images[0].rgb, painted(dir.path(), monsters.colours + monsters.blocks[block]));
        EXPECT_EQ(e->colours, std::vector<std::string>{}) << "no colours changed";
    }
    EXPECT_EQ(std::vector<std::string>({found[0].id, found[1].id}), std::vector<std::string>({"new.txt-4", "new.txt-9"}));
    EXPECT_NE(page.find("<p class=\"summary\">0 changed, 0 added, 0 removed, 1 renamed, 1 moved: "), std::string::npos);
}

// A tile text file of 16 x 16 keys a tile, each tile given as its key rows
// top first, under the colour lines given.
std::string keyed_tiles(const std::string &colour_lines, const std::vector<std::string> &tiles)
{
    std::string text = colour_lines;
    for (std::size_t t = 0; t < tiles.size(); t++) {
        text += "# tile " + std::to_string(t) + " (t" + std::to_string(t) + ")\n{\n";
        for (int y = 0; y < 16; y++)
            text += "  " + tiles[t].substr(16 * y, 16) + "\n";
        text += "}\n";
    }
    return text;
}

// A changed tile's entry lists which colours became which and at how many
// pixels, most first, a tie in the order of its first pixel; past 16 pairs
// the rest are counted on one line. Its id is the new file's name,
// %-encoded where an id or a fragment needs it.
TEST(TilediffPage, ListsWhichColoursOfAChangedTileBecameWhichAndAtHowManyPixels)
{
    std::string colour_lines = "A = (200, 40, 30)\nB = (250, 60, 30)\nC = (0, 0, 0)\nD = (10, 20, 30)\n";
    const std::string keys = "0123456789abcdefghij";
    for (std::size_t k = 0; k < keys.size(); k++)
        colour_lines += std::string(1, keys[k]) + " = (" + std::to_string(k) + ", 1, 2)\n";
    const std::string old_first = std::string(16, 'B') + std::string(240, 'A');
    std::string new_first = old_first, new_second(256, 'A');
    new_first.replace(0, 3, "CCC");           // B -> C, 3 pixels from pixel 0
    new_first.replace(16, 12, std::string(12, 'B'));  // A -> B, 12
    new_first.replace(100, 3, "CCC");         // A -> C, 3 from pixel 100
    new_first[255] = 'D';                     // A -> D, 1
    new_second.replace(0, keys.size(), keys);  // 20 pairs of a pixel each
    ScratchDir dir({
        {"old.txt", keyed_tiles(colour_lines, {old_first, std::string(256, 'A')})},
        {"new #1.txt", keyed_tiles(colour_lines, {new_first, new_second})},
    });
    const Outcome r = run(dir.path(), tilediff + " old.txt " + quote("new #1.txt") + " diff.html");
    EXPECT_EQ(r.status, 1) << r.err;
    const std::vector<Entry> found = entries(read_file(dir.file("diff.html")));
    ASSERT_EQ(found.size(), 2u) << r.out;
    EXPECT_EQ(found[0].id, "new%20%231.txt-0");
    EXPECT_EQ(found[0].link, found[0].id);
    EXPECT_EQ(found[0].colours, (std::vector<std::string>{
                                    "[200,40,30](200, 40, 30) -> [250,60,30](250, 60, 30): 12 pixels",
                                    "[250,60,30](250, 60, 30) -> [0,0,0](0, 0, 0): 3 pixels",
                                    "[200,40,30](200, 40, 30) -> [0,0,0](0, 0, 0): 3 pixels",
                                    "[200,40,30](200, 40, 30) -> [10,20,30](10, 20, 30): 1 pixel",
                                }));
    ASSERT_EQ(found[1].colours.size(), 17u);
    EXPECT_EQ(found[1].colours[0], "[200,40,30](200, 40, 30) -> [0,1,2](0, 1, 2): 1 pixel");
    EXPECT_EQ(found[1].colours[15], "[200,40,30](200, 40, 30) -> [15,1,2](15, 1, 2): 1 pixel");
    EXPECT_EQ(found[1].colours[16], "4 more pairs of colours: 4 pixels");
}

TEST(TilediffPage, OfTheSameTilesHasNoEntries)
{
    ScratchDir dir;
    const Outcome r = run(dir.path(), tilediff + " " + quote(examples + "/other.txt") + " " +
                                      quote(examples + "/other.txt") + " same.html");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(entries(read_file(dir.file("same.html"))).empty());
    EXPECT_NE(read_file(dir.file("same.html")).find("0 changed, 0 added, 0 removed: 20 tiles before, 20 after"),
              std::string::npos);
}

// A git repository of the example files in `dir`, set up as the README
// says: tilediff the diff driver of the tile files and the difftool
// "tiles", both at once. git's own settings are kept out by a home of its
// own.
const std::string git = "HOME=. GIT_CONFIG_NOSYSTEM=1 git -c user.name=t -c user.email=t@example.org";

void make_repository(const std::string &dir)
{
    const std::string setup =
        git + " init -q && printf 'monsters.txt diff=tiles\\nobjects.txt diff=tiles\\nother.txt diff=tiles\\n' >.gitattributes && " +
        git + " config diff.tiles.command " + tilediff + " && " + git + " config difftool.tiles.cmd " +
        quote(tilediff + " -p \"$MERGED\" \"$LOCAL\" \"$REMOTE\"") + " && cp " + quote(examples + "/monsters.txt") +
        " " + quote(examples + "/other.txt") + " . && " + git + " add -A && " + git + " commit -qm examples";
    const Outcome r = run(dir, setup);
    ASSERT_EQ(r.status, 0) << r.err;
}

TEST(TilediffGit, IsTheProgramOfADiffDriverForEveryChangeGitShows)
{
    if (!have_program("git"))
        GTEST_SKIP() << "git is not installed";
    ScratchDir dir;
    make_repository(dir.path());
    write_file(dir.file("monsters.txt"), one_pixel_changed());
    write_file(dir.file("objects.txt"), read_file(examples + "/objects.txt"));
    const Outcome staged = run(dir.path(), "rm other.txt && " + git + " add -A");
    ASSERT_EQ(staged.status, 0) << staged.err;

    // git stops at a driver that exits non-zero ("external diff died"):
    // differences exit 0 in git's form.
    const Outcome r = run(dir.path(), git + " diff --cached");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = [&] {
        std::vector<std::string> v;
        std::size_t at = 0;
        for (std::size_t nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1)
            v.push_back(r.out.substr(at, nl - at));
        return v;
    }();
    ASSERT_GE(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0], "tilediff a/monsters.txt b/monsters.txt");
    EXPECT_EQ(lines[1], "changed 3 (fire ant): 1 pixel");
    EXPECT_EQ(lines[2], "1 changed, 0 added, 0 removed: 10 tiles before, 10 after");
    EXPECT_EQ(lines[3], "tilediff a/objects.txt b/objects.txt");
    EXPECT_NE(r.out.find("\n0 changed, 10 added, 0 removed: 0 tiles before, 10 after\n"
                         "tilediff a/other.txt b/other.txt\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\n0 changed, 0 added, 20 removed: 20 tiles before, 0 after\n"), std::string::npos)
        << r.out;

    // A working copy that does not read as tile text never kills git diff:
    // its text diff shows, after the reader's first message.
    write_file(dir.file("monsters.txt"), one_pixel_changed() + "# tiel 10 (x)\n");
    const Outcome broken = run(dir.path(), git + " diff");
    EXPECT_EQ(broken.status, 0) << broken.err;
    EXPECT_EQ(broken.err, "");
    EXPECT_EQ(broken.out, "monsters.txt does not read as tile text: showing the text diff\n"
                          "unexpected text in text file monsters.txt after 10 tiles\n"
                          "--- a/monsters.txt\n+++ b/monsters.txt\n@@ -204,3 +204,4 @@\n"
                          "   AAAAAAAAAAAAAAAA\n   AAAAAAAAAAAAAAAA\n }\n+# tiel 10 (x)\n");
    // Called directly, such a file is trouble.
    EXPECT_EQ(run(dir.path(), tilediff + " other.txt monsters.txt").status, 2);
    // And so is a text diff that cannot be written, said once.
    const Outcome full =
        run(dir.path(), tilediff + " monsters.txt other.txt 1111111 100644 monsters.txt 2222222 100644 >/dev/full");
    EXPECT_EQ(full.status, 2);
    EXPECT_EQ(full.err, "error writing standard output\n");

    // A file renamed and changed: git adds the new path and its own
    // header lines, and the header line names both paths.
    const Outcome renamed = run(dir.path(), git + " checkout -- monsters.txt && " + git +
                                                " commit -qm changes && " + git +
                                                " mv monsters.txt beasts.txt && sed -i '19s/^  AA/  BB/' beasts.txt && " +
                                                git + " add -A && " + git + " diff --cached -M");
    EXPECT_EQ(renamed.status, 0) << renamed.err;
    EXPECT_EQ(renamed.out, "tilediff a/monsters.txt b/beasts.txt\n"
                           "changed 0 (giant ant): 2 pixels\n"
                           "1 changed, 0 added, 0 removed: 10 tiles before, 10 after\n");
}

TEST(TilediffGit, IsADifftool)
{
    if (!have_program("git"))
        GTEST_SKIP() << "git is not installed";
    ScratchDir dir;
    make_repository(dir.path());
    write_file(dir.file("monsters.txt"), one_pixel_changed());
    const std::string expected = "changed 3 (fire ant): 1 pixel\n"
                                 "1 changed, 0 added, 0 removed: 10 tiles before, 10 after\n";
    // Any difftool, though the file has a diff driver: the driver hands
    // over to git's difftool.
    const Outcome any = run(dir.path(), git + " difftool -y -x " + tilediff + " -- monsters.txt");
    EXPECT_EQ(any.status, 0) << any.err;
    EXPECT_EQ(any.out, expected);

    // "tiles" writes the page into a folder of its own under $TMPDIR, says
    // where, and opens it where there is a display.
    const std::string opener = "#!/bin/sh\necho \"$@\" >> opened.txt\n";
    ASSERT_EQ(run(dir.path(), "mkdir bin tmp").status, 0);
    write_file(dir.file("bin/xdg-open"), opener);
    ASSERT_EQ(run(dir.path(), "chmod +x bin/xdg-open").status, 0);
    for (const bool display : {false, true}) {
        SCOPED_TRACE(display ? "a display" : "no display");
        const std::string env = std::string("TMPDIR=$PWD/tmp PATH=$PWD/bin:$PATH ") +
                                (display ? "DISPLAY=:9 " : "DISPLAY= WAYLAND_DISPLAY= ");
        const Outcome r = run(dir.path(), env + git + " difftool -y -t tiles -- monsters.txt");
        EXPECT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(r.out.substr(0, expected.size()), expected);
        const std::string page = r.out.substr(expected.size(), r.out.size() - expected.size() - 1);
        EXPECT_EQ(page.substr(0, dir.file("tmp/tilediff-").size()), dir.file("tmp/tilediff-")) << page;
        EXPECT_EQ(page.substr(page.size() - 18), "/monsters.txt.html");
        EXPECT_NE(read_file(page).find("1 changed, 0 added, 0 removed"), std::string::npos);
        EXPECT_EQ(file_exists(dir.file("opened.txt")), display);
        if (display) {
            EXPECT_EQ(read_file(dir.file("opened.txt")), page + "\n");
        }
    }
}

}  // namespace
