// Sheets painted side by side: each painter keeps its own strip, colours
// and encoder, so that a sheet painted while another is painted has the
// bytes it has painted alone.
#include <algorithm>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "outfile.h"
#include "sheetwrite.h"
#include "testutil.h"

namespace {

// A file's colour lines and its tiles, as a reader gives them.
struct text_file {
    std::string name;
    std::vector<pixel> colours;
    int tiles;
};

struct sheet_job {
    std::string sheet;  // its name chooses the format
    int across;
    std::vector<text_file> files;
};

// The tile `n` of a file of `colours` entries: a pattern of entries that
// differs from tile to tile.
void make_tile(int n, int colours, tile_indexes &tile)
{
    for (int y = 0; y < TILE_Y; y++)
        for (int x = 0; x < TILE_X; x++)
            tile[y][x] = static_cast<unsigned char>((x * (n + 1) + y * 3 + n + x * y) % colours);
}

// Paints one job a step at a time: step() does one call of the painter,
// false once the sheet is closed.
class job_run {
public:
    job_run(const sheet_job &job, const std::string &dir) : job_(job), path_(dir + "/" + job.sheet) {}

    bool step()
    {
        if (closed_)
            return false;
        if (file_ == job_.files.size()) {
            const status closed = painter_.close(nullptr);
            EXPECT_TRUE(closed.ok()) << closed.message();
            closed_ = true;
            return false;
        }
        const text_file &f = job_.files[file_];
        if (tile_ < 0) {
            begin_file(f);
            return true;
        }
        if (tile_ == f.tiles) {
            file_++;
            tile_ = -1;
            return true;
        }
        tile_indexes entries;
        make_tile(tile_ + static_cast<int>(file_) * 7, static_cast<int>(f.colours.size()), entries);
        status placed;
        if (painter_.takes_indexes()) {
            placed = painter_.place(entries, "");
        } else {
            tile_pixels tile;
            for (int y = 0; y < TILE_Y; y++)
                for (int x = 0; x < TILE_X; x++)
                    tile[y][x] = f.colours[entries[y][x]];
            placed = painter_.place(tile, "");
        }
        EXPECT_TRUE(placed.ok()) << placed.message();
        tile_++;
        return true;
    }

    const std::string &path() const { return path_; }

private:
    // As sheetpaint does for each file: the main colours, the open with the
    // first file, then the file's colour lines.
    void begin_file(const text_file &f)
    {
        map_ = {};
        keys_.clear();
        map_.count = static_cast<int>(f.colours.size());
        for (std::size_t i = 0; i < f.colours.size(); i++) {
            map_[static_cast<int>(i)] = f.colours[i];
            keys_ += static_cast<char>('A' + i);
        }
        main_.insert(main_.end(), f.colours.begin(), f.colours.end());
        palette main = {};
        main.count = static_cast<int>(std::min<std::size_t>(main_.size(), MAXCOLORMAPSIZE));
        std::copy(main_.begin(), main_.begin() + main.count, main.colours);
        painter_.paint_with(main);
        if (file_ == 0) {
            const status opened = painter_.open(path_.c_str(), job_.across);
            ASSERT_TRUE(opened.ok()) << opened.message();
        }
        const status taken =
            painter_.colours(f.name.c_str(), map_, keys_.c_str());
        EXPECT_TRUE(taken.ok()) << taken.message();
        tile_ = 0;
    }

    const sheet_job &job_;
    std::string path_;
    sheet_painter painter_;
    std::size_t file_ = 0;
    int tile_ = -1;  // -1: the file is still to begin
    bool closed_ = false;
    palette map_ = {};
    std::string keys_;
    std::vector<pixel> main_;  // the main colours: every file's, in turn
};

std::vector<pixel> colours(int count, int seed)
{
    std::vector<pixel> c;
    for (int i = 0; i < count; i++)
        c.push_back({static_cast<unsigned char>(i * 37 + seed), static_cast<unsigned char>(seed * 11 + i),
                     static_cast<unsigned char>(255 - i * 5)});
    return c;
}

std::string paint_alone(const sheet_job &job, const testutil::ScratchDir &dir)
{
    job_run run(job, dir.path());
    while (run.step()) {
    }
    EXPECT_EQ(output_commit(), 0);
    return testutil::read_file(run.path());
}

TEST(Painter, TwoSheetsAtOnceEachAsPaintedAlone)
{
    // A PNG whose second file brings new colours (its palette is remapped
    // at the close), a GIF from one file and a PPM from pixels, each with
    // full strips and a last one completed by the filler.
    const std::vector<sheet_job> jobs = {
        {"sheet.png", 3, {{"monsters.txt", colours(5, 1), 8}, {"objects.txt", colours(9, 2), 5}}},
        {"sheet.gif", 4, {{"other.txt", colours(7, 3), 11}}},
        {"sheet.ppm", 2, {{"tiles.txt", colours(4, 4), 7}, {"more.txt", colours(3, 5), 2}}},
        // Past 256 colours from the second file on: RGB.
        {"other.png", 5, {{"objects.txt", colours(200, 6), 9}, {"other.txt", colours(200, 7), 4}}},
    };
    testutil::ScratchDir alone_dir;
    std::vector<std::string> alone;
    for (const sheet_job &job : jobs)
        alone.push_back(paint_alone(job, alone_dir));

    testutil::ScratchDir together_dir;
    std::vector<std::unique_ptr<job_run>> owned;
    for (const sheet_job &job : jobs)
        owned.push_back(std::make_unique<job_run>(job, together_dir.path()));
    // Round robin, a call of each painter in turn, until all are closed.
    for (bool going = true; going;) {
        going = false;
        for (auto &run : owned)
            going = run->step() || going;
    }
    ASSERT_EQ(output_commit(), 0);
    for (std::size_t i = 0; i < jobs.size(); i++) {
        SCOPED_TRACE(jobs[i].sheet);
        const std::string together = testutil::read_file(owned[i]->path());
        EXPECT_FALSE(alone[i].empty());
        EXPECT_TRUE(together == alone[i]) << together.size() << " bytes against " << alone[i].size();
    }
}

}  // namespace
