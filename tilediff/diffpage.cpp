#include "diffpage.h"

#include <cstdio>
#include <string>

#include "htmlpage.h"
#include "outfile.h"

namespace {

// Tiles are shown 8 times their size: a pixel is a square a pointer can
// pick out.
constexpr int ENLARGEMENT = 8;

// A changed pixel in the marked picture; the others fade towards white so
// that the mark stands out on any artwork.
constexpr pixel MARK = {255, 0, 255};
constexpr int FADE_PERCENT = 70;

constexpr char style[] = R"(body{font-family:sans-serif;margin:1em;background:#fff;color:#111}
.entries{display:flex;flex-wrap:wrap;gap:1em;margin:0;padding:0}
.entry{margin:0;padding:.5em;border:1px solid #ccc;border-radius:4px}
.entry[data-kind=added]{border-color:#2a2}
.entry[data-kind=removed]{border-color:#c22}
.entry[data-kind=renamed]{border-color:#27c}
.entry[data-kind=moved]{border-color:#c80;border-style:dashed}
.entry figcaption{font-size:.9em;margin-bottom:.3em;max-width:30em}
.views{display:flex;gap:.5em}
.view{display:flex;flex-direction:column;align-items:center;font-size:.8em}
.view img{border:1px solid #888;)";

const std::string tile_css = std::string(style) + HTML_CRISP_PIXELS + "width:" +
                             std::to_string(TILE_X * ENLARGEMENT) + "px;height:" +
                             std::to_string(TILE_Y * ENLARGEMENT) + "px}";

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

bool view(std::FILE *out, const char *role, const pixel *pixels, const std::string &alt)
{
    std::fprintf(out, "<div class=\"view\"><img class=\"%s\" alt=\"", role);
    html_text(out, alt.data(), alt.size());
    std::fputs("\" src=\"", out);
    const bool ok = html_png_uri(out, pixels, TILE_X, TILE_Y);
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
void pair_entry(std::FILE *out, const char *kind, const tile_file &old_file, const tile_file &new_file,
                const tile_change &c)
{
    const std::string &before = old_file.names[c.old_pos];
    const std::string &after = new_file.names[c.new_pos];
    std::fprintf(out,
                 "<figure class=\"entry\" data-kind=\"%s\" data-position=\"%zu\" "
                 "data-old-position=\"%zu\" data-new-position=\"%zu\"",
                 kind, c.new_pos, c.old_pos, c.new_pos);
    if (c.kind == change_kind::changed)
        std::fprintf(out, " data-pixels=\"%d\"", c.pixels);
    name_attribute(out, after);
    if (c.kind != change_kind::changed) {
        std::fputs(" data-old-name=\"", out);
        html_text(out, before.data(), before.size());
        std::fputs("\"", out);
    }
    std::fprintf(out, ">\n<figcaption>%s %zu", kind, c.old_pos);
    if (c.new_pos != c.old_pos || c.kind == change_kind::moved)
        std::fprintf(out, " &rarr; %zu", c.new_pos);
    std::fputs(" (", out);
    html_text(out, before.data(), before.size());
    if (before != after) {
        std::fputs(" &rarr; ", out);
        html_text(out, after.data(), after.size());
    }
    std::fputs(")", out);
}

bool entry(std::FILE *out, const tile_file &old_file, const tile_file &new_file, const tile_change &c)
{
    bool ok = true;
    switch (c.kind) {
    case change_kind::changed: {
        const std::string &before = old_file.names[c.old_pos];
        const std::string &after = new_file.names[c.new_pos];
        pair_entry(out, "changed", old_file, new_file, c);
        std::fprintf(out, ": %d %s</figcaption>\n<div class=\"views\">", c.pixels,
                     c.pixels == 1 ? "pixel" : "pixels");
        pixel marked[TILE_PIXELS];
        mark_changes(tile_at(old_file, c.old_pos), tile_at(new_file, c.new_pos), marked);
        ok = view(out, "before", tile_at(old_file, c.old_pos), before) &&
             view(out, "after", tile_at(new_file, c.new_pos), after) &&
             view(out, "marked", marked, after + ", changed pixels marked");
        break;
    }
    // Its pixels are the same in both files: shown once.
    case change_kind::renamed:
    case change_kind::moved: {
        pair_entry(out, c.kind == change_kind::renamed ? "renamed" : "moved", old_file, new_file, c);
        std::fputs("</figcaption>\n<div class=\"views\">", out);
        ok = view(out, "same", tile_at(new_file, c.new_pos), new_file.names[c.new_pos]);
        break;
    }
    case change_kind::added:
    case change_kind::removed: {
        const bool added = c.kind == change_kind::added;
        const tile_file &file = added ? new_file : old_file;
        const std::size_t pos = added ? c.new_pos : c.old_pos;
        const std::string &name = file.names[pos];
        std::fprintf(out, "<figure class=\"entry\" data-kind=\"%s\" data-position=\"%zu\" data-%s-position=\"%zu\"",
                     added ? "added" : "removed", pos, added ? "new" : "old", pos);
        name_attribute(out, name);
        std::fprintf(out, ">\n<figcaption>%s %zu (", added ? "added" : "removed", pos);
        html_text(out, name.data(), name.size());
        std::fputs(")</figcaption>\n<div class=\"views\">", out);
        ok = view(out, added ? "after" : "before", tile_at(file, pos), name);
        break;
    }
    }
    std::fputs("</div>\n</figure>\n", out);
    return ok;
}

}  // namespace

bool write_diff_page(const char *page, const char *old_name, const char *new_name,
                     const tile_file &old_file, const tile_file &new_file,
                     const std::vector<tile_change> &changes)
{
    std::FILE *out = output_open(page);
    if (!out) {
        std::fprintf(stderr, "cannot open page file %s\n", page);
        return false;
    }
    const std::string title = std::string("tilediff ") + old_name + " " + new_name;
    html_page_begin(out, title.c_str());
    html_style(out, tile_css.c_str());
    html_body(out);

    std::fputs("<h1>Tiles of ", out);
    html_text(out, new_name);
    std::fputs(" against ", out);
    html_text(out, old_name);
    std::fprintf(out, "</h1>\n<p class=\"summary\">%s</p>\n<div class=\"entries\">\n",
                 change_summary(changes, old_file, new_file).c_str());
    bool encoded = true;
    for (const tile_change &c : changes)
        encoded = entry(out, old_file, new_file, c) && encoded;
    std::fputs("</div>\n", out);
    html_page_end(out);
    if (output_close(out) != 0 || !encoded) {
        std::fprintf(stderr, "error writing page file %s\n", page);
        return false;
    }
    return true;
}
