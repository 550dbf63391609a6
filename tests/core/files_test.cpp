/*
 * Checks how files are replaced, read and appended to, with most of the weight on replacement that
 * fails. The tests set up a real obstacle in a temporary folder (a size limit, a read-only file, a
 * link, a foreign owner), call the function, then look at what is on disk. A replacement must give
 * the new contents or leave the old ones, and no name with a leading dot, the mark of a temporary
 * file, may stay behind.
 */
#include "platform/files.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_support.hpp"

namespace varnick::platform {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::TempDir;
using test::write_bytes;

TEST(ReplaceFile, ReplacesTheContentsAndKeepsThePermissionBits) {
    TempDir dir;
    const auto file = dir / "kit.png";
    write_bytes(file, "old contents");
    // Mode 0640 is set by hand so that the bits checked afterwards come from the old file and not
    // from the process's defaults.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    replace_file(file, std::string("new"));
    EXPECT_EQ(read_bytes(file), "new");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(test::names_starting_with(dir.path(), ".").empty());
}

TEST(ReplaceFile, KeepsTheOwnerWhenRunAsRoot) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    TempDir dir;
    const auto file = dir / "kit.png";
    write_bytes(file, "old");
    // The file gets an owner other than the root user running the test; a new file put in its
    // place would otherwise belong to root.
    ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    replace_file(file, std::string("new"));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(read_bytes(file), "new");
}

TEST(ReplaceFile, ALinkKeepsItsLinkAndTheFileItNamesIsReplaced) {
    TempDir dir;
    write_bytes(dir / "real/kit.png", "old");
    fs::create_directory(dir / "uni");
    // A rename onto the link's own path would replace the link with a plain file and leave the
    // real one old, so both are checked.
    fs::create_symlink(dir / "real/kit.png", dir / "uni/kit.png");
    replace_file(dir / "uni/kit.png", std::string("new"));
    EXPECT_TRUE(fs::is_symlink(dir / "uni/kit.png"));
    EXPECT_EQ(read_bytes(dir / "real/kit.png"), "new");
}

TEST(ReplaceFile, AWriteThatFailsMidwayLeavesTheOriginalAndNoTemporaryFile) {
    TempDir dir;
    const auto file = dir / "kit.png";
    write_bytes(file, "the original");
    // A file size limit makes the write fail after its first block, as a full disk would.
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process; once it is ignored, the write past the limit fails with
    // an error that can be thrown.
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Just the soft limit is lowered, since an ordinary process may raise that again up to the
    // hard one. 100000 bytes do not fit in 4096.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    try {
        replace_file(file, std::string(100000, 'x'));
        ADD_FAILURE() << "the write should have failed";
    } catch (const std::system_error& e) {
        EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
    }
    // Limit and handler are restored before the checks, so that nothing later in this process runs
    // under them.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(read_bytes(file), "the original");
    EXPECT_TRUE(test::names_starting_with(dir.path(), ".").empty());
}

TEST(ReplaceFile, AReadOnlyFileFailsBeforeAnythingIsWritten) {
    TempDir dir;
    // The folder is open to everyone, so the refusal must come from the file's own mode: a rename
    // over a read-only file succeeds in a writable folder.
    fs::permissions(dir.path(), fs::perms::all);
    const auto file = dir / "kit.png";
    write_bytes(file, "the original");
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Root passes permission checks, hence the unprivileged run. The result is 0 for the expected
    // refusal, 1 if nothing was thrown and 2 for another error.
    int status = test::run_unprivileged([&] {
        try {
            replace_file(file, std::string("new"));
            return 1;
        } catch (const std::system_error& e) {
            return e.code() == std::errc::permission_denied ? 0 : 2;
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_bytes(file), "the original");
    EXPECT_TRUE(test::names_starting_with(dir.path(), ".").empty());
}

TEST(ReadFile, NamesTheFileAndTheCause) {
    TempDir dir;
    fs::create_directory(dir / "folder.png");
    for (const char* name : {"missing.png", "folder.png"}) {
        try {
            read_file(dir / name);
            ADD_FAILURE() << name;
        } catch (const std::system_error& e) {
            EXPECT_NE(std::string(e.what()).find((dir / name).string()), std::string::npos) << e.what();
        }
    }
    // The length 3 is given because a string built from the literal alone would stop at the
    // leading zero byte and be empty.
    write_bytes(dir / "kit.png", std::string("\0\x01\x02", 3));
    EXPECT_EQ(read_file(dir / "kit.png"), (Bytes{0, 1, 2}));
}

TEST(AppendFile, CreatesAndAppends) {
    TempDir dir;
    const auto log = dir / "log.txt";
    { AppendFile(log).write("one\r\n"); }
    { AppendFile(log).write("two\r\n"); }
    EXPECT_EQ(read_bytes(log), "one\r\ntwo\r\n");
    // The parent folder is not created on the way: opening a log in a missing folder throws.
    EXPECT_THROW(AppendFile(dir / "gone/log.txt"), std::system_error);
}

}  // namespace
}  // namespace varnick::platform
