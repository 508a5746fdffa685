// The tileset's scratch file holds a record per tile: the file's number
// among those begun, the tile's position in it and its name's length on a
// line, then the name's bytes.
#include "tileset.h"

#include <cstring>

#include "maptext.h"
#include "outfile.h"
#include "tiling.h"

namespace {

const char *base_name(const char *name)
{
    // Only '/' separates folders, and the result points into `name`, so it lives no longer than
    // that string: "maps/town.tsx" gives "town.tsx".
    const char *slash = std::strrchr(name, '/');
    return slash ? slash + 1 : name;
}

}  // namespace

bool tileset::read_record(tile_record &t)
{
    std::size_t length = 0;
    // Mirrors what tile() writes. The newline is taken by fgetc, not by the format, where it would
    // also skip blanks that begin the name. The length, not a delimiter, ends the name, so it may
    // hold spaces or line breaks.
    if (std::fscanf(tiles_, "%d %d %zu", &t.file, &t.position, &length) != 3 ||
        std::fgetc(tiles_) != '\n')
        return false;
    t.name.resize(length);
    return std::fread(&t.name[0], 1, length, tiles_) == length;
}

bool tileset::write_tsx(std::FILE *out, const char *image, int width, int height, int across)
{
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tileset version=\"1.10\" name=\"", out);
    xml_text(out, name_.c_str());
    std::fprintf(out, "\" tilewidth=\"%d\" tileheight=\"%d\" tilecount=\"%d\" columns=\"%d\">\n",
                 TILE_X, TILE_Y, tile_count_, across);
    std::fputs(" <image source=\"", out);
    xml_text(out, image);
    std::fprintf(out, "\" width=\"%d\" height=\"%d\"/>\n", width, height);
    tile_record t;
    // Records come back in the order the tiles were placed, so the loop count is also the tile's
    // slot in the sheet.
    for (int id = 0; id < tile_count_; id++) {
        if (!read_record(t))
            return false;
        // The class is "class" from Tiled 1.9 on, "type" before.
        std::fprintf(out, " <tile id=\"%d\" class=\"tile\" type=\"tile\">\n  <properties>\n", id);
        std::fputs("   <property name=\"name\" value=\"", out);
        xml_text(out, t.name.c_str());
        std::fputs("\"/>\n   <property name=\"file\" value=\"", out);
        xml_text(out, files_[static_cast<std::size_t>(t.file)].c_str());
        std::fprintf(out, "\"/>\n   <property name=\"position\" type=\"int\" value=\"%d\"/>\n"
                          "  </properties>\n </tile>\n", t.position);
    }
    std::fputs("</tileset>\n", out);
    return true;
}

bool tileset::write_json(std::FILE *out, const char *image, int width, int height, int across)
{
    std::fputs("{\"frames\": [\n", out);
    tile_record t;
    for (int slot = 0; slot < tile_count_; slot++) {
        if (!read_record(t))
            return false;
        const std::string &file = files_[static_cast<std::size_t>(t.file)];
        // The comma goes before each entry but the first, since JSON allows none after the last.
        std::fputs(slot > 0 ? ",\n {\"filename\": \"" : " {\"filename\": \"", out);
        json_text(out, t.name.c_str());
        // A name that more than one tile holds takes its file and place.
        if (holders_[t.name] > 1) {
            // With "grass" held twice, the one at position 3 of a.txt becomes "grass (a.txt 3)",
            // or "grass (a.txt/2 3)" when that file is given a second time.
            std::fputs(" (", out);
            json_text(out, file.c_str());
            std::fprintf(out, "%s %d)", again_[static_cast<std::size_t>(t.file)].c_str(), t.position);
        }
        // Slots fill a strip from left to right, then the next one down: with 16 across, slot 35
        // is column 3 of row 2. `across` must not be 0.
        const int x = slot % across * TILE_X, y = slot / across * TILE_Y;
        std::fprintf(out,
                     "\", \"frame\": {\"x\": %d, \"y\": %d, \"w\": %d, \"h\": %d}, \"rotated\": false, "
                     "\"trimmed\": false, \"spriteSourceSize\": {\"x\": 0, \"y\": 0, \"w\": %d, \"h\": %d}, "
                     "\"sourceSize\": {\"w\": %d, \"h\": %d}, \"file\": \"",
                     x, y, TILE_X, TILE_Y, TILE_X, TILE_Y, TILE_X, TILE_Y);
        json_text(out, file.c_str());
        std::fprintf(out, "\", \"position\": %d}", t.position);
    }
    std::fputs("\n],\n\"meta\": {\"image\": \"", out);
    json_text(out, image);
    std::fprintf(out, "\", \"size\": {\"w\": %d, \"h\": %d}, \"format\": \"RGBA8888\", \"scale\": \"1\"}\n}\n",
                 width, height);
    return true;
}

std::string tileset_image_name(const char *name)
{
    std::string image = name;
    const std::size_t dot = image.rfind('.');
    if (dot != std::string::npos)
        image.erase(dot);
    return image + ".png";
}

bool tileset::open(const char *name, tileset_format format)
{
    kind_ = format;
    name_ = base_name(name);
    const std::size_t dot = name_.rfind('.');
    if (dot != std::string::npos)
        name_.erase(dot);
    files_.clear();
    again_.clear();
    holders_.clear();
    file_tiles_ = 0;
    tile_count_ = 0;
    tiles_ = output_scratch(name);
    return tiles_ != nullptr;
}

void tileset::file(const char *txtfile)
{
    // Starts at 1 to count this giving, and looks before the name is added: the third "a.txt" gets
    // "/3", the first nothing. Names are compared as spelt.
    int given = 1;
    for (const std::string &f : files_)
        given += f == txtfile;
    files_.push_back(txtfile);
    again_.push_back(given > 1 ? "/" + std::to_string(given) : "");
    file_tiles_ = 0;
}

bool tileset::tile(const char *name)
{
    const std::size_t length = std::strlen(name);
    // file() must have been called first: the number written is the index in files_ that write()
    // later looks up, and would be -1 with no file begun.
    std::fprintf(tiles_, "%d %d %zu\n", static_cast<int>(files_.size()) - 1, file_tiles_++, length);
    std::fwrite(name, 1, length, tiles_);
    if (kind_ == tileset_format::json)
        holders_[name]++;
    tile_count_++;
    // The stream's error flag stays set, so one test covers both writes. A failure still held in
    // the buffer shows at the flush in write().
    return !std::ferror(tiles_);
}

bool tileset::write(std::FILE *out, const char *image, int width, int height, int across)
{
    // One stream is written and then read, which C allows only with a flush or a seek between; the
    // seek also goes back to the first record.
    if (std::fflush(tiles_) != 0 || std::fseek(tiles_, 0, SEEK_SET) != 0)
        return false;
    const bool ok = kind_ == tileset_format::tsx ? write_tsx(out, base_name(image), width, height, across)
                                                : write_json(out, base_name(image), width, height, across);
    // `out` is not flushed here, so its last bytes can still fail when the caller closes it.
    return ok && !std::ferror(tiles_) && !std::ferror(out);
}

void tileset::close()
{
    if (tiles_)
        output_close(tiles_);
    // Null makes a second close harmless, as when the destructor follows an explicit one.
    tiles_ = nullptr;
    files_.clear();
    again_.clear();
    holders_.clear();
}
