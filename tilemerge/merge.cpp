#include "merge.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <utility>

#include "outfile.h"
#include "tilealign.h"
#include "tiletext.h"

namespace {

constexpr std::uint32_t NONE = tile_alignment::NONE;

// The reader keeps this much of a header's name.
constexpr std::size_t READ_NAME_LENGTH = 255;

constexpr char OURS_MARK[] = "[conflict: ours]";
constexpr char THEIRS_MARK[] = "[conflict: theirs]";

// Whether two tiles show the same colours, however their files hold them.
bool same_tile(const tile_file &a, std::size_t i, const tile_file &b, std::size_t j)
{
    const tile_view one = a.view(), other = b.view();
    if (same_coding(one, other))
        return std::memcmp(one.tile(i), other.tile(j), one.tile_bytes()) == 0;
    tile_pixels x, y;
    one.colours_of(i, &x[0][0]);
    other.colours_of(j, &y[0][0]);
    return std::memcmp(&x, &y, sizeof x) == 0;
}

align_side whole(const tile_file &file) { return {file.view(), file.names.data(), tile_count(file)}; }

// One side against the base. Gap g stands before base tile g (gap n after
// the last): a side's tiles out of order stand in the gap after the last
// of its tiles in order before them, and those of one gap are a run.
struct side_view {
    struct run {
        std::uint32_t gap, begin, end;  // the side's tiles [begin, end)
    };

    const tile_file &file;
    tile_alignment aligned;              // for each tile of the side
    std::vector<std::uint32_t> of_base;  // each base tile's tile here, NONE if removed
    std::vector<std::uint32_t> gap_of;   // each tile's gap; NONE for a tile in order
    std::vector<run> runs;               // in the order of their gaps

    side_view(const tile_file &base, const tile_file &side, tile_alignment alignment)
        : file(side), aligned(std::move(alignment)), of_base(tile_count(base), NONE),
          gap_of(tile_count(side), NONE)
    {
        std::uint32_t gap = 0;
        for (std::uint32_t j = 0; j < gap_of.size(); j++) {
            const std::uint32_t p = aligned.partner[j];
            if (p != NONE)
                of_base[p] = j;
            if (p != NONE && aligned.link[j] != tile_link::moved) {
                gap = p + 1;
                continue;
            }
            gap_of[j] = gap;
            if (runs.empty() || runs.back().gap != gap)
                runs.push_back({gap, j, j + 1});
            else
                runs.back().end = j + 1;
        }
    }

    tile_view from(std::uint32_t j) const { return file.view().from(j); }
    const std::string &name(std::uint32_t j) const { return file.names[j]; }
    bool moved(std::uint32_t j) const { return aligned.link[j] == tile_link::moved; }
    bool redrawn(std::uint32_t j) const { return aligned.link[j] == tile_link::changed; }
};

// Where a base tile goes in the merged file.
enum class place : unsigned char {
    removed,
    slot,    // its own place in the base's order
    ours,    // where ours moved it
    theirs,  // where theirs moved it
};

struct decision {
    place where = place::removed;
    bool conflict = false;
    conflict_kind kind = conflict_kind::changed_on_both;
    merged_tile tile{};  // when not a conflict
};

class merger {
public:
    merger(const tile_file &base, const tile_file &ours, const tile_file &theirs, tile_alignment ours_aligned,
           tile_alignment theirs_aligned)
        : base_(base), ours_(base, ours, std::move(ours_aligned)), theirs_(base, theirs, std::move(theirs_aligned)),
          decisions_(tile_count(base))
    {
        for (std::uint32_t b = 0; b < decisions_.size(); b++)
            decisions_[b] = decide(b);
    }

    tile_merge merged()
    {
        const std::size_t n = decisions_.size();
        std::size_t next_ours = 0, next_theirs = 0;
        for (std::size_t g = 0; g <= n; g++) {
            const side_view::run *ours_run = nullptr, *theirs_run = nullptr;
            if (next_ours < ours_.runs.size() && ours_.runs[next_ours].gap == g)
                ours_run = &ours_.runs[next_ours++];
            if (next_theirs < theirs_.runs.size() && theirs_.runs[next_theirs].gap == g)
                theirs_run = &theirs_.runs[next_theirs++];
            merge_gap(ours_run, theirs_run);
            if (g < n && decisions_[g].where == place::slot)
                emit(static_cast<std::uint32_t>(g));
        }
        return std::move(result_);
    }

private:
    const tile_file &base_;
    side_view ours_, theirs_;
    std::vector<decision> decisions_;
    tile_merge result_;

    static merged_tile version(const side_view &side, std::uint32_t j, merge_mark mark, bool theirs)
    {
        return {&side.file, j, &side.name(j), mark, theirs};
    }

    static place place_in(const side_view &side, std::uint32_t j, place moved_there)
    {
        return side.moved(j) ? moved_there : place::slot;
    }

    decision decide(std::uint32_t b) const
    {
        const std::uint32_t o = ours_.of_base[b], t = theirs_.of_base[b];
        decision d;
        if (o == NONE && t == NONE)
            return d;
        if (o == NONE || t == NONE) {
            // Removed on one side: taken unless the other side changed
            // the tile in any way, its place included.
            const bool ours_kept = t == NONE;
            const side_view &kept = ours_kept ? ours_ : theirs_;
            const std::uint32_t j = ours_kept ? o : t;
            if (kept.aligned.link[j] == tile_link::kept && kept.name(j) == base_.names[b])
                return d;
            d.conflict = true;
            d.kind = conflict_kind::removed_on_one;
            d.where = place_in(kept, j, ours_kept ? place::ours : place::theirs);
            return d;
        }
        // Pixels, name and place apart: each from the side that changed
        // it, a clash where both changed it differently.
        bool clash = false;
        const bool ours_pixels = ours_.redrawn(o), theirs_pixels = theirs_.redrawn(t);
        clash |= ours_pixels && theirs_pixels && !same_tile(ours_.file, o, theirs_.file, t);
        const std::string &base_name = base_.names[b];
        const bool ours_named = ours_.name(o) != base_name, theirs_named = theirs_.name(t) != base_name;
        clash |= ours_named && theirs_named && ours_.name(o) != theirs_.name(t);
        const bool ours_moved = ours_.moved(o), theirs_moved = theirs_.moved(t);
        clash |= ours_moved && theirs_moved && ours_.gap_of[o] != theirs_.gap_of[t];
        if (clash) {
            d.conflict = true;
            d.where = place_in(ours_, o, place::ours);
            return d;
        }
        const bool pixels_from_theirs = theirs_pixels && !ours_pixels;
        d.tile = {pixels_from_theirs ? &theirs_.file : &ours_.file, pixels_from_theirs ? t : o,
                  theirs_named && !ours_named ? &theirs_.name(t) : &ours_.name(o), merge_mark::none,
                  pixels_from_theirs};
        d.where = ours_moved ? place::ours : theirs_moved ? place::theirs : place::slot;
        return d;
    }

    void emit(std::uint32_t b)
    {
        const decision &d = decisions_[b];
        if (!d.conflict) {
            result_.tiles.push_back(d.tile);
            return;
        }
        result_.conflicts.push_back({result_.tiles.size(), b, d.kind});
        const std::uint32_t o = ours_.of_base[b], t = theirs_.of_base[b];
        if (o != NONE)
            result_.tiles.push_back(version(ours_, o, merge_mark::ours, false));
        if (t != NONE)
            result_.tiles.push_back(version(theirs_, t, merge_mark::theirs, true));
    }

    // A tile of a side's gap: a tile it added, or a base tile it moved
    // there, written here when that is where the base tile goes.
    void emit_item(const side_view &side, std::uint32_t j)
    {
        const bool theirs = &side == &theirs_;
        const std::uint32_t b = side.aligned.partner[j];
        if (b == NONE)
            result_.tiles.push_back(version(side, j, merge_mark::none, theirs));
        else if (decisions_[b].where == (theirs ? place::theirs : place::ours))
            emit(b);
    }

    bool added(const side_view &side, std::uint32_t j) const { return side.aligned.partner[j] == NONE; }

    // Both sides' tiles of one gap: ours, then theirs, but a tile that
    // both added, equal in pixels and name, once, where both have it (the
    // tiles paired in order by aligning the two runs).
    void merge_gap(const side_view::run *ours_run, const side_view::run *theirs_run)
    {
        if (ours_run && !theirs_run)
            for (std::uint32_t j = ours_run->begin; j < ours_run->end; j++)
                emit_item(ours_, j);
        if (theirs_run && !ours_run)
            for (std::uint32_t j = theirs_run->begin; j < theirs_run->end; j++)
                emit_item(theirs_, j);
        if (!ours_run || !theirs_run)
            return;
        const std::uint32_t ob = ours_run->begin, tb = theirs_run->begin;
        const tile_alignment paired =
            align_tiles({ours_.from(ob), &ours_.name(ob), ours_run->end - ob},
                        {theirs_.from(tb), &theirs_.name(tb), theirs_run->end - tb});
        std::uint32_t next_ours = ob, next_theirs = tb;
        for (std::uint32_t k = 0; k < paired.partner.size(); k++) {
            const std::uint32_t p = paired.partner[k];
            if (p == NONE || paired.link[k] != tile_link::kept)
                continue;
            const std::uint32_t o = ob + p, t = tb + k;
            if (!added(ours_, o) || !added(theirs_, t) || ours_.name(o) != theirs_.name(t))
                continue;
            for (; next_ours < o; next_ours++)
                emit_item(ours_, next_ours);
            for (; next_theirs < t; next_theirs++)
                emit_item(theirs_, next_theirs);
            emit_item(ours_, o);
            next_ours = o + 1;
            next_theirs = t + 1;
        }
        for (; next_ours < ours_run->end; next_ours++)
            emit_item(ours_, next_ours);
        for (; next_theirs < theirs_run->end; next_theirs++)
            emit_item(theirs_, next_theirs);
    }
};

}  // namespace

bool read_merge_side(const char *name, bool missing_is_empty, merge_side &side, bool with_keys,
                     diagnostics &messages)
{
    side = {};
    struct stat about;
    if (missing_is_empty && stat(name, &about) != 0 && errno == ENOENT)
        return true;
    if (read_tiles_whole(name, side.tiles, tile_use::compare, with_keys, messages) != tile_read::ok)
        return false;
    side.lines = file_colour_lines(side.tiles);
    return true;
}

bool read_merge_sides(const char *base_name, const char *ours_name, const char *theirs_name, bool at_once,
                      merge_sides &sides, std::string &messages)
{
    kept_diagnostics said[3];
    bool read[3] = {false, false, false};
    std::future<tile_alignment> ours_aligned;
    if (at_once) {
        std::future<bool> ours_read = std::async(std::launch::async, [&] {
            return read_merge_side(ours_name, false, sides.ours, true, said[1]);
        });
        std::future<bool> theirs_read = std::async(std::launch::async, [&] {
            return read_merge_side(theirs_name, false, sides.theirs, false, said[2]);
        });
        read[0] = read_merge_side(base_name, true, sides.base, false, said[0]);
        read[1] = ours_read.get();
        read[2] = theirs_read.get();
        if (read[0] && read[1] && read[2])
            ours_aligned = std::async(std::launch::async, align_with_base, std::cref(sides.base.tiles),
                                      std::cref(sides.ours.tiles));
    } else {
        read[0] = read_merge_side(base_name, true, sides.base, false, said[0]);
        read[1] = read[0] && read_merge_side(ours_name, false, sides.ours, true, said[1]);
        // The alignment touches nothing of the reading.
        if (read[1])
            ours_aligned = std::async(std::launch::async, align_with_base, std::cref(sides.base.tiles),
                                      std::cref(sides.ours.tiles));
        read[2] = read[1] && read_merge_side(theirs_name, false, sides.theirs, false, said[2]);
    }
    for (int i = 0; i < 3; i++) {
        messages += said[i].kept();
        if (!read[i])
            return false;
    }
    sides.theirs_aligned = align_with_base(sides.base.tiles, sides.theirs.tiles);
    sides.ours_aligned = ours_aligned.get();
    return true;
}

tile_alignment align_with_base(const tile_file &base, const tile_file &side)
{
    return align_tiles(whole(base), whole(side));
}

tile_merge merge_tiles(const tile_file &base, const tile_file &ours, const tile_file &theirs,
                       tile_alignment ours_aligned, tile_alignment theirs_aligned)
{
    return merger(base, ours, theirs, std::move(ours_aligned), std::move(theirs_aligned)).merged();
}

std::string written_name(const merged_tile &tile)
{
    if (tile.mark == merge_mark::none)
        return *tile.name;
    const char *mark = tile.mark == merge_mark::ours ? OURS_MARK : THEIRS_MARK;
    if (tile.name->empty())
        return mark;
    const std::size_t room = READ_NAME_LENGTH - std::strlen(mark) - 1;
    return tile.name->substr(0, room) + " " + mark;
}

std::vector<colour_line> merged_colour_lines(const merge_side &ours, const merge_side &theirs,
                                             const tile_merge &merge)
{
    // Theirs' live lines whose colours ours cannot write: the only colours
    // a merged tile can lack, as every other pixel is ours'.
    std::vector<colour_line> wanted;
    std::vector<bool> used;
    for (std::size_t i = 0; i < theirs.lines.size(); i++) {
        const colour_line &line = theirs.lines[i];
        bool live = true;
        for (std::size_t j = i + 1; j < theirs.lines.size() && live; j++)
            live = theirs.lines[j].key != line.key;
        if (live && !has_live_line(ours.lines, line.colour) && !has_live_line(wanted, line.colour)) {
            wanted.push_back(line);
            used.push_back(false);
        }
    }
    std::vector<colour_line> lines = ours.lines;
    if (wanted.empty())
        return lines;
    std::size_t unused = wanted.size();
    for (const merged_tile &tile : merge.tiles) {
        if (!tile.theirs_pixels)
            continue;
        tile_pixels colours;
        tile_colours(*tile.file, tile.position, colours);
        const pixel *last = nullptr;
        for (const pixel *p = &colours[0][0]; p < &colours[0][0] + TILE_PIXELS && unused > 0; p++) {
            // Runs of one colour are the rule in artwork.
            if (last && same(*p, *last))
                continue;
            last = p;
            for (std::size_t w = 0; w < wanted.size(); w++)
                if (!used[w] && same(wanted[w].colour, *p)) {
                    used[w] = true;
                    unused--;
                }
        }
        if (unused == 0)
            break;
    }
    // Theirs' keys where ours has no line of them, then free keys: the
    // keys theirs kept are all known before any is given out.
    std::vector<colour_line> taken = ours.lines;
    for (std::size_t w = 0; w < wanted.size(); w++)
        if (used[w] && !has_key(ours.lines, wanted[w].key))
            taken.push_back(wanted[w]);
    for (std::size_t w = 0; w < wanted.size(); w++) {
        if (!used[w])
            continue;
        colour_line line = wanted[w];
        if (has_key(ours.lines, line.key)) {
            const char key = free_key(taken);
            // Past the 62 keys the writing is refused anyway.
            line.key = key ? key : '?';
            taken.push_back(line);
        }
        lines.push_back(line);
    }
    return lines;
}

write_outcome write_merged_file(const char *target, const std::vector<colour_line> &lines,
                                const tile_merge &merge, const tile_file &ours, diagnostics &messages)
{
    if (lines.size() > static_cast<std::size_t>(MAX_KEYS))
        return write_outcome::too_many_colours;
    if (lines.empty()) {
        // No colour lines and so no tiles: the writer makes no file without
        // lines, and an empty file is what this is.
        std::FILE *out = output_open(target);
        if (!out)
            return write_outcome::cannot_open;
        return output_close(out) == 0 ? write_outcome::written : write_outcome::failed;
    }
    colour_table held;
    text_writer writer(messages);
    if (!open_with_lines(writer, target, lines, held)) {
        writer.fclose_text_file();
        return write_outcome::not_opened;
    }
    bool written = true;
    tile_pixels tile;
    for (std::size_t i = 0; i < merge.tiles.size() && written; i++) {
        const merged_tile &merged = merge.tiles[i];
        const std::string name = written_name(merged);
        writer.text_next_tile_name(name.c_str());
        // A tile of ours' pixels is written with ours' keys: the merged
        // file's lines begin with ours' lines, keys and all, so they give
        // the same colours, at a copy's cost rather than a look-up a pixel.
        if (ours.keys_kept && merged.file == &ours) {
            unsigned char keys[TILE_PIXELS];
            tile_keys(ours, merged.position, keys);
            written = writer.write_text_tile_keys(keys) != 0;
            continue;
        }
        tile_colours(*merged.file, merged.position, tile);
        written = writer.write_text_tile(tile) != 0;
    }
    // Every colour has a line, so the writer finds none missing; were one
    // missing, its message is out and the file must not replace ours.
    const bool missing = writer.text_file_problems() > 0;
    if (writer.fclose_text_file() != 0 || !written || missing)
        return write_outcome::failed;
    return write_outcome::written;
}
