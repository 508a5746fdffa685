#include "diffpage.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "htmlpage.h"
#include "messages.h"
#include "outfile.h"
#include "pngwrite.h"
#include "printable.h"

namespace {

// Tiles are shown 8 times their size at first: a pixel is a square a
// pointer can pick out; the zoom control offers what the gallery does.
constexpr int DEFAULT_ZOOM = 8;
constexpr int MAX_ZOOM = 16;

// Pairs of colours listed for a changed tile: a tile repainted from end to
// end would list up to 256, which the pictures show better; the rest are
// counted on one line.
constexpr std::size_t COLOUR_ROWS = 16;

// A changed pixel in the marked picture; the others fade towards white so
// that the mark stands out on any artwork.
constexpr pixel MARK = {255, 0, 255};
constexpr int FADE_PERCENT = 70;

// The dark scheme darkens the page around the tiles, never their pixels
// nor the colours listed.
constexpr char style[] = R"(:root{color-scheme:light dark}
body{font-family:sans-serif;margin:1em;background:#fff;color:#111}
.controls{position:sticky;top:0;z-index:1;padding:.4em 0;margin-bottom:.4em;background:#fff}
.entries{display:flex;flex-wrap:wrap;gap:1em;margin:0;padding:0}
.entry{margin:0;padding:.5em;border:1px solid #ccc;border-radius:4px;scroll-margin-top:3em}
.entry:target{outline:3px solid #27c}
.entry[data-kind=added]{border-color:#2a2}
.entry[data-kind=removed]{border-color:#c22}
.entry[data-kind=renamed]{border-color:#27c}
.entry[data-kind=moved]{border-color:#c80;border-style:dashed}
.entry figcaption{font-size:.9em;margin-bottom:.3em;max-width:30em}
.entry figcaption a{color:inherit}
.views{display:flex;flex-wrap:wrap;gap:.5em}
.view{display:flex;flex-direction:column;align-items:center;font-size:.8em}
.colours{list-style:none;margin:.4em 0 0;padding:0;font-size:.8em}
.colours .swatch{display:inline-block;width:.9em;height:.9em;border:1px solid #888;vertical-align:-.1em;margin-right:.3em}
@media (prefers-color-scheme:dark){
body,.controls{background:#1c1d1f;color:#ddd}
.entry{border-color:#555}
.entry:target{outline-color:#6af}
})";

const std::string tile_css = std::string(style) + "\n.view img{border:1px solid #888;" + HTML_CRISP_PIXELS +
                             "width:calc(" + std::to_string(TILE_X) + "px*var(--z));height:calc(" +
                             std::to_string(TILE_Y) + "px*var(--z))}\n:root{--z:" + std::to_string(DEFAULT_ZOOM) +
                             "}";

constexpr char script[] = R"((function () {
  var zoom = document.getElementById('zoom');
  var zoomed = document.getElementById('zoomed');
  function enlarge() {
    document.documentElement.style.setProperty('--z', zoom.value);
    zoomed.textContent = zoom.value + '\u00d7';
  }
  zoom.addEventListener('input', enlarge);
  enlarge();
})();)";

// The names the page's ids are made of: an entry's id is its file's name
// as given (html_fragment), a '-' and its place there, the new file's for
// a tile in it, the old file's for a removed tile; the new file given
// under the old one's name takes "/2" after it, as in the gallery.
struct page_names {
    const char *old_name, *new_name;
};

void write_anchor(std::FILE *out, const page_names &names, const tile_change &c)
{
    if (c.kind == change_kind::removed) {
        html_fragment(out, names.old_name);
        std::fprintf(out, "-%zu", c.old_pos);
        return;
    }
    html_fragment(out, names.new_name);
    if (std::strcmp(names.old_name, names.new_name) == 0)
        std::fputs("/2", out);
    std::fprintf(out, "-%zu", c.new_pos);
}

// An entry's tag as far as its kind, <figure class="entry" id="..."
// data-kind="...", left open for the rest of its attributes.
void open_entry(std::FILE *out, const page_names &names, const tile_change &c, const char *kind)
{
    std::fputs("<figure class=\"entry\" id=\"", out);
    write_anchor(out, names, c);
    std::fprintf(out, "\" data-kind=\"%s\"", kind);
}

// The link to an entry around the start of its caption.
void open_link(std::FILE *out, const page_names &names, const tile_change &c)
{
    std::fputs("<a href=\"#", out);
    write_anchor(out, names, c);
    std::fputs("\">", out);
}

void write_rgb(std::FILE *out, const pixel &p)
{
    std::fprintf(out, "<span class=\"swatch\" style=\"background:rgb(%d,%d,%d)\"></span>(%d, %d, %d)", p.r, p.g,
                 p.b, p.r, p.g, p.b);
}

// The colours a changed tile's pixels changed between, as the tile text's
// colour lines write a colour: "(200, 40, 30) &rarr; (250, 60, 30): 12
// pixels", each beside a swatch of it.
void colour_list(std::FILE *out, const pixel *before, const pixel *after)
{
    const std::vector<colour_change> pairs = colour_changes(before, after);
    std::fputs("\n<ul class=\"colours\">", out);
    for (std::size_t i = 0; i < pairs.size() && i < COLOUR_ROWS; i++) {
        std::fputs("\n<li>", out);
        write_rgb(out, pairs[i].from);
        std::fputs(" &rarr; ", out);
        write_rgb(out, pairs[i].to);
        std::fprintf(out, ": %d %s</li>", pairs[i].pixels, pairs[i].pixels == 1 ? "pixel" : "pixels");
    }
    if (pairs.size() > COLOUR_ROWS) {
        int pixels = 0;
        for (std::size_t i = COLOUR_ROWS; i < pairs.size(); i++)
            pixels += pairs[i].pixels;
        const std::size_t more = pairs.size() - COLOUR_ROWS;
        std::fprintf(out, "\n<li class=\"more\">%zu more %s of colours: %d %s</li>", more,
                     more == 1 ? "pair" : "pairs", pixels, pixels == 1 ? "pixel" : "pixels");
    }
    std::fputs("\n</ul>", out);
}

// The marked picture: the new tile, its changed pixels in MARK, the rest faded.
void mark_changes(const pixel *before, const pixel *after, pixel *marked)
{
    auto fade = [](unsigned char c) {
        return static_cast<unsigned char>(c + (255 - c) * FADE_PERCENT / 100);
    };
    for (int i = 0; i < TILE_PIXELS; i++) {
        marked[i] = !same(before[i], after[i]) ? MARK
                                                : pixel{fade(after[i].r), fade(after[i].g), fade(after[i].b)};
    }
}

bool view(std::FILE *out, png_encoder &png, const char *role, const pixel *pixels, const std::string &alt)
{
    std::fprintf(out, "<div class=\"view\"><img class=\"%s\" alt=\"", role);
    html_name(out, alt.data(), alt.size());
    std::fputs("\" src=\"", out);
    const bool ok = html_png_uri(out, png, pixels, TILE_X, TILE_Y);
    std::fprintf(out, "\"><span>%s</span></div>", role);
    return ok;
}

void name_attribute(std::FILE *out, const std::string &name)
{
    std::fputs(" data-name=\"", out);
    html_text(out, name.data(), name.size());
    std::fputs("\"", out);
}

// The opening of the entry of a tile in both files, up to its caption's
// end as tilediff's line has it: "changed 3 &rarr; 4 (name)", the old
// name and an arrow first where it changed. A move gives both places
// always, as its line does.
void pair_entry(std::FILE *out, const char *kind, const page_names &names, const tile_file &old_file,
                const tile_file &new_file, const tile_change &c)
{
    const std::string &before = old_file.names[c.old_pos];
    const std::string &after = new_file.names[c.new_pos];
    open_entry(out, names, c, kind);
    std::fprintf(out, " data-position=\"%zu\" data-old-position=\"%zu\" data-new-position=\"%zu\"", c.new_pos,
                 c.old_pos, c.new_pos);
    if (c.kind == change_kind::changed)
        std::fprintf(out, " data-pixels=\"%d\"", c.pixels);
    name_attribute(out, after);
    if (c.kind != change_kind::changed) {
        std::fputs(" data-old-name=\"", out);
        html_text(out, before.data(), before.size());
        std::fputs("\"", out);
    }
    std::fputs(">\n<figcaption>", out);
    open_link(out, names, c);
    std::fprintf(out, "%s %zu", kind, c.old_pos);
    if (c.new_pos != c.old_pos || c.kind == change_kind::moved)
        std::fprintf(out, " &rarr; %zu", c.new_pos);
    std::fputs("</a> (", out);
    html_name(out, before.data(), before.size());
    if (before != after) {
        std::fputs(" &rarr; ", out);
        html_name(out, after.data(), after.size());
    }
    std::fputs(")", out);
}

bool entry(std::FILE *out, png_encoder &png, const page_names &names, const tile_file &old_file,
           const tile_file &new_file, const tile_change &c)
{
    bool ok = true;
    switch (c.kind) {
    case change_kind::changed: {
        const std::string &before = old_file.names[c.old_pos];
        const std::string &after = new_file.names[c.new_pos];
        pair_entry(out, "changed", names, old_file, new_file, c);
        std::fprintf(out, ": %d %s</figcaption>\n<div class=\"views\">", c.pixels,
                     c.pixels == 1 ? "pixel" : "pixels");
        pixel marked[TILE_PIXELS];
        tile_pixels old_tile, new_tile;
        tile_colours(old_file, c.old_pos, old_tile);
        tile_colours(new_file, c.new_pos, new_tile);
        mark_changes(&old_tile[0][0], &new_tile[0][0], marked);
        ok = view(out, png, "before", &old_tile[0][0], before) && view(out, png, "after", &new_tile[0][0], after) &&
             view(out, png, "marked", marked, after + ", changed pixels marked");
        break;
    }
    // Its pixels are the same in both files: shown once.
    case change_kind::renamed:
    case change_kind::moved: {
        pair_entry(out, c.kind == change_kind::renamed ? "renamed" : "moved", names, old_file, new_file, c);
        std::fputs("</figcaption>\n<div class=\"views\">", out);
        tile_pixels same_tile;
        tile_colours(new_file, c.new_pos, same_tile);
        ok = view(out, png, "same", &same_tile[0][0], new_file.names[c.new_pos]);
        break;
    }
    case change_kind::added:
    case change_kind::removed: {
        const bool added = c.kind == change_kind::added;
        const tile_file &file = added ? new_file : old_file;
        const std::size_t pos = added ? c.new_pos : c.old_pos;
        const std::string &name = file.names[pos];
        open_entry(out, names, c, added ? "added" : "removed");
        std::fprintf(out, " data-position=\"%zu\" data-%s-position=\"%zu\"", pos, added ? "new" : "old", pos);
        name_attribute(out, name);
        std::fputs(">\n<figcaption>", out);
        open_link(out, names, c);
        std::fprintf(out, "%s %zu</a> (", added ? "added" : "removed", pos);
        html_name(out, name.data(), name.size());
        std::fputs(")</figcaption>\n<div class=\"views\">", out);
        tile_pixels shown;
        tile_colours(file, pos, shown);
        ok = view(out, png, added ? "after" : "before", &shown[0][0], name);
        break;
    }
    }
    std::fputs("</div>", out);
    if (c.kind == change_kind::changed) {
        tile_pixels old_tile, new_tile;
        tile_colours(old_file, c.old_pos, old_tile);
        tile_colours(new_file, c.new_pos, new_tile);
        colour_list(out, &old_tile[0][0], &new_tile[0][0]);
    }
    std::fputs("\n</figure>\n", out);
    return ok;
}

}  // namespace

status write_diff_page(const char *page, const char *old_name, const char *new_name,
                       const tile_file &old_file, const tile_file &new_file,
                       const std::vector<tile_change> &changes)
{
    std::FILE *out = output_open(page);
    if (!out) {
        status refused = output_refusal(page);
        return refused ? status::failure(MSG_CANNOT_OPEN_PAGE_FILE, printable(page).c_str()) : refused;
    }
    const std::string title = std::string("tilediff ") + old_name + " " + new_name;
    html_page_begin(out, title.c_str());
    html_style(out, tile_css.c_str());
    html_body(out);

    std::fputs("<h1>Tiles of ", out);
    html_name(out, new_name);
    std::fputs(" against ", out);
    html_name(out, old_name);
    std::fprintf(out,
                 "</h1>\n<p class=\"summary\">%s</p>\n<div class=\"controls\">"
                 "<label>Zoom <input type=\"range\" id=\"zoom\" min=\"1\" max=\"%d\" value=\"%d\"></label> "
                 "<output id=\"zoomed\"></output></div>\n<div class=\"entries\">\n",
                 change_summary(changes, old_file, new_file).c_str(), MAX_ZOOM, DEFAULT_ZOOM);
    const page_names names = {old_name, new_name};
    // A tile's PNG is one block of deflate: no threads.
    png_encoder png(1);
    bool encoded = true;
    for (const tile_change &c : changes)
        encoded = entry(out, png, names, old_file, new_file, c) && encoded;
    std::fputs("</div>\n", out);
    html_script(out, script);
    html_page_end(out);
    if (output_close(out) != 0 || !encoded)
        return status::failure(MSG_ERROR_WRITING_PAGE_FILE, printable(page).c_str());
    return status();
}
