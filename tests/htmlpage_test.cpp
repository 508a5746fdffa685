// The building blocks of pages: text from files escaped so that no byte
// becomes markup, base64 as data: URIs hold it, and a PNG made in memory
// that decodes to the pixels given.
#include <gtest/gtest.h>

#include <spng.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "htmlpage.h"
#include "pngwrite.h"
#include "testutil.h"
#include "tilemap.h"
#include "tiletext.h"

namespace {

// What a writer puts on a page, as a string.
template <typename Write>
std::string written(Write write)
{
    char *bytes = nullptr;
    std::size_t size = 0;
    std::FILE *page = open_memstream(&bytes, &size);
    write(page);
    std::fclose(page);
    std::string text(bytes, size);
    std::free(bytes);
    return text;
}

std::string escaped(const std::string &bytes)
{
    return written([&](std::FILE *page) { html_text(page, bytes.data(), bytes.size()); });
}

// The bytes of `text`, which must be base64 and nothing else.
std::string unbase64(const std::string &text)
{
    std::size_t end = 0;
    const std::string out = testutil::unbase64(text, &end);
    if (end < text.size() && text[end] != '=')
        ADD_FAILURE() << "not base64: " << text[end];
    return out;
}

TEST(HtmlText, MarkupCharactersBecomeReferencesAndNothingElseChanges)
{
    EXPECT_EQ(escaped("</script><img src=x onerror=alert(1)>"),
              "&lt;/script&gt;&lt;img src=x onerror=alert(1)&gt;");
    EXPECT_EQ(escaped("a \"b\" & 'c'"), "a &quot;b&quot; &amp; &#39;c&#39;");
    EXPECT_EQ(escaped("&amp;"), "&amp;amp;");
    EXPECT_EQ(escaped("gnome lord"), "gnome lord");
}

TEST(HtmlText, ControlBytesAndBrokenUtf8ShowAsHexWhileUtf8Stays)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
        {"\x7f", "\\x7f"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\x89", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\x89"},
        {"\xff\xfe", "\\xff\\xfe"},
        {"\xc3", "\\xc3"},                  // cut short at the end
        {"\xc3(", "\\xc3("},                // no continuation byte
        {"\xc0\xbc", "\\xc0\\xbc"},         // an overlong "<": never markup
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
    };
    for (const Case &c : cases)
        EXPECT_EQ(escaped(c.in), c.out) << c.in;
}

// What the page shows of a name is what a message shows; what its script
// reads keeps a bidi override or a C1 control as the file has it.
TEST(HtmlText, ANameShowsAsInMessagesWhileItsDataStaysAsWritten)
{
    const std::string name = "a\xe2\x80\xae<b>\xc2\x9b\x1b&\xff";
    EXPECT_EQ(escaped(name), "a\xe2\x80\xae&lt;b&gt;\xc2\x9b\\x1b&amp;\\xff");
    EXPECT_EQ(written([&](std::FILE *page) { html_name(page, name.data(), name.size()); }),
              "a\\u{202e}&lt;b&gt;\\u{009b}\\x1b&amp;\\xff");
    const std::string head = written([](std::FILE *page) { html_page_begin(page, "tilediff \xe2\x81\xa6" "a.txt"); });
    EXPECT_NE(head.find("<title>tilediff \\u{2066}a.txt</title>"), std::string::npos) << head;
}

// An id and the fragment of a link to it: what a browser leaves as it is
// in a fragment stays, the rest is %-encoded as a browser encodes it, so
// that no two names meet and no byte needs escaping or breaks the id.
TEST(HtmlFragment, KeepsWhatAFragmentHoldsAndEncodesTheRest)
{
    const struct {
        std::string in, out;
    } cases[] = {
        {"monsters.txt", "monsters.txt"},
        {"dir/my_tiles-2~.TXT", "dir/my_tiles-2~.TXT"},
        {"a b\t#%", "a%20b%09%23%25"},
        {"\"'<>&?=", "%22%27%3C%3E%26%3F%3D"},
        {std::string("\0\x1f\x7f\xff", 4), "%00%1F%7F%FF"},
        {"\xc3\xa9\xe2\x80\xae", "%C3%A9%E2%80%AE"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(written([&](std::FILE *page) { html_fragment(page, c.in.data(), c.in.size()); }), c.out) << c.in;
}

TEST(HtmlBase64, PaddingAndPiecesOfAFile)
{
    auto b64 = [](const std::string &s) {
        return written([&](std::FILE *page) {
            html_base64(page, reinterpret_cast<const unsigned char *>(s.data()), s.size());
        });
    };
    EXPECT_EQ(b64(""), "");
    EXPECT_EQ(b64("f"), "Zg==");
    EXPECT_EQ(b64("fo"), "Zm8=");
    EXPECT_EQ(b64("foo"), "Zm9v");
    EXPECT_EQ(b64("foobar"), "Zm9vYmFy");
    EXPECT_EQ(b64("\xff\xfe\xfd"), "//79");

    // Longer than a piece, and not a multiple of 3: the same as in memory.
    std::string big;
    for (int i = 0; i < 200000; i++)
        big += static_cast<char>(i * 7 % 251);
    std::FILE *in = std::tmpfile();
    std::fwrite(big.data(), 1, big.size(), in);
    std::rewind(in);
    std::string from_file;
    from_file = written([&](std::FILE *page) { EXPECT_TRUE(html_base64_file(page, in)); });
    std::fclose(in);
    EXPECT_EQ(from_file, b64(big));
    EXPECT_EQ(unbase64(from_file), big);
}

TEST(HtmlPng, AUriThatDecodesToThePixels)
{
    const int width = 16, height = 3;
    std::vector<pixel> pixels;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            pixels.push_back({static_cast<unsigned char>(x * 16), static_cast<unsigned char>(y * 80),
                              static_cast<unsigned char>(x ^ y)});
    png_encoder encoder;
    const std::string uri = written(
        [&](std::FILE *page) { EXPECT_TRUE(html_png_uri(page, encoder, pixels.data(), width, height)); });
    const std::string prefix = "data:image/png;base64,";
    ASSERT_EQ(uri.compare(0, prefix.size(), prefix), 0) << uri.substr(0, 40);
    const std::string png = unbase64(uri.substr(prefix.size()));

    spng_ctx *ctx = spng_ctx_new(0);
    ASSERT_EQ(spng_set_png_buffer(ctx, png.data(), png.size()), 0);
    spng_ihdr ihdr;
    ASSERT_EQ(spng_get_ihdr(ctx, &ihdr), 0);
    EXPECT_EQ(ihdr.width, static_cast<uint32_t>(width));
    EXPECT_EQ(ihdr.height, static_cast<uint32_t>(height));
    std::vector<pixel> decoded(pixels.size());
    ASSERT_EQ(spng_decode_image(ctx, decoded.data(), decoded.size() * sizeof(pixel), SPNG_FMT_RGB8, 0), 0);
    spng_ctx_free(ctx);
    for (std::size_t i = 0; i < pixels.size(); i++)
        ASSERT_TRUE(decoded[i].r == pixels[i].r && decoded[i].g == pixels[i].g &&
                    decoded[i].b == pixels[i].b)
            << "pixel " << i;
}

TEST(HtmlPage, HeadWithPolicyTitleEscapedAndTheToolsOwnStyleAndScript)
{
    const std::string page = written([](std::FILE *p) {
        html_page_begin(p, "tiles of <a&b>.txt");
        html_style(p, "body{margin:0}");
        html_body(p);
        html_script(p, "let a = 1 < 2;");
        html_page_end(p);
    });
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(page.find("Content-Security-Policy\" content=\"default-src 'none'; img-src data:;"),
              std::string::npos);
    EXPECT_NE(page.find("<title>tiles of &lt;a&amp;b&gt;.txt</title>"), std::string::npos);
    EXPECT_NE(page.find("<style>\nbody{margin:0}\n</style>\n</head>\n<body>\n"), std::string::npos);
    EXPECT_NE(page.find("<script>\nlet a = 1 < 2;\n</script>\n</body>\n</html>\n"), std::string::npos);
}

TEST(Catalogue, TileSetSizesAndTheSetOfAFileName)
{
    EXPECT_EQ(tileset_size(TILESET_MONSTERS), 585);
    EXPECT_EQ(tileset_size(TILESET_OBJECTS), 503);
    EXPECT_EQ(tileset_size(TILESET_OTHER), 212);
    EXPECT_EQ(tileset_size(TILESET_NONE), 0);
    EXPECT_EQ(tileset_size(4), 0);
    // The last name of each set is a catalogue name, the next an unknown tile.
    for (int set = 1; set <= 3; set++) {
        const std::string past = tilename(set, tileset_size(set)).c_str();
        EXPECT_EQ(past, "unknown " + std::to_string(set) + " " + std::to_string(tileset_size(set)));
        const tile_name last_name = tilename(set, tileset_size(set) - 1);
        const char *last = last_name.c_str();
        EXPECT_TRUE(last == nullptr || std::string(last).rfind("unknown", 0) != 0) << set;
    }
    EXPECT_EQ(text_file_tile_set("art/monsters.txt"), TILESET_MONSTERS);
    EXPECT_EQ(text_file_tile_set("objects.txt"), TILESET_OBJECTS);
    EXPECT_EQ(text_file_tile_set("a/b/other.txt"), TILESET_OTHER);
    EXPECT_EQ(text_file_tile_set("monsters.txt/x"), TILESET_NONE);
    EXPECT_EQ(text_file_tile_set("Monsters.txt"), TILESET_NONE);
}

}  // namespace
