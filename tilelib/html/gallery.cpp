// The gallery page.
//
// The page, in order: the head with the style, and the sheet's PNG as a
// data: URI in a rule of its own; a line per file with its counts; the
// search box and the zoom control; the grid of tiles, empty; the tiles'
// names; the script, which draws the tiles.
//
// A page of 40,000 tiles opens at once only if the browser lays out what
// is in view rather than every tile: the script keeps a figure for each
// tile of the rows in view and a few beyond, moves them to the rows that
// scroll into view, and sets the grid's height for every tile up front, so
// that the scroll bar is right. Each tile is a cell of one size at a zoom,
// `across` a row as on the sheet where the window is wide enough and as
// many as fit where not, in the sheet's order.
//
// A tile shows its slot of the sheet as a CSS sprite: the one image scaled
// by the zoom, its position moved to the slot, so that the pixels come once
// however many tiles there are. Its figure (<figure class="tile">) carries
// data-pos, its position in its file (from 0), data-name, the header's
// name as the file has it (the caption shows it as a message does), and
// data-cat, the catalogue's name where it differs, when it also has the
// class "mismatch". Its id is its file's name as given, %-encoded
// (html_fragment), a '-' and its position: "monsters.txt-5"; a file given
// again takes "/2", "/3" ... after its name, which names no file, the file
// being no folder. The caption's position is the link to it; the script
// draws a tile that the address names, at the load or later, and keeps its
// figure, so that it is the page's target as a tile in the markup was.
//
// The names: a line per tile in the sheet's order inside a hidden element,
// fields apart by a tab, written as the reference &#9; (html_text writes a
// tab of a name as \x09, and the page holds no control byte):
// the name as the file has it; where the page shows it otherwise (a bidi
// override, a C1 control), the name as shown, or nothing; where it is not
// the catalogue's, the catalogue's name. A tile's file and position are
// those of the lines above, which count each file's tiles and give the
// start of its tiles' ids (data-anchor).
//
// A sheet with a transparent colour shows a checkerboard behind each tile,
// as paint programs do, where its pixels are transparent.
#include "gallery.h"

#include <cstring>
#include <string>
#include <vector>

#include "htmlpage.h"
#include "outfile.h"
#include "printable.h"
#include "tilemap.h"
#include "tiletext.h"

namespace {

// Pixels a tile pixel takes at first, and the largest enlargement offered.
constexpr int DEFAULT_ZOOM = 4;
constexpr int MAX_ZOOM = 16;
// What parts the fields of a tile's line in the list of names.
constexpr char FIELD[] = "&#9;";
// Bytes copied at a time from the scratch file of tiles into the page.
constexpr std::size_t COPY_PIECE = 64 * 1024;

// A grid cell is a tile's box: the enlarged tile or room for its caption,
// with the tile's padding and border, and four lines of caption (place,
// name in two, catalogue name), cut short with an ellipsis: every cell is
// of one height, so that the script knows where each row is. The grid is at most
// `across` cells wide. The dark scheme darkens the page around the tiles,
// never their pixels.
constexpr char STYLE[] = R"(:root{color-scheme:light dark}
body{font:14px/1.35 system-ui,sans-serif;margin:1em;background:#f3f3ee;color:#222}
h1{font-size:1.25em;margin:0 0 .4em}
.files{margin:0 0 .6em;padding-left:1.2em}
.controls{position:sticky;top:0;z-index:1;display:flex;flex-wrap:wrap;gap:.4em 1.4em;align-items:center;
 padding:.4em 0;background:#f3f3ee}
.tiles{--cell:calc(max(16px*var(--z),7em) + 12px);--cellh:calc(16px*var(--z) + 79px);position:relative;
 max-width:calc(var(--across)*(var(--cell) + 6px) - 6px)}
.tiles .probe{position:absolute;visibility:hidden;width:var(--cell);height:var(--cellh)}
.tile{position:absolute;top:0;left:0;box-sizing:border-box;width:var(--cell);height:var(--cellh);margin:0;
 padding:4px;background:#fff;border:2px solid #ddd;scroll-margin-top:4em}
.tile[hidden]{display:none}
.tile:target{outline:3px solid #27c}
.tile.mismatch{border-color:#c22;background:#fdeaea}
.tile i{display:block;width:calc(16px*var(--z));height:calc(16px*var(--z));background-repeat:no-repeat;
 background-size:calc(var(--across)*16px*var(--z)) auto;
 background-position:calc(var(--x)*-16px*var(--z)) calc(var(--y)*-16px*var(--z))}
.tile figcaption{margin-top:3px;font-size:12px;line-height:16px}
.tile figcaption>*{display:block;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
.tile .name{display:-webkit-box;-webkit-box-orient:vertical;-webkit-line-clamp:2;height:32px;white-space:normal;
 overflow-wrap:anywhere}
.tile .pos{color:#666;text-decoration:none}
.tile .pos:hover{text-decoration:underline}
.tile .name:empty::before{content:"no name";font-style:italic;color:#888}
.tile .cat{color:#a00}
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
  'use strict';
  // The gap between cells, as wide as it is high; rows drawn beyond the
  // window's edges, so that a scroll of a few rows finds them drawn.
  var GAP = 6, BEYOND = 2;
  var grid = document.getElementById('tiles');
  var probe = grid.querySelector('.probe');
  var across = Number(grid.dataset.across);
  var search = document.getElementById('search');
  var shown = document.getElementById('shown');
  var zoom = document.getElementById('zoom');
  var zoomed = document.getElementById('zoomed');
  var controls = document.querySelector('.controls');

  var lines = document.getElementById('names').textContent.split('\n');
  lines.pop();
  var count = lines.length;
  var names = new Array(count), printed = new Array(count), cats = new Array(count);
  lines.forEach(function (line, k) {
    var f = line.split('\t');
    names[k] = f[0];
    printed[k] = f.length > 1 && f[1] !== '' ? f[1] : f[0];
    cats[k] = f.length > 2 ? f[2] : null;
  });
  lines = null;
  // Each tile's file: the lines above count each file's tiles, in the
  // sheet's order.
  var files = [], fileOf = new Int32Array(count), start = 0;
  Array.prototype.forEach.call(document.querySelectorAll('.files .file'), function (li, i) {
    var n = Number(li.dataset.tiles);
    files.push({ name: li.dataset.file, shown: li.querySelector('b').textContent, anchor: li.dataset.anchor,
                 start: start, tiles: n });
    fileOf.fill(i, start, Math.min(start + n, count));
    start += n;
  });

  // The tiles the search leaves, in the sheet's order; null for all.
  var order = null;
  function total() { return order ? order.length : count; }
  function tileAt(i) { return order ? order[i] : i; }

  // A name matches by any part of it, either name, as the file has it or
  // as the page shows it, in any case; a file by any part of its name; a
  // position by its whole number, with or without a leading '#'; and a
  // file and a position as the caption has them ("objects.txt 3"), the
  // file by any part of its name.
  var keys = null;
  function lower(list) { return list.map(function (s) { return s === null ? null : s.toLowerCase(); }); }
  function whole(text) { return /^\d+$/.test(text) && String(Number(text)) === text ? Number(text) : -1; }
  function filter() {
    var q = search.value.trim().toLowerCase();
    if (q === '') {
      order = null;
    } else {
      if (!keys) keys = { names: lower(names), printed: lower(printed), cats: lower(cats) };
      var at = whole(q.replace(/^#/, ''));
      var placed = /^(.*\S)\s+#?(\d+)$/.exec(q);
      var placedAt = placed ? whole(placed[2]) : -1;
      var named = files.map(function (f) { return f.name.toLowerCase().indexOf(q) >= 0; });
      var placedIn = files.map(function (f) { return placed !== null && f.name.toLowerCase().indexOf(placed[1]) >= 0; });
      var found = new Int32Array(count), n = 0;
      for (var k = 0; k < count; k++) {
        var f = fileOf[k], pos = k - files[f].start;
        if (named[f] || pos === at || (placedIn[f] && pos === placedAt) || keys.names[k].indexOf(q) >= 0 ||
            (printed[k] !== names[k] && keys.printed[k].indexOf(q) >= 0) ||
            (cats[k] !== null && keys.cats[k].indexOf(q) >= 0))
          found[n++] = k;
      }
      order = found.subarray(0, n);
    }
    shown.textContent = total() + ' of ' + count + (count === 1 ? ' tile' : ' tiles');
    arrange();
    // The first tiles found in view, where the window was further down.
    var top = grid.getBoundingClientRect().top;
    if (top < 0) scrollBy(0, top - controls.offsetHeight);
    draw();
  }

  // The cell's size at this zoom, as the style sets it, and the columns
  // that fit.
  var cellWidth = 1, pitch = 1, columns = 1;
  function arrange() {
    var box = probe.getBoundingClientRect();
    cellWidth = box.width;
    pitch = box.height + GAP;
    columns = Math.max(1, Math.min(across, Math.floor((grid.getBoundingClientRect().width + GAP + 0.01) /
                                                      (cellWidth + GAP))));
    var rows = Math.ceil(total() / columns);
    grid.style.height = (rows > 0 ? rows * pitch - GAP : 0) + 'px';
  }

  // The figures drawn, by tile; those free to draw another; the tile the
  // address names, whose figure stays the page's target however far the
  // page scrolls from it.
  var drawn = new Map(), spare = [], target = -1;

  function make() {
    var figure = document.createElement('figure');
    figure.className = 'tile';
    figure.appendChild(document.createElement('i'));
    var caption = figure.appendChild(document.createElement('figcaption'));
    var link = caption.appendChild(document.createElement('a'));
    link.className = 'pos';
    caption.appendChild(document.createElement('span')).className = 'name';
    figure.cat = document.createElement('span');
    figure.cat.className = 'cat';
    return figure;
  }

  function fill(figure, k) {
    var f = files[fileOf[k]], pos = k - f.start, id = f.anchor + '-' + pos;
    figure.id = id;
    figure.dataset.pos = pos;
    figure.dataset.name = names[k];
    var image = figure.firstChild, caption = figure.lastChild;
    image.style.setProperty('--x', k % across);
    image.style.setProperty('--y', Math.floor(k / across));
    caption.firstChild.href = '#' + id;
    caption.firstChild.textContent = caption.firstChild.title = f.shown + ' ' + pos;
    caption.childNodes[1].textContent = caption.childNodes[1].title = printed[k];
    if (cats[k] !== null) {
      figure.dataset.cat = cats[k];
      figure.classList.add('mismatch');
      figure.cat.textContent = figure.cat.title = cats[k];
      caption.appendChild(figure.cat);
    } else if (figure.classList.contains('mismatch')) {
      delete figure.dataset.cat;
      figure.classList.remove('mismatch');
      caption.removeChild(figure.cat);
    }
  }

  // Where tile k is among those the search leaves, or -1.
  function placeOf(k) {
    if (!order) return k;
    var lo = 0, hi = order.length;
    while (lo < hi) {
      var mid = (lo + hi) >> 1;
      if (order[mid] < k) lo = mid + 1; else hi = mid;
    }
    return lo < order.length && order[lo] === k ? lo : -1;
  }

  // Draws the rows in view and a few beyond, from figures that have
  // scrolled out of it, in the sheet's order in the document too.
  function draw() {
    var top = grid.getBoundingClientRect().top;
    var first = Math.max(0, Math.floor(-top / pitch) - BEYOND);
    var last = Math.max(first, Math.ceil((innerHeight - top) / pitch) + BEYOND);
    var from = Math.min(total(), first * columns), to = Math.min(total(), last * columns);
    var wanted = new Map();
    for (var i = from; i < to; i++) wanted.set(tileAt(i), i);
    if (target >= 0 && !wanted.has(target)) wanted.set(target, placeOf(target));
    drawn.forEach(function (figure, k) {
      if (!wanted.has(k)) {
        drawn.delete(k);
        spare.push(figure);
      }
    });
    spare.forEach(function (figure) { if (figure.parentNode) grid.removeChild(figure); });
    var list = [];
    wanted.forEach(function (i, k) { list.push(k); });
    list.sort(function (a, b) { return a - b; });
    var before = probe;
    list.forEach(function (k) {
      var figure = drawn.get(k);
      if (!figure) {
        figure = spare.pop() || make();
        fill(figure, k);
        drawn.set(k, figure);
      }
      var i = wanted.get(k);
      figure.hidden = i < 0;
      if (i >= 0) {
        figure.style.left = (i % columns) * (cellWidth + GAP) + 'px';
        figure.style.top = Math.floor(i / columns) * pitch + 'px';
      }
      if (before.nextSibling !== figure) grid.insertBefore(figure, before.nextSibling);
      before = figure;
    });
  }

  // The tile an address's fragment names, as an id has it or decoded
  // (a name's bytes that are no UTF-8 have no decoded form), or -1.
  function decoded(text) {
    try { return decodeURIComponent(text); } catch (e) { return null; }
  }
  function tileNamed(fragment) {
    var ways = [fragment, decoded(fragment)];
    for (var w = 0; w < ways.length; w++) {
      var m = ways[w] === null ? null : /^(.*)-(\d+)$/.exec(ways[w]);
      var pos = m ? whole(m[2]) : -1;
      for (var i = 0; pos >= 0 && i < files.length; i++) {
        var f = files[i];
        if (pos < f.tiles && (w === 0 ? f.anchor : decoded(f.anchor)) === m[1])
          return f.start + pos;
      }
    }
    return -1;
  }

  // Draws the tile the address names, where it is, and makes it the
  // page's target as the browser does for a tile in the markup: scrolled
  // to, and outlined.
  function reach() {
    var k = tileNamed(location.hash.slice(1));
    target = k;
    if (k < 0) return;
    var i = placeOf(k);
    if (i < 0) return draw();
    var row = Math.floor(i / columns) * pitch;
    scrollTo(scrollX, grid.getBoundingClientRect().top + scrollY + row);
    draw();
    var figure = drawn.get(k);
    if (document.querySelector(':target') !== figure) location.replace('#' + figure.id);
    else figure.scrollIntoView();
  }

  function enlarge() {
    // The tile at the top of the window stays there, under the controls.
    var top = grid.getBoundingClientRect().top;
    var i = top < 0 ? Math.floor(-top / pitch) * columns : -1;
    document.documentElement.style.setProperty('--z', zoom.value);
    zoomed.textContent = zoom.value + '\u00d7';
    arrange();
    if (i >= 0) scrollBy(0, grid.getBoundingClientRect().top + Math.floor(i / columns) * pitch - controls.offsetHeight);
    draw();
  }

  search.addEventListener('input', filter);
  zoom.addEventListener('input', enlarge);
  addEventListener('scroll', draw, { passive: true });
  addEventListener('resize', function () { arrange(); draw(); });
  addEventListener('hashchange', reach);
  shown.textContent = count + ' of ' + count + (count === 1 ? ' tile' : ' tiles');
  zoomed.textContent = zoom.value + '\u00d7';
  document.documentElement.style.setProperty('--z', zoom.value);
  arrange();
  draw();
  if (location.hash) reach();
})();)";

// The checkerboard behind the sprite: a layer of its own, squares of four
// tile pixels at any zoom, under the sheet's layer.
constexpr char CHECKERBOARD[] =
    ",conic-gradient(#ccc 25%,#fff 0 50%,#ccc 0 75%,#fff 0);"
    "background-size:calc(var(--across)*16px*var(--z)) auto,calc(8px*var(--z)) calc(8px*var(--z));"
    "background-repeat:no-repeat,repeat;"
    "background-position:calc(var(--x)*-16px*var(--z)) calc(var(--y)*-16px*var(--z)),0 0";

void plural(std::FILE *page, int n, const char *one, const char *many)
{
    std::fprintf(page, "%d %s", n, n == 1 ? one : many);
}

// The start of the ids of a file's tiles, as their links' fragments have
// them too: a '-' and the position follow.
}  // namespace

void gallery::write_anchor(std::FILE *page, const file_counts &f)
{
    html_fragment(page, f.name.data(), f.name.size());
    if (f.given > 1)
        std::fprintf(page, "/%d", f.given);
}

void gallery::write_file_line(std::FILE *page, const file_counts &f)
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
    std::fputs(" data-anchor=\"", page);
    write_anchor(page, f);
    std::fputs("\"><b>", page);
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

std::string gallery::title() const
{
    std::string text = "Tiles of ";
    for (std::size_t i = 0; i < files_.size(); i++)
        text += (i > 0 ? ", " : "") + files_[i].name;
    return text;
}

bool gallery::copy_entries(std::FILE *page)
{
    char piece[COPY_PIECE];
    if (std::fflush(entries_) != 0 || std::fseek(entries_, 0, SEEK_SET) != 0)
        return false;
    std::size_t n;
    while ((n = std::fread(piece, 1, sizeof piece, entries_)) > 0)
        std::fwrite(piece, 1, n, page);
    return !std::ferror(entries_);
}

bool gallery::open(const char *name, int across)
{
    tiles_across_ = across;
    files_.clear();
    entries_ = output_scratch(name);
    return entries_ != nullptr;
}

void gallery::file(const char *txtfile)
{
    int given = 1;
    for (const file_counts &f : files_)
        given += f.name == txtfile;
    files_.push_back({txtfile, given, text_file_tile_set(txtfile), 0, 0});
}

bool gallery::tile(const char *name)
{
    file_counts &f = files_.back();
    const int position = f.tiles++;
    // Past the catalogue's end a tile has no name of its own to differ
    // from: it counts as an extra tile instead. An object without a name
    // (null) has none either, as the reader's warnings have it.
    const tile_name catalogue = tilename(f.set, position);
    const char *expected = f.set != TILESET_NONE && position < tileset_size(f.set) ? catalogue.c_str() : nullptr;
    const bool mismatch = expected && std::strcmp(name, expected) != 0;
    if (mismatch)
        f.mismatches++;

    // A name whose page form differs from its search form takes both.
    html_text(entries_, name);
    const bool shown_otherwise = printable(name) != name;
    if (shown_otherwise || mismatch) {
        std::fputs(FIELD, entries_);
        if (shown_otherwise)
            html_name(entries_, name);
    }
    if (mismatch) {
        std::fputs(FIELD, entries_);
        html_text(entries_, expected);
    }
    std::fputc('\n', entries_);
    return !std::ferror(entries_);
}

bool gallery::write(std::FILE *page, std::FILE *png)
{
    const std::string heading = title();
    html_page_begin(page, heading.c_str());
    html_style(page, STYLE);
    std::fprintf(page, "<style>\n:root{--across:%d;--z:%d}\n.tile i{%sbackground-image:url(",
                 tiles_across_, DEFAULT_ZOOM, HTML_CRISP_PIXELS);
    std::fputs("data:image/png;base64,", page);
    bool ok = html_base64_file(page, png);
    std::fputs(")", page);
    if (checkerboard_)
        std::fputs(CHECKERBOARD, page);
    std::fputs("}\n</style>\n", page);
    html_body(page);

    std::fputs("<h1>", page);
    html_name(page, heading.c_str());
    std::fputs("</h1>\n<ul class=\"files\">\n", page);
    for (const file_counts &f : files_)
        write_file_line(page, f);
    std::fprintf(page,
                 "</ul>\n<div class=\"controls\">"
                 "<label>Search <input type=\"search\" id=\"search\" placeholder=\"name or position\" "
                 "autocomplete=\"off\"></label> <output id=\"shown\"></output>"
                 "<label>Zoom <input type=\"range\" id=\"zoom\" min=\"1\" max=\"%d\" value=\"%d\"></label> "
                 "<output id=\"zoomed\"></output></div>\n"
                 "<noscript><p>The tiles are drawn by the page&#39;s script: allow it to see them.</p></noscript>\n"
                 "<div class=\"tiles\" id=\"tiles\" data-across=\"%d\"><div class=\"probe\"></div></div>\n"
                 "<div id=\"names\" hidden>",
                 MAX_ZOOM, DEFAULT_ZOOM, tiles_across_);
    ok = copy_entries(page) && ok;
    std::fputs("</div>\n", page);
    html_script(page, SCRIPT);
    html_page_end(page);
    return ok && !std::ferror(page);
}

void gallery::close()
{
    if (entries_)
        output_close(entries_);
    entries_ = nullptr;
    files_.clear();
}
