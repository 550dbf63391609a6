// A replace whose flush to disk fails (as a full disk or a quota reports it on some file
// systems only at the flush) leaves the original byte for byte and no temporary file.
// This program is linked with fsync and fdatasync wrapped (flush_wrap.hpp), so a test can
// make the next flush fail.
#include <gtest/gtest.h>

#include <algorithm>

#include <cerrno>
#include <system_error>

#include "flush_wrap.hpp"
#include "platform/files.hpp"
#include "test_support.hpp"

namespace varnick::platform {
namespace {

using test::flushes::failing;
using test::flushes::FileKey;
using test::flushes::id_of;
using test::flushes::seen;

TEST(FlushFailure, LeavesTheOriginalAndNoTemporaryFile) {
    test::TempDir dir;
    const auto file = dir / "kit.png";
    test::write_bytes(file, "the original kit");
    failing = 1;
    try {
        replace_file(file, std::string("a converted kit, never flushed"));
        ADD_FAILURE() << "a failed flush was reported as success";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), EIO);
        EXPECT_NE(std::string(e.what()).find("cannot flush"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
    }
    failing = 0;
    EXPECT_EQ(test::read_bytes(file), "the original kit");
    EXPECT_EQ(test::names_starting_with(dir.path(), "."), std::vector<std::string>{});
}

// Putting an original back is a replace too: a failed flush leaves the file as the run
// left it, and the original where it was kept.
TEST(FlushFailure, PuttingAnOriginalBackLeavesTheFileAndNoTemporaryFile) {
    test::TempDir dir;
    test::write_bytes(dir / "kit.png", "what the run wrote");
    test::write_bytes(dir / "original.png", "the original kit");
    failing = 1;
    EXPECT_THROW(replace_file_like(dir / "kit.png", "the original kit", 16, dir / "original.png"), std::system_error);
    failing = 0;
    EXPECT_EQ(test::read_bytes(dir / "kit.png"), "what the run wrote");
    EXPECT_EQ(test::names_starting_with(dir.path(), "."), std::vector<std::string>{});
}

// A line of the record that cannot be flushed is reported, so that the change it
// announces is never made.
TEST(FlushFailure, AnAppendWhoseFlushFailsIsReported) {
    test::TempDir dir;
    AppendFile record(dir / "record");
    record.write("a line\n");
    failing = 1;
    try {
        record.flush();
        ADD_FAILURE() << "a failed flush was reported as success";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), EIO);
        EXPECT_NE(std::string(e.what()).find("cannot flush"), std::string::npos) << e.what();
    }
    failing = 0;
}

TEST(FlushFailure, TheWrapSeesTheFlushOfEveryReplace) {
    // Guards the test above: were the flush made some other way, it would pass vacuously.
    test::TempDir dir;
    test::write_bytes(dir / "kit.png", "old");
    test::flushes::count = 0;
    replace_file(dir / "kit.png", std::string("new"));
    EXPECT_GE(test::flushes::count, 1);
    EXPECT_EQ(test::read_bytes(dir / "kit.png"), "new");
    test::flushes::count = 0;
    AppendFile record(dir / "record");
    record.flush();
    EXPECT_EQ(test::flushes::count, 1);
}

// The folders flushed, in order.
std::vector<FileKey> folders_flushed() {
    std::vector<FileKey> folders;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (seen[i].folder) folders.push_back(seen[i].id);
    }
    return folders;
}

// A replace flushes its folder (the rename) at once; given FolderSyncs, it leaves that to
// them: a folder once, when the replaces go on to another folder, at sync() or when they
// go, and only what is new since.
TEST(FolderSyncs, FlushEachFolderOnceAtTheEnd) {
    test::TempDir dir;
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    for (const char* name : {"a/1", "a/2", "b/3"}) test::write_bytes(dir / name, "old");
    const auto a = id_of(dir / "a"), b = id_of(dir / "b");
    using Ids = std::vector<FileKey>;

    seen.clear();
    replace_file(dir / "a/1", std::string("new 1"));
    EXPECT_EQ(folders_flushed(), Ids{a});

    seen.clear();
    {
        FolderSyncs later;
        replace_file(dir / "a/1", std::string("newer 1"), &later);
        replace_file(dir / "a/2", std::string("new 2"), &later);
        EXPECT_EQ(folders_flushed(), Ids{});
        EXPECT_EQ(seen.size(), 2u) << "each file's bytes flushed before its rename";
        replace_file(dir / "b/3", std::string("new 3"), &later);
        replace_file(dir / "a/2", std::string("newer 2"), &later);
        EXPECT_EQ(folders_flushed(), Ids{}) << "left to the end";
        later.sync();
        Ids flushed = folders_flushed();
        std::sort(flushed.begin(), flushed.end());  // side by side, in any order
        Ids both{a, b};
        std::sort(both.begin(), both.end());
        EXPECT_EQ(flushed, both) << "each once, a too although it came again";
        later.sync();
        EXPECT_EQ(folders_flushed().size(), 2u) << "nothing new to flush";
        replace_file(dir / "b/3", std::string("newer 3"), &later);
    }
    EXPECT_EQ(folders_flushed().size(), 3u) << "flushed when they go";
    EXPECT_EQ(folders_flushed().back(), b);
    EXPECT_EQ(test::read_bytes(dir / "a/1"), "newer 1");
    EXPECT_EQ(test::read_bytes(dir / "a/2"), "newer 2");
    EXPECT_EQ(test::read_bytes(dir / "b/3"), "newer 3");
}

}  // namespace
}  // namespace varnick::platform
