// The spool that keeps a sheet's tiles on disk: records come back as they
// went in, two spools keep apart, nothing is left in a folder, and a write
// that fails is told, at the put or at the rewind, never passed off as kept.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "spool.h"
#include "testutil.h"

namespace {

using testutil::ScratchDir;

// A record as the cutter writes them: a tile's places, each record its own.
std::vector<unsigned char> record(int n, std::size_t bytes)
{
    std::vector<unsigned char> r(bytes);
    for (std::size_t i = 0; i < bytes; i++)
        r[i] = static_cast<unsigned char>(n * 31 + static_cast<int>(i));
    return r;
}

// Files the run may write hold at most `bytes` while it lives, as under a
// quota; a write past it fails (SIGXFSZ ignored, as the tools have it).
class file_size_limit {
public:
    explicit file_size_limit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &before_);
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = before_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~file_size_limit()
    {
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, handler_);
    }
    file_size_limit(const file_size_limit &) = delete;
    file_size_limit &operator=(const file_size_limit &) = delete;

private:
    rlimit before_{};
    void (*handler_)(int) = SIG_DFL;
};

TEST(Spool, TwoAtOnceGiveBackTheirRecordsInOrderAndLeaveNothingBehind)
{
    ScratchDir dir;
    const std::string target = dir.file("sheet.png");
    tile_spool beside, temporary;
    ASSERT_TRUE(beside.open(target.c_str()));
    ASSERT_TRUE(temporary.open(nullptr));
    EXPECT_TRUE(testutil::list_dir(dir.path()).empty()) << "a spool's file has no name in the folder";

    // Enough records to pass through the stream's buffer several times, and
    // of two sizes in one spool, as a sheet's rows of indices then of RGB.
    const int records = 1000;
    for (int n = 0; n < records; n++) {
        ASSERT_TRUE(beside.put(record(n, 256).data(), 256));
        const std::size_t size = n < records / 2 ? 100 : 300;
        ASSERT_TRUE(temporary.put(record(-n, size).data(), size));
    }
    ASSERT_TRUE(beside.rewind());
    ASSERT_TRUE(temporary.rewind());
    std::vector<unsigned char> in(300);
    for (int n = 0; n < records; n++) {
        ASSERT_TRUE(beside.take(in.data(), 256)) << n;
        ASSERT_EQ(std::vector<unsigned char>(in.begin(), in.begin() + 256), record(n, 256)) << n;
        const std::size_t size = n < records / 2 ? 100 : 300;
        ASSERT_TRUE(temporary.take(in.data(), size)) << n;
        ASSERT_EQ(std::vector<unsigned char>(in.begin(), in.begin() + static_cast<long>(size)), record(-n, size))
            << n;
    }
    EXPECT_FALSE(beside.take(in.data(), 1)) << "the records have ended";
    EXPECT_FALSE(beside.failed());
    EXPECT_FALSE(temporary.failed());

    // Opened again, a spool starts empty.
    ASSERT_TRUE(temporary.open(nullptr));
    ASSERT_TRUE(temporary.put(record(7, 10).data(), 10));
    ASSERT_TRUE(temporary.rewind());
    ASSERT_TRUE(temporary.take(in.data(), 10));
    EXPECT_EQ(std::vector<unsigned char>(in.begin(), in.begin() + 10), record(7, 10));
    EXPECT_FALSE(temporary.take(in.data(), 1));

    beside.close();
    temporary.close();
    EXPECT_FALSE(beside.is_open());
    EXPECT_TRUE(testutil::list_dir(dir.path()).empty());
}

TEST(Spool, AWriteThatFailsIsToldAtThePutOrTheRewind)
{
    ScratchDir dir;
    const std::string target = dir.file("sheet.gif");
    for (const char *beside : {target.c_str(), static_cast<const char *>(nullptr)}) {
        SCOPED_TRACE(beside ? "beside the output" : "in the temporary folder");
        const file_size_limit limit(1024);
        const std::vector<unsigned char> r = record(1, 256);

        // Still in the buffer at the last put: the rewind flushes it, and fails.
        tile_spool few;
        ASSERT_TRUE(few.open(beside));
        for (int n = 0; n < 16; n++)
            ASSERT_TRUE(few.put(r.data(), r.size()));
        EXPECT_FALSE(few.rewind());
        EXPECT_TRUE(few.failed());

        // Past the buffer: a put fails.
        tile_spool many;
        ASSERT_TRUE(many.open(beside));
        bool all_put = true;
        for (int n = 0; n < 1024 && all_put; n++)
            all_put = many.put(r.data(), r.size());
        EXPECT_FALSE(all_put);
        EXPECT_TRUE(many.failed());
    }
}

TEST(Spool, NoScratchFileBesideATargetInAFolderThatIsNot)
{
    ScratchDir dir;
    tile_spool spool;
    EXPECT_FALSE(spool.open(dir.file("none/sheet.png").c_str()));
    EXPECT_FALSE(spool.is_open());
    EXPECT_FALSE(spool.failed());
}

}  // namespace
