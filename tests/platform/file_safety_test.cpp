// The platform's part of the net under a run, on every system: a file saved since it was
// read is never replaced or removed, a folder is held by one holder at a time, and what
// is not a regular file is refused when opened.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/files.hpp"
#include "platform/native_path.hpp"
#include "test_support.hpp"

namespace varnick::platform {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::write_bytes;

// Saved in place or by a rename, grown or not: a replace or removal given the stamp of
// the file as read leaves it as saved, and one given the stamp it has goes ahead.
TEST(FileStamps, AReplaceOrRemovalLeavesAFileSavedSinceItWasRead) {
    test::TempDir dir;
    const fs::path file = dir.path() / "kit.png";
    for (const std::string how : {"renamed over", "written in place", "grown"}) {
        SCOPED_TRACE(how);
        write_bytes(file, "as read");
        Bytes bytes;
        FileStamp read;
        read_file_into(file, bytes, &read);
        if (how == "renamed over") {
            write_bytes(dir.path() / "new", "as read");
            fs::rename(dir.path() / "new", file);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            write_bytes(file, how == "grown" ? "as read, and more" : "AS READ");
        }
        const std::string saved = read_bytes(file);
        EXPECT_THROW(replace_file(file, "new", 3, nullptr, &read), FileChanged);
        EXPECT_THROW(replace_file_like(file, "new", 3, file, &read), FileChanged);
        EXPECT_THROW(remove_file(file, &read), FileChanged);
        EXPECT_EQ(read_bytes(file), saved);
        EXPECT_TRUE(test::names_starting_with(dir.path(), ".varnick-").empty());
        read_file_into(file, bytes, &read);
        replace_file(file, "new", 3, nullptr, &read);
        EXPECT_EQ(read_bytes(file), "new");
        read_file_into(file, bytes, &read);
        EXPECT_TRUE(remove_file(file, &read));
    }
}

// One holder at a time, in this process or another; free again once it is given up, with
// nothing left in the folder.
TEST(FolderLocks, AFolderIsHeldByOneHolderAtATime) {
    test::TempDir dir;
    const fs::path folder = normal_folder(dir.path());
    {
        FolderLock first(folder);
        EXPECT_THROW(FolderLock second(folder), FolderInUse);
        std::thread other([&] { EXPECT_THROW(FolderLock third(folder), FolderInUse); });
        other.join();
    }
    EXPECT_NO_THROW(FolderLock again(folder));
    EXPECT_TRUE(fs::is_empty(dir.path()));
    EXPECT_THROW(FolderLock missing(join(folder, PATH_LITERAL("missing"))), std::system_error);
}

// A folder read as a file is refused at once, with the file named.
TEST(InFiles, AFileIsReadInPieces) {
    test::TempDir dir;
    write_bytes(dir.path() / "record", "0123456789");
    InFile in(dir.path() / "record");
    char piece[4];
    std::string all;
    for (std::size_t n; (n = in.read(piece, sizeof piece)) != 0;) all.append(piece, n);
    EXPECT_EQ(all, "0123456789");
}

TEST(InFiles, AFolderIsRefusedNamingIt) {
    test::TempDir dir;
    try {
        InFile folder(dir.path());
        FAIL() << "a folder was opened as a file";
    } catch (const std::system_error& e) {
        EXPECT_NE(std::string(e.what()).find(display(dir.path())), std::string::npos) << e.what();
    }
}

// A folder reached through a link is spelled by its real path; a folder that is no link as given.
TEST(RealFolders, ALinkOnTheWayIsResolved) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "real" / "uni");
    const fs::path real = real_folder(dir.path() / "real" / "uni");
    EXPECT_TRUE(fs::equivalent(real, dir.path() / "real" / "uni"));
    EXPECT_EQ(real_folder(real), real);
    std::error_code ec;
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "linked", ec);
    if (ec) GTEST_SKIP() << "no links here: " << ec.message();
    EXPECT_EQ(real_folder(dir.path() / "linked" / "uni"), real);
}

}  // namespace
}  // namespace varnick::platform
