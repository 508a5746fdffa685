#include "report.h"

#include <string>

#include "printable.h"

namespace {

std::string shown(const std::string &name) { return printable(name.data(), name.size()); }

}  // namespace

bool print_changes(std::FILE *out, const tile_file &old_file, const tile_file &new_file,
                   const std::vector<tile_change> &changes)
{
    for (const tile_change &c : changes) {
        switch (c.kind) {
        case change_kind::changed: {
            std::fprintf(out, "changed %zu", c.old_pos);
            if (c.new_pos != c.old_pos)
                std::fprintf(out, " -> %zu", c.new_pos);
            const std::string &before = old_file.names[c.old_pos];
            const std::string &after = new_file.names[c.new_pos];
            if (before == after)
                std::fprintf(out, " (%s)", shown(before).c_str());
            else
                std::fprintf(out, " (%s -> %s)", shown(before).c_str(), shown(after).c_str());
            std::fprintf(out, ": %d %s\n", c.pixels, c.pixels == 1 ? "pixel" : "pixels");
            break;
        }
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
