#include "palettefile.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "maptext.h"
#include "tiletext.h"

namespace {

// The longest name of a colour in a GIMP palette: its line stays within
// the 100 bytes that Pillow's reader takes, and short for the others.
constexpr std::size_t MOST_NAME_BYTES = 80;

struct colour {
    pixel rgb;
    // "file key, file key": past MOST_NAME_BYTES only the byte that shows
    // it was longer is kept, for a name of many files.
    std::string name;
};

std::vector<colour> colours;
std::unordered_map<unsigned, std::size_t> place_of;  // by 0xRRGGBB

unsigned key_of(const pixel &p) { return unsigned(p.r) << 16 | unsigned(p.g) << 8 | p.b; }

const colour *find(const pixel &p)
{
    const auto at = place_of.find(key_of(p));
    return at == place_of.end() ? nullptr : &colours[at->second];
}

std::string palette_name(const char *name)
{
    const char *base = std::strrchr(name, '/');
    std::string stem = base ? base + 1 : name;
    const std::size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0)
        stem.erase(dot);
    return cut_text(line_text(stem.c_str()), MOST_NAME_BYTES);
}

void write_gpl_line(std::FILE *out, const pixel &p, const std::string &name)
{
    std::fprintf(out, "%3d %3d %3d\t%s\n", p.r, p.g, p.b,
                 cut_text(name, MOST_NAME_BYTES).c_str());
}

}  // namespace

void palette_file_reset()
{
    colours.clear();
    place_of.clear();
}

void palette_file_colours(const char *txtfile)
{
    const std::string file = line_text(txtfile);
    const char *keys = text_colour_line_keys();
    for (int i = 0; i < colorsinmap; i++) {
        const pixel p{ColorMap[0][i], ColorMap[1][i], ColorMap[2][i]};
        const auto at = place_of.emplace(key_of(p), colours.size());
        if (at.second)
            colours.push_back({p, {}});
        std::string &name = colours[at.first->second].name;
        if (name.size() > MOST_NAME_BYTES)
            continue;
        if (!name.empty())
            name += ", ";
        name += file + " " + keys[i];
        if (name.size() > MOST_NAME_BYTES)
            name.resize(MOST_NAME_BYTES + 1);
    }
}

bool palette_file_write(std::FILE *out, palette_file_format format, const char *name,
                        const filler_colours *filler)
{
    std::vector<const pixel *> order;
    if (filler) {
        order.push_back(&filler->even);
        order.push_back(&filler->odd);
    }
    for (const colour &c : colours)
        if (!filler || (!same(c.rgb, filler->even) && !same(c.rgb, filler->odd)))
            order.push_back(&c.rgb);

    switch (format) {
    case palette_file_format::gpl:
        std::fprintf(out, "GIMP Palette\nName: %s\nColumns: 16\n#\n", palette_name(name).c_str());
        for (const pixel *p : order) {
            const colour *c = find(*p);
            write_gpl_line(out, *p, c ? c->name : "filler");
        }
        break;
    case palette_file_format::pal:
        // As Paint Shop Pro wrote it: CR LF line ends, version 0100.
        std::fprintf(out, "JASC-PAL\r\n0100\r\n%zu\r\n", order.size());
        for (const pixel *p : order)
            std::fprintf(out, "%d %d %d\r\n", p->r, p->g, p->b);
        break;
    case palette_file_format::hex:
        for (const pixel *p : order)
            std::fprintf(out, "%02x%02x%02x\n", p->r, p->g, p->b);
        break;
    }
    return !std::ferror(out);
}
