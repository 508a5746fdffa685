// Micro-benchmarks of the hot inner pieces, through their public
// interfaces: the GIF sheet reader with its LZW decoder, the tile text
// reader (with and without the catalogue check), and the catalogue walk.
//
// The inputs are made once, in a temporary directory removed at the end:
// a 1,300-tile sheet, 20 tiles across (320 x 1040), of blocky 2 x 2 pixel
// sprites, as a GIF (plain and interlaced, 16 and 32 colours, encoded by
// the tests' GIF writer) and as tile text files.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../tests/gifbuild.h"
#include "gifread.h"
#include "tilemap.h"
#include "tiletext.h"

namespace {

constexpr int ACROSS = 20;
constexpr int TILES = 1300;
constexpr int WIDTH = ACROSS * TILE_X;
constexpr int HEIGHT = TILES / ACROSS * TILE_Y;
const char KEYS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::filesystem::path work_dir;

// Colour indexes of the whole sheet, row by row. Each tile is 8 x 8
// blocks of 2 x 2 pixels, mirrored about its middle; columns 0 and 1 share
// a block, so no tile looks like the filler that ends a sheet.
std::vector<uint8_t> sheet_indexes(int colours)
{
    std::vector<uint8_t> indexes(static_cast<size_t>(WIDTH) * HEIGHT);
    uint32_t state = 12345u + static_cast<uint32_t>(colours);
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int t = 0; t < TILES; t++) {
        const int background = static_cast<int>(next() % colours);
        const int ink[2] = {static_cast<int>(next() % colours), static_cast<int>(next() % colours)};
        int blocks[8][4];
        for (auto &row : blocks)
            for (int &b : row)
                b = next() % 3 == 0 ? background : ink[next() % 2];
        const int x0 = t % ACROSS * TILE_X;
        const int y0 = t / ACROSS * TILE_Y;
        for (int y = 0; y < TILE_Y; y++)
            for (int x = 0; x < TILE_X; x++) {
                const int bx = x < 8 ? x / 2 : (15 - x) / 2;
                indexes[static_cast<size_t>(y0 + y) * WIDTH + x0 + x] =
                    static_cast<uint8_t>(blocks[y / 2][bx]);
            }
    }
    return indexes;
}

std::vector<gifbuild::rgb> sheet_colours(int colours)
{
    std::vector<gifbuild::rgb> result;
    for (int i = 0; i < colours; i++)
        result.push_back({static_cast<unsigned char>(i * 37 % 256),
                          static_cast<unsigned char>(i * 91 % 256),
                          static_cast<unsigned char>(255 - i * 8)});
    return result;
}

void write_file(const std::filesystem::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

std::string gif_path(bool interlaced, int colours)
{
    return (work_dir / ("sheet-" + std::to_string(colours) + (interlaced ? "-i" : "") + ".gif"))
        .string();
}

// The first `tiles` tiles of the 16-colour sheet as a tile text file; in a
// catalogue file each header carries the catalogue's name, so the check
// compares every name and warns of none.
std::string text_file(const std::string &name, int set, int tiles)
{
    const std::vector<uint8_t> indexes = sheet_indexes(16);
    const std::vector<gifbuild::rgb> colours = sheet_colours(16);
    std::string text;
    for (size_t i = 0; i < colours.size(); i++)
        text += std::string(1, KEYS[i]) + " = (" + std::to_string(colours[i].r) + ", " +
                std::to_string(colours[i].g) + ", " + std::to_string(colours[i].b) + ")\n";
    for (int t = 0; t < tiles; t++) {
        const ::tile_name catalogue = tilename(set, t);
        const char *tile_name = set == TILESET_NONE ? "unknown" : catalogue.c_str();
        text += "# tile " + std::to_string(t) + " (" + (tile_name ? tile_name : "") + ")\n{\n";
        const int x0 = t % ACROSS * TILE_X;
        const int y0 = t / ACROSS * TILE_Y;
        for (int y = 0; y < TILE_Y; y++) {
            text += "  ";
            for (int x = 0; x < TILE_X; x++)
                text += KEYS[indexes[static_cast<size_t>(y0 + y) * WIDTH + x0 + x]];
            text += '\n';
        }
        text += "}\n";
    }
    const std::filesystem::path path = work_dir / name;
    write_file(path, text);
    return path.string();
}

// Positions of a tile set: up to its first generated "unknown" name.
int set_size(int set)
{
    int n = 0;
    for (tile_name name; (name = tilename(set, n)).c_str() == nullptr ||
                         std::strncmp(name.c_str(), "unknown ", 8) != 0;)
        n++;
    return n;
}

void make_inputs()
{
    for (int colours : {16, 32}) {
        const std::vector<uint8_t> indexes = sheet_indexes(colours);
        for (bool interlaced : {false, true})
            write_file(gif_path(interlaced, colours),
                       gifbuild::gif(WIDTH, HEIGHT, sheet_colours(colours), indexes, interlaced));
    }
}

void BM_GifSheet(benchmark::State &state)
{
    const bool interlaced = state.range(0) != 0;
    const int colours = static_cast<int>(state.range(1));
    const std::string path = gif_path(interlaced, colours);
    tile_pixels tile;
    cut_grid grid;
    gif_reader reader(grid);
    dropped_diagnostics warnings;
    for (auto _ : state) {
        if (!reader.open(path.c_str(), warnings)) {
            state.SkipWithError("cannot open the GIF");
            return;
        }
        int tiles = 0;
        bool taken = false;
        while (reader.read_tile(tile, taken) && taken)
            tiles++;
        benchmark::DoNotOptimize(tile);
        if (reader.close() != 0 || tiles != TILES) {
            state.SkipWithError("the GIF did not read back whole");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * TILES);
    state.SetBytesProcessed(state.iterations() * WIDTH * HEIGHT);
    state.SetLabel(std::string(interlaced ? "interlaced" : "plain") + ", " +
                   std::to_string(colours) + " colours, 320 x 1040");
}
BENCHMARK(BM_GifSheet)->ArgNames({"interlaced", "colours"})->Args({0, 16})->Args({1, 16})
    ->Args({0, 32})->Args({1, 32})->Unit(benchmark::kMicrosecond);

void read_text(benchmark::State &state, const std::string &path, int tiles)
{
    tile_pixels tile;
    stream_diagnostics errors(stderr);
    text_reader reader(errors);
    for (auto _ : state) {
        if (!reader.fopen_text_file(path.c_str())) {
            state.SkipWithError("cannot open the text file");
            return;
        }
        int n = 0;
        while (reader.read_text_tile(tile))
            n++;
        benchmark::DoNotOptimize(tile);
        if (reader.fclose_text_file() != 0 || n != tiles) {
            state.SkipWithError("the text file did not read back whole");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * tiles);
}

void BM_TextRead(benchmark::State &state)
{
    static const std::string path = text_file("tiles.txt", TILESET_NONE, TILES);
    read_text(state, path, TILES);
    state.SetLabel("tiles.txt, 1300 tiles, no catalogue check");
}
BENCHMARK(BM_TextRead)->Unit(benchmark::kMicrosecond);

// A catalogue file names every tile: each header is checked against the
// catalogue, whose walk starts afresh for every tile.
void BM_TextReadCatalogue(benchmark::State &state)
{
    static const int tiles = set_size(TILESET_MONSTERS);
    static const std::string path = text_file("monsters.txt", TILESET_MONSTERS, tiles);
    read_text(state, path, tiles);
    state.SetLabel("monsters.txt, " + std::to_string(tiles) + " tiles, names checked");
}
BENCHMARK(BM_TextReadCatalogue)->Unit(benchmark::kMicrosecond);

void BM_CatalogueWalk(benchmark::State &state)
{
    static const int sizes[3] = {set_size(TILESET_MONSTERS), set_size(TILESET_OBJECTS),
                                 set_size(TILESET_OTHER)};
    const int sets[3] = {TILESET_MONSTERS, TILESET_OBJECTS, TILESET_OTHER};
    for (auto _ : state)
        for (int s = 0; s < 3; s++)
            for (int p = 0; p < sizes[s]; p++)
                benchmark::DoNotOptimize(tilename(sets[s], p).c_str());
    const int total = sizes[0] + sizes[1] + sizes[2];
    state.SetItemsProcessed(state.iterations() * total);
    state.SetLabel("tilename over all " + std::to_string(total) + " positions");
}
BENCHMARK(BM_CatalogueWalk)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::string dir = (std::filesystem::temp_directory_path() / "bench_micro.XXXXXX").string();
    if (!mkdtemp(dir.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    work_dir = dir;
    int status = 0;
    try {
        make_inputs();
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_micro: %s\n", e.what());
        status = 1;
    }
    benchmark::Shutdown();
    std::filesystem::remove_all(work_dir);
    return status;
}
