#include "report.h"

#include <string>

#include "printable.h"

namespace {

std::string shown(const std::string &name) { return printable(name.data(), name.size()); }

// "N", or "N -> M" where the place changed, then " (name)", or " (old ->
// new)" where the name changed: the head of a line of a tile with both.
void print_pair(std::FILE *out, const char *kind, const tile_file &old_file, const tile_file &new_file,
                const tile_change &c, bool always_both_places)
{
    std::fprintf(out, "%s %zu", kind, c.old_pos);
    if (always_both_places || c.new_pos != c.old_pos)
        std::fprintf(out, " -> %zu", c.new_pos);
    const std::string &before = old_file.names[c.old_pos];
    const std::string &after = new_file.names[c.new_pos];
    if (before == after)
        std::fprintf(out, " (%s)", shown(before).c_str());
    else
        std::fprintf(out, " (%s -> %s)", shown(before).c_str(), shown(after).c_str());
}

}  // namespace

bool print_changes(std::FILE *out, const tile_file &old_file, const tile_file &new_file,
                   const std::vector<tile_change> &changes)
{
    for (const tile_change &c : changes) {
        switch (c.kind) {
        case change_kind::changed:
            print_pair(out, "changed", old_file, new_file, c, false);
            std::fprintf(out, ": %d %s\n", c.pixels, c.pixels == 1 ? "pixel" : "pixels");
            break;
        case change_kind::renamed:
            print_pair(out, "renamed", old_file, new_file, c, false);
            std::fputs("\n", out);
            break;
        // A move is its change of place: both places, even where the
        // numbers happen to agree.
        case change_kind::moved:
            print_pair(out, "moved", old_file, new_file, c, true);
            std::fputs("\n", out);
            break;
        case change_kind::added:
            std::fprintf(out, "added %zu (%s)\n", c.new_pos, shown(new_file.names[c.new_pos]).c_str());
            break;
        case change_kind::removed:
            std::fprintf(out, "removed %zu (%s)\n", c.old_pos,
                         shown(old_file.names[c.old_pos]).c_str());
            break;
        }
    }
    std::fprintf(out, "%s\n", change_summary(changes, old_file, new_file).c_str());
    return std::fflush(out) == 0 && !std::ferror(out);
}
