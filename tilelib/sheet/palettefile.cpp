/*
 * Gathers the colours of several tile text files without duplicates and prints them in one of
 * three text formats. Each call of colours adds to one vector, while an index from packed colour
 * to position in that vector finds repeats, so that a repeat only extends the name already held.
 * Writing changes nothing held: it lines up pointers to the filler's pair and the other colours,
 * then prints them. Vector and index must be emptied together, as the index holds places in the
 * vector.
 */
#include "palettefile.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "maptext.h"

namespace {

// The longest name of a colour in a GIMP palette: its line stays within
// the 100 bytes that Pillow's reader takes, and short for the others.
constexpr std::size_t MOST_NAME_BYTES = 80;

std::string palette_name(const char *name)
{
    const char *base = std::strrchr(name, '/');
    std::string stem = base ? base + 1 : name;
    const std::size_t dot = stem.rfind('.');
    // A dot at the front is kept, so .gpl stays whole; art/night.v2.gpl gives night.v2.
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

const palette_file::colour *palette_file::find(const pixel &p) const
{
    const int place = place_of_.find(colour_index::packed(p));
    return place == colour_index::NONE ? nullptr : &colours_[static_cast<std::size_t>(place)];
}

void palette_file::reset()
{
    colours_.clear();
    place_of_.clear();
}

void palette_file::grow_index()
{
    unsigned bits = FIRST_PLACE_BITS;
    // With 2048 slots now, bits goes from 11 to 12, for 4096.
    while ((std::size_t{1} << bits) < 2 * place_of_.capacity())
        bits++;
    colour_index larger(bits);
    // Places are added again unchanged, since they are positions in colours_.
    for (std::size_t place = 0; place < colours_.size(); place++)
        larger.add(colour_index::packed(colours_[place].rgb), static_cast<int>(place));
    place_of_ = std::move(larger);
}

void palette_file::colours(const char *txtfile, const palette &lines, const char *keys)
{
    const std::string file = line_text(txtfile);
    for (int i = 0; i < lines.count; i++) {
        const pixel p = lines[i];
        const std::uint32_t packed = colour_index::packed(p);
        int place = place_of_.find(packed);
        if (place == colour_index::NONE) {
            if (2 * (place_of_.size() + 1) > place_of_.capacity())
                grow_index();
            place = static_cast<int>(colours_.size());
            place_of_.add(packed, place);
            colours_.push_back({p, {}});
        }
        std::string &name = colours_[static_cast<std::size_t>(place)].name;
        if (name.size() > MOST_NAME_BYTES)
            continue;
        if (!name.empty())
            name += ", ";
        name += file + " " + keys[i];
        // At 81 bytes the name is still over the limit, so cut_text ends it in dots; a character
        // split here starts past the 77 bytes that it keeps at most.
        if (name.size() > MOST_NAME_BYTES)
            name.resize(MOST_NAME_BYTES + 1);
    }
}

bool palette_file::write(std::FILE *out, palette_file_format format, const char *name,
                         const filler_colours *filler) const
{
    std::vector<const pixel *> order;
    if (filler) {
        order.push_back(&filler->even);
        order.push_back(&filler->odd);
    }
    for (const colour &c : colours_)
        if (!filler || (!same(c.rgb, filler->even) && !same(c.rgb, filler->odd)))
            order.push_back(&c.rgb);

    switch (format) {
    case palette_file_format::gpl:
        std::fprintf(out, "GIMP Palette\nName: %s\nColumns: 16\n#\n", palette_name(name).c_str());
        for (const pixel *p : order) {
            // Looked up by colour, as the filler's entries point outside colours_; null when no
            // colour line gives it.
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
    // The stream's error flag stays set once a print fails, so one check covers them all.
    return !std::ferror(out);
}
