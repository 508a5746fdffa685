// The gallery page.
//
// The page, in order: the head with the style, and the sheet's PNG as a
// data: URI in a rule of its own; a line per file with its counts; the
// search box and the zoom control; one <figure class="tile"> per tile, in
// the sheet's order, `across` a row as on the sheet where the window is
// wide enough and as many as fit where not; the script.
//
// A tile shows its slot of the sheet as a CSS sprite: the one image scaled
// by the zoom, its position moved to the slot, so that the pixels come once
// however many tiles there are. Each figure carries what the script
// filters on: data-pos, the position in its file (from 0), data-name, the
// header's name as the file has it (the caption shows it as a message
// does), and data-cat, the catalogue's name where it differs, when it also
// has the class "mismatch"; its file is the one whose line above counts
// it. Its id is its file's name as given, %-encoded (html_fragment), a
// '-' and its position: "monsters.txt-5"; a file given again takes "/2",
// "/3" ... after its name, which names no file, the file being no folder.
// The caption's position is the link to it.
//
// A sheet with a transparent colour shows a checkerboard behind each tile,
// as paint programs do, where its pixels are transparent.
#include "gallery.h"

#include <cstring>
#include <string>
#include <vector>

#include "htmlpage.h"
#include "outfile.h"
#include "tilemap.h"
#include "tiletext.h"

namespace {

// Pixels a tile pixel takes at first, and the largest enlargement offered.
constexpr int DEFAULT_ZOOM = 4;
constexpr int MAX_ZOOM = 16;
// Bytes copied at a time from the scratch file of tiles into the page.
constexpr std::size_t COPY_PIECE = 64 * 1024;

// A grid cell is a tile's box: the enlarged tile or room for its caption,
// with the tile's padding and border. The grid is at most `across` cells
// wide and wraps to the window's width below that, at any zoom. The dark
// scheme darkens the page around the tiles, never their pixels.
constexpr char STYLE[] = R"(:root{color-scheme:light dark}
body{font:14px/1.35 system-ui,sans-serif;margin:1em;background:#f3f3ee;color:#222}
h1{font-size:1.25em;margin:0 0 .4em}
.files{margin:0 0 .6em;padding-left:1.2em}
.controls{position:sticky;top:0;z-index:1;display:flex;flex-wrap:wrap;gap:.4em 1.4em;align-items:center;
 padding:.4em 0;background:#f3f3ee}
.tiles{--cell:calc(max(16px*var(--z),7em) + 12px);display:grid;grid-template-columns:repeat(auto-fill,var(--cell));
 max-width:calc(var(--across)*(var(--cell) + 6px) - 6px);gap:6px;align-items:start}
.tile{margin:0;padding:4px;background:#fff;border:2px solid #ddd;scroll-margin-top:4em}
.tile[hidden]{display:none}
.tile:target{outline:3px solid #27c}
.tile.mismatch{border-color:#c22;background:#fdeaea}
.tile i{display:block;width:calc(16px*var(--z));height:calc(16px*var(--z));background-repeat:no-repeat;
 background-size:calc(var(--across)*16px*var(--z)) auto;
 background-position:calc(var(--x)*-16px*var(--z)) calc(var(--y)*-16px*var(--z))}
.tile figcaption{margin-top:3px;font-size:12px;overflow-wrap:anywhere}
.tile .pos{display:block;color:#666;text-decoration:none}
.tile .pos:hover{text-decoration:underline}
.tile .name:empty::before{content:"no name";font-style:italic;color:#888}
.tile .cat{display:block;color:#a00}
.tile .cat::before{content:"catalogue: "}
@media (prefers-color-scheme:dark){
body,.controls{background:#1c1d1f;color:#ddd}
.tile{background:#2a2b2e;border-color:#45474b}
.tile:target{outline-color:#6af}
.tile.mismatch{border-color:#e55;background:#3d2323}
.tile .pos{color:#aaa}
.tile .name:empty::before{color:#999}
.tile .cat{color:#f88}
})";

constexpr char SCRIPT[] = R"((function () {
  var tiles = Array.prototype.slice.call(document.querySelectorAll('.tile'));
  // Each tile's file, as its name is given: the lines above count each
  // file's tiles, in the sheet's order.
  var files = [];
  Array.prototype.forEach.call(document.querySelectorAll('.files .file'), function (f) {
    for (var n = Number(f.dataset.tiles); n > 0; n--) files.push(f.dataset.file.toLowerCase());
  });
  var keys = tiles.map(function (t, i) {
    return [t.dataset.name.toLowerCase(), (t.dataset.cat || '').toLowerCase(), t.dataset.pos, files[i] || ''];
  });
  var search = document.getElementById('search');
  var shown = document.getElementById('shown');
  var zoom = document.getElementById('zoom');
  var zoomed = document.getElementById('zoomed');
  // A name matches by any part of it, either name in any case; a position
  // by its whole number, with or without a leading '#'; and a file and a
  // position as the caption has them ("objects.txt 3"), the file by any
  // part of its name.
  function filter() {
    var q = search.value.trim().toLowerCase(), p = q.replace(/^#/, ''), n = 0;
    var placed = /^(.*\S)\s+#?(\d+)$/.exec(q);
    for (var i = 0; i < tiles.length; i++) {
      var k = keys[i];
      var hit = q === '' || k[0].indexOf(q) >= 0 || k[1].indexOf(q) >= 0 || k[2] === p ||
                (placed !== null && k[2] === placed[2] && k[3].indexOf(placed[1]) >= 0);
      if (tiles[i].hidden === hit) tiles[i].hidden = !hit;
      if (hit) n++;
    }
    shown.textContent = n + ' of ' + tiles.length + (tiles.length === 1 ? ' tile' : ' tiles');
  }
  function enlarge() {
    document.documentElement.style.setProperty('--z', zoom.value);
    zoomed.textContent = zoom.value + '\u00d7';
  }
  search.addEventListener('input', filter);
  zoom.addEventListener('input', enlarge);
  filter();
  enlarge();
})();)";

// What a file's line above the tiles counts.
struct file_counts {
    std::string name;
    int given;       // 1 the first time the name is given, 2 the second ...
    int set;         // its tile set, or TILESET_NONE
    int tiles;       // tiles read
    int mismatches;  // header names other than the catalogue's
};

// The checkerboard behind the sprite: a layer of its own, squares of four
// tile pixels at any zoom, under the sheet's layer.
constexpr char CHECKERBOARD[] =
    ",conic-gradient(#ccc 25%,#fff 0 50%,#ccc 0 75%,#fff 0);"
    "background-size:calc(var(--across)*16px*var(--z)) auto,calc(8px*var(--z)) calc(8px*var(--z));"
    "background-repeat:no-repeat,repeat;"
    "background-position:calc(var(--x)*-16px*var(--z)) calc(var(--y)*-16px*var(--z)),0 0";

int tiles_across = 1;
bool checkerboard = false;
int slot = 0;  // the sheet's next slot
std::FILE *entries = nullptr;  // the tiles' markup, until the close
std::vector<file_counts> files;

void plural(std::FILE *page, int n, const char *one, const char *many)
{
    std::fprintf(page, "%d %s", n, n == 1 ? one : many);
}

void write_file_line(std::FILE *page, const file_counts &f)
{
    const int catalogue = tileset_size(f.set);
    const int missing = f.set != TILESET_NONE && f.tiles < catalogue ? catalogue - f.tiles : 0;
    const int extra = f.set != TILESET_NONE && f.tiles > catalogue ? f.tiles - catalogue : 0;
    std::fputs("<li class=\"file\" data-file=\"", page);
    html_text(page, f.name.c_str());
    std::fprintf(page, "\" data-tiles=\"%d\"", f.tiles);
    if (f.set != TILESET_NONE)
        std::fprintf(page, " data-catalogue=\"%d\" data-mismatches=\"%d\" data-missing=\"%d\" data-extra=\"%d\"",
                     catalogue, f.mismatches, missing, extra);
    std::fputs("><b>", page);
    html_name(page, f.name.c_str());
    std::fputs("</b>: ", page);
    plural(page, f.tiles, "tile", "tiles");
    std::fputs(" read", page);
    if (f.set == TILESET_NONE) {
        std::fputs("; no catalogue for a file of this name</li>\n", page);
        return;
    }
    std::fprintf(page, ", the catalogue has %d; ", catalogue);
    if (f.mismatches == 0)
        std::fputs("every name is the catalogue&#39;s", page);
    else {
        plural(page, f.mismatches, "name differs", "names differ");
        std::fputs(" from the catalogue&#39;s", page);
    }
    if (missing > 0)
        std::fprintf(page, "; %d missing at the end", missing);
    if (extra > 0)
        std::fprintf(page, "; %d extra beyond the catalogue", extra);
    std::fputs("</li>\n", page);
}

// A tile's id, as its link's fragment has it too.
void write_anchor(std::FILE *page, const file_counts &f, int position)
{
    html_fragment(page, f.name.data(), f.name.size());
    if (f.given > 1)
        std::fprintf(page, "/%d", f.given);
    std::fprintf(page, "-%d", position);
}

std::string title()
{
    std::string text = "Tiles of ";
    for (std::size_t i = 0; i < files.size(); i++)
        text += (i > 0 ? ", " : "") + files[i].name;
    return text;
}

bool copy_entries(std::FILE *page)
{
    static char piece[COPY_PIECE];
    if (std::fflush(entries) != 0 || std::fseek(entries, 0, SEEK_SET) != 0)
        return false;
    std::size_t n;
    while ((n = std::fread(piece, 1, sizeof piece, entries)) > 0)
        std::fwrite(piece, 1, n, page);
    return !std::ferror(entries);
}

}  // namespace

bool gallery_open(const char *name, int across)
{
    tiles_across = across;
    slot = 0;
    files.clear();
    entries = output_scratch(name);
    return entries != nullptr;
}

void gallery_file(const char *txtfile)
{
    int given = 1;
    for (const file_counts &f : files)
        given += f.name == txtfile;
    files.push_back({txtfile, given, text_file_tile_set(txtfile), 0, 0});
}

bool gallery_tile(const char *name)
{
    file_counts &f = files.back();
    const int position = f.tiles++;
    // Past the catalogue's end a tile has no name of its own to differ
    // from: it counts as an extra tile instead. An object without a name
    // (null) has none either, as the reader's warnings have it.
    const char *expected = f.set != TILESET_NONE && position < tileset_size(f.set)
                               ? tilename(f.set, position)
                               : nullptr;
    const bool mismatch = expected && std::strcmp(name, expected) != 0;
    if (mismatch)
        f.mismatches++;

    std::fputs(mismatch ? "<figure class=\"tile mismatch\" id=\"" : "<figure class=\"tile\" id=\"", entries);
    write_anchor(entries, f, position);
    std::fprintf(entries, "\" data-pos=\"%d\" data-name=\"", position);
    html_text(entries, name);
    if (mismatch) {
        std::fputs("\" data-cat=\"", entries);
        html_text(entries, expected);
    }
    std::fprintf(entries, "\"><i style=\"--x:%d;--y:%d\"></i><figcaption><a class=\"pos\" href=\"#",
                 slot % tiles_across, slot / tiles_across);
    write_anchor(entries, f, position);
    std::fputs("\">", entries);
    html_name(entries, f.name.c_str());
    std::fprintf(entries, " %d</a><span class=\"name\">", position);
    html_name(entries, name);
    std::fputs("</span>", entries);
    if (mismatch) {
        std::fputs("<span class=\"cat\">", entries);
        html_text(entries, expected);
        std::fputs("</span>", entries);
    }
    std::fputs("</figcaption></figure>\n", entries);
    slot++;
    return !std::ferror(entries);
}

bool gallery_write(std::FILE *page, std::FILE *png)
{
    const std::string heading = title();
    html_page_begin(page, heading.c_str());
    html_style(page, STYLE);
    std::fprintf(page, "<style>\n:root{--across:%d;--z:%d}\n.tile i{%sbackground-image:url(",
                 tiles_across, DEFAULT_ZOOM, HTML_CRISP_PIXELS);
    std::fputs("data:image/png;base64,", page);
    bool ok = html_base64_file(page, png);
    std::fputs(")", page);
    if (checkerboard)
        std::fputs(CHECKERBOARD, page);
    std::fputs("}\n</style>\n", page);
    html_body(page);

    std::fputs("<h1>", page);
    html_name(page, heading.c_str());
    std::fputs("</h1>\n<ul class=\"files\">\n", page);
    for (const file_counts &f : files)
        write_file_line(page, f);
    std::fprintf(page,
                 "</ul>\n<div class=\"controls\">"
                 "<label>Search <input type=\"search\" id=\"search\" placeholder=\"name or position\" "
                 "autocomplete=\"off\"></label> <output id=\"shown\"></output>"
                 "<label>Zoom <input type=\"range\" id=\"zoom\" min=\"1\" max=\"%d\" value=\"%d\"></label> "
                 "<output id=\"zoomed\"></output></div>\n<div class=\"tiles\">\n",
                 MAX_ZOOM, DEFAULT_ZOOM);
    ok = copy_entries(page) && ok;
    std::fputs("</div>\n", page);
    html_script(page, SCRIPT);
    html_page_end(page);
    return ok && !std::ferror(page);
}

void gallery_checkerboard(bool shown) { checkerboard = shown; }

void gallery_close()
{
    if (entries)
        output_close(entries);
    entries = nullptr;
    files.clear();
}
