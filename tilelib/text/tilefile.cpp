#include "tilefile.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <future>

#include "messages.h"
#include "printable.h"
#include "sheetlimits.h"
#include "tiletext.h"

namespace {

// The fewest bytes a tile block takes in a file: a header "#tile0", "{",
// the 256 keys and "}". A file's size over this bounds its tiles, so the
// tiles can be given their room once instead of being copied as they grow.
constexpr long long SMALLEST_BLOCK = 6 + 1 + TILE_PIXELS + 1;
// Room is never made for more than the tiles a file may hold, even when
// it grows as tiles come (a pipe): a huge file of blanks must not cost
// memory it will never fill, nor doubling take room past the limit.
constexpr std::size_t MOST_TILES = static_cast<std::size_t>(MAX_TILES_HELD);
constexpr std::size_t FIRST_ROOM = 64;  // tiles, where the size tells nothing

// Files of at least this many bytes together are read each on a thread
// of its own. Below it the threads' start and the first pages of their
// stacks and allocation arenas cost about what reading at once saves: at
// 1,300 tiles a file (428 KB; three for tilemerge, 1.3 MB) the two ways
// are within the noise of a run of 5 to 8 ms; at 6,000 tiles (2 MB a
// file) reading at once takes a fifth off tilediff and a third off
// tilemerge.
constexpr long long READ_AT_ONCE_BYTES = 4ll << 20;

void make_room(tile_file &file, std::size_t tiles, std::size_t tile_bytes)
{
    const std::size_t room = tiles < MOST_TILES ? tiles : MOST_TILES;
    file.names.reserve(room);
    file.tiles.reserve(room * tile_bytes);
}

// The fewest bits that number every line, one at the least.
int bits_for(int lines)
{
    int bits = 1;
    while (bits < 8 && (1 << bits) < lines)
        bits++;
    return bits;
}

// Eight pixels of BITS bits each are BITS bytes: packed a group at a
// time, little-endian, with no pixel across two groups. Where BITS divides
// 8 a byte holds whole pixels, and is packed by itself.
template <int BITS>
void pack_as(const unsigned char *lines, unsigned char *tile)
{
    if (8 % BITS == 0) {
        constexpr int PER_BYTE = 8 / BITS;
        for (int b = 0; b < TILE_PIXELS / PER_BYTE; b++) {
            unsigned byte = 0;
            for (int i = 0; i < PER_BYTE; i++)
                byte |= unsigned{lines[b * PER_BYTE + i]} << (i * BITS);
            tile[b] = static_cast<unsigned char>(byte);
        }
        return;
    }
    for (int k = 0; k < TILE_PIXELS; k += 8, tile += BITS) {
        std::uint64_t group = 0;
        for (int i = 0; i < 8; i++)
            group |= std::uint64_t{lines[k + i]} << (i * BITS);
        for (int i = 0; i < BITS; i++)
            tile[i] = static_cast<unsigned char>(group >> (8 * i));
    }
}

template <int BITS>
void unpack_as(const unsigned char *tile, unsigned char *lines)
{
    constexpr unsigned MASK = (1u << BITS) - 1;
    if (8 % BITS == 0) {
        constexpr int PER_BYTE = 8 / BITS;
        for (int b = 0; b < TILE_PIXELS / PER_BYTE; b++)
            for (int i = 0; i < PER_BYTE; i++)
                lines[b * PER_BYTE + i] = static_cast<unsigned char>(tile[b] >> (i * BITS) & MASK);
        return;
    }
    for (int k = 0; k < TILE_PIXELS; k += 8, tile += BITS) {
        std::uint64_t group = 0;
        for (int i = 0; i < BITS; i++)
            group |= std::uint64_t{tile[i]} << (8 * i);
        for (int i = 0; i < 8; i++)
            lines[k + i] = static_cast<unsigned char>(group >> (i * BITS) & MASK);
    }
}

}  // namespace

void pack_lines(const unsigned char *lines, int bits, unsigned char *tile)
{
    switch (bits) {
    case 1: pack_as<1>(lines, tile); break;
    case 2: pack_as<2>(lines, tile); break;
    case 3: pack_as<3>(lines, tile); break;
    case 4: pack_as<4>(lines, tile); break;
    case 5: pack_as<5>(lines, tile); break;
    case 6: pack_as<6>(lines, tile); break;
    case 7: pack_as<7>(lines, tile); break;
    default: std::memcpy(tile, lines, TILE_PIXELS); break;
    }
}

void unpack_lines(const unsigned char *tile, int bits, unsigned char *lines)
{
    switch (bits) {
    case 1: unpack_as<1>(tile, lines); break;
    case 2: unpack_as<2>(tile, lines); break;
    case 3: unpack_as<3>(tile, lines); break;
    case 4: unpack_as<4>(tile, lines); break;
    case 5: unpack_as<5>(tile, lines); break;
    case 6: unpack_as<6>(tile, lines); break;
    case 7: unpack_as<7>(tile, lines); break;
    default: std::memcpy(lines, tile, TILE_PIXELS); break;
    }
}

void tile_view::colours_of(std::size_t t, pixel *out) const
{
    if (bits == 0) {
        std::memcpy(out, tile(t), sizeof(tile_pixels));
        return;
    }
    unsigned char lines[TILE_PIXELS];
    unpack_lines(tile(t), bits, lines);
    for (int k = 0; k < TILE_PIXELS; k++)
        out[k] = colours[lines[k]];
}

bool same_coding(const tile_view &a, const tile_view &b)
{
    if (a.bits != b.bits)
        return false;
    // Files of no lines (no tiles either) have no table to compare.
    return a.bits == 0 || (a.distinct && b.distinct && a.colour_count == b.colour_count &&
                           (a.colour_count == 0 ||
                            std::memcmp(a.colours, b.colours, a.colour_count * sizeof(pixel)) == 0));
}

void tile_colours(const tile_file &file, std::size_t position, tile_pixels &out)
{
    file.view().colours_of(position, &out[0][0]);
}

void tile_keys(const tile_file &file, std::size_t position, unsigned char *keys)
{
    unpack_lines(file.view().tile(position), file.bits, keys);
    for (int k = 0; k < TILE_PIXELS; k++)
        keys[k] = static_cast<unsigned char>(file.line_keys[keys[k]]);
}

void hold_pixels(tile_file &file, const pixel *pixels, std::size_t count)
{
    file.bits = 0;
    file.colours.clear();
    file.line_keys.clear();
    file.distinct = true;
    const auto *bytes = reinterpret_cast<const unsigned char *>(pixels);
    file.tiles.assign(bytes, bytes + count * sizeof(tile_pixels));
}

both_read read_tile_files_at_once(const char *first, tile_file &first_file, std::string &first_messages,
                                  const char *second, tile_file &second_file, std::string &second_messages)
{
    kept_diagnostics first_kept, second_kept;
    std::future<bool> second_read = std::async(std::launch::async, [&] {
        return read_tile_file(second, second_file, second_kept);
    });
    const bool first_read = read_tile_file(first, first_file, first_kept);
    const bool second_was_read = second_read.get();
    first_messages += first_kept.take();
    second_messages += second_kept.take();
    return {first_read, second_was_read};
}

bool worth_reading_at_once(std::initializer_list<const char *> names)
{
    long long bytes = 0;
    struct stat about;
    for (const char *name : names)
        if (stat(name, &about) == 0 && S_ISREG(about.st_mode))
            bytes += static_cast<long long>(about.st_size);
    return bytes >= READ_AT_ONCE_BYTES;
}

bool read_tile_file(const char *filename, tile_file &file, diagnostics &messages)
{
    return read_tiles_whole(filename, file, tile_use::compare, false, messages) == tile_read::ok;
}

tile_read read_tiles_whole(const char *filename, tile_file &file, tile_use use, bool with_keys,
                           diagnostics &messages)
{
    file = {};
    text_reader reader(messages);
    // Names that differ from the catalogue are what a comparison reports,
    // not a warning of each side.
    reader.check_tile_names(0);
    if (!reader.fopen_text_file(filename))
        return tile_read::trouble;
    // The lines are known once the file is open: each pixel is held as the
    // number of its key's line, in as few bits as the lines need.
    const char *keys = reader.text_colour_line_keys();
    const palette &lines = reader.colours();
    const int line_count = lines.count;
    for (int i = 0; i < line_count; i++) {
        const pixel colour = lines[i];
        for (const pixel &earlier : file.colours)
            file.distinct = file.distinct && !same(earlier, colour);
        file.colours.push_back(colour);
        file.line_keys += keys[i];
    }
    file.bits = bits_for(line_count);
    file.keys_kept = with_keys;
    const std::size_t tile_bytes = file.view().tile_bytes();
    struct stat about;
    if (stat(filename, &about) == 0 && S_ISREG(about.st_mode))
        make_room(file, static_cast<std::size_t>(about.st_size / SMALLEST_BLOCK), tile_bytes);
    tile_indexes tile = {};
    long long tiles = 0;
    while (reader.read_text_tile(tile)) {
        if (++tiles > MAX_TILES_HELD)
            continue;  // only counted
        if (file.names.size() == file.names.capacity())
            make_room(file, file.names.empty() ? FIRST_ROOM : 2 * file.names.size(), tile_bytes);
        file.names.emplace_back(reader.text_tile_name());
        const std::size_t at = file.tiles.size();
        file.tiles.resize(at + tile_bytes);
        pack_lines(&tile[0][0], file.bits, file.tiles.data() + at);
    }
    const int problems = reader.text_file_problems();
    const int first_problem = reader.text_file_first_problem();
    const bool read_failed = reader.fclose_text_file() != 0;
    if (read_failed || problems > 0 || tiles > MAX_TILES_HELD)
        file = {};
    if (read_failed) {
        messages.warnf(MSG_ERROR_READING_TEXT_FILE, printable(filename).c_str());
        return tile_read::trouble;
    }
    if (problems > 0) {
        messages.warn(text_file_problems_report(filename, problems, first_problem));
        return tile_read::trouble;
    }
    if (tiles > MAX_TILES_HELD) {
        if (use == tile_use::update)
            messages.warnf(MSG_TEXT_FILE_HOLDS_TOO_MANY_TILES_TO_UPDATE,
                printable(filename).c_str(), tiles, MAX_TILES_HELD);
        else
            messages.warnf(MSG_TEXT_FILE_HOLDS_TOO_MANY_TILES_TO_COMPARE,
                printable(filename).c_str(), tiles, MAX_TILES_HELD);
        return tile_read::too_many;
    }
    return tile_read::ok;
}
