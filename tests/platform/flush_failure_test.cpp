// A replace whose flush to disk fails (as a full disk or a quota reports it on some file
// systems only at the flush) leaves the original byte for byte and no temporary file.
// This program is linked with fsync and fdatasync wrapped (-Wl,--wrap=…), so a test can make the
// next flush fail.
#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>

#include "platform/files.hpp"
#include "test_support.hpp"

namespace {
int failing_flushes = 0;
int flushes = 0;
}  // namespace

extern "C" int __real_fsync(int fd);
extern "C" int __real_fdatasync(int fd);

namespace {
// Counts a flush, and fails it while failures are asked for.
int flush_with(int (*real)(int), int fd) {
    ++flushes;
    if (failing_flushes > 0) {
        --failing_flushes;
        errno = EIO;
        return -1;
    }
    return real(fd);
}
}  // namespace

extern "C" int __wrap_fsync(int fd) { return flush_with(__real_fsync, fd); }
// The record of a run is flushed line by line with fdatasync.
extern "C" int __wrap_fdatasync(int fd) { return flush_with(__real_fdatasync, fd); }

namespace varnick::platform {
namespace {

TEST(FlushFailure, LeavesTheOriginalAndNoTemporaryFile) {
    test::TempDir dir;
    const auto file = dir / "kit.png";
    test::write_bytes(file, "the original kit");
    failing_flushes = 1;
    try {
        replace_file(file, std::string("a converted kit, never flushed"));
        ADD_FAILURE() << "a failed flush was reported as success";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), EIO);
        EXPECT_NE(std::string(e.what()).find("cannot flush"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
    }
    failing_flushes = 0;
    EXPECT_EQ(test::read_bytes(file), "the original kit");
    EXPECT_EQ(test::names_starting_with(dir.path(), "."), std::vector<std::string>{});
}

// Putting an original back is a replace too: a failed flush leaves the file as the run
// left it, and the original where it was kept.
TEST(FlushFailure, PuttingAnOriginalBackLeavesTheFileAndNoTemporaryFile) {
    test::TempDir dir;
    test::write_bytes(dir / "kit.png", "what the run wrote");
    test::write_bytes(dir / "original.png", "the original kit");
    failing_flushes = 1;
    EXPECT_THROW(replace_file_like(dir / "kit.png", "the original kit", 16, dir / "original.png"), std::system_error);
    failing_flushes = 0;
    EXPECT_EQ(test::read_bytes(dir / "kit.png"), "what the run wrote");
    EXPECT_EQ(test::names_starting_with(dir.path(), "."), std::vector<std::string>{});
}

// A line of the record that cannot be flushed is reported, so that the change it
// announces is never made.
TEST(FlushFailure, AnAppendWhoseFlushFailsIsReported) {
    test::TempDir dir;
    AppendFile record(dir / "record");
    record.write("a line\n");
    failing_flushes = 1;
    try {
        record.flush();
        ADD_FAILURE() << "a failed flush was reported as success";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), EIO);
        EXPECT_NE(std::string(e.what()).find("cannot flush"), std::string::npos) << e.what();
    }
    failing_flushes = 0;
}

TEST(FlushFailure, TheWrapSeesTheFlushOfEveryReplace) {
    // Guards the test above: were the flush made some other way, it would pass vacuously.
    test::TempDir dir;
    test::write_bytes(dir / "kit.png", "old");
    flushes = 0;
    replace_file(dir / "kit.png", std::string("new"));
    EXPECT_GE(flushes, 1);
    EXPECT_EQ(test::read_bytes(dir / "kit.png"), "new");
    flushes = 0;
    AppendFile record(dir / "record");
    record.flush();
    EXPECT_EQ(flushes, 1);
}

}  // namespace
}  // namespace varnick::platform
