/*
 * Exercises the file functions against a real file system: replacing a file whole, reading,
 * appending, handling links and clearing leftover temporary files. Failures are provoked with a
 * size limit, permission bits, absent paths and links, and are expected as std::system_error.
 * Several replace tests also look for names starting with a dot, because a replace must not leave
 * its temporary file behind. The last tests tie the names such files get to the cleanup, which may
 * delete those and nothing else.
 */
#include "platform/files.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files_detail.hpp"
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
    // This is mode 0640. A new file under the common umask of 022 would get 0644, so finding 0640
    // afterwards shows that the bits were carried over.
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
    // Any owner but root will do here: a file newly created by this process would belong to root,
    // so the ids survive only if the replace sets them again.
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
    fs::create_symlink(dir / "real/kit.png", dir / "uni/kit.png");
    // A rename onto the link's own path would put a regular file in place of the link and leave
    // real/kit.png old, so the link has to be resolved first.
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
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error that can be caught.
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so the saved one can be restored without privileges. The
    // 100000 bytes written below are well over 4096.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    try {
        replace_file(file, std::string(100000, 'x'));
        ADD_FAILURE() << "the write should have failed";
    } catch (const std::system_error& e) {
        EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
    }
    // Limit and signal handling belong to the whole process, so both are put back before the
    // checks and the tests that follow.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(read_bytes(file), "the original");
    EXPECT_TRUE(test::names_starting_with(dir.path(), ".").empty());
}

TEST(ReplaceFile, AReadOnlyFileFailsBeforeAnythingIsWritten) {
    TempDir dir;
    // Everyone may write in the folder, so a refusal can only be due to the file's own mode. A
    // rename needs no write permission on the file it replaces and would otherwise succeed.
    fs::permissions(dir.path(), fs::perms::all);
    const auto file = dir / "kit.png";
    write_bytes(file, "the original");
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Root is not held back by permission bits, hence the unprivileged run. The result is 0 for
    // the expected error, 1 if the replace succeeded and 2 for any other system error.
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
    // A folder is a case apart from a missing file: Linux lets it be opened for reading and fails
    // only at the read.
    for (const char* name : {"missing.png", "folder.png"}) {
        try {
            read_file(dir / name);
            ADD_FAILURE() << name;
        } catch (const std::system_error& e) {
            EXPECT_NE(std::string(e.what()).find((dir / name).string()), std::string::npos) << e.what();
        }
    }
    // The explicit length is needed because the first byte is zero, where a string built from the
    // bare literal would end.
    write_bytes(dir / "kit.png", std::string("\0\x01\x02", 3));
    EXPECT_EQ(read_file(dir / "kit.png"), (Bytes{0, 1, 2}));
}

// One buffer read into again and again (as a run reads kit after kit) holds each time
// exactly the file just read: never bytes of an earlier, longer one.
TEST(ReadFile, OneBufferReadIntoAgainHoldsOnlyTheLastFile) {
    test::TempDir dir;
    const std::string large(300000, 'L'), small = "a small file", larger(500000, 'G');
    test::write_bytes(dir / "large", large);
    test::write_bytes(dir / "small", small);
    test::write_bytes(dir / "empty", "");
    test::write_bytes(dir / "larger", larger);
    Bytes buffer;
    // The order makes the buffer shrink from 300000 bytes to 12 and to 0, grow back, grow past its
    // earlier largest size and shrink again.
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{{"large", large},
                                                                                      {"small", small},
                                                                                      {"empty", ""},
                                                                                      {"large", large},
                                                                                      {"larger", larger},
                                                                                      {"small", small}}) {
        read_file_into(dir / name, buffer);
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()), bytes) << name;
    }
    // Fills the buffer first, so that finding it empty after the failure proves it was cleared.
    read_file_into(dir / "large", buffer);
    EXPECT_THROW(read_file_into(dir / "missing", buffer), std::system_error);
    EXPECT_TRUE(buffer.empty()) << "a failed read leaves nothing of the file before";
}

TEST(AppendFile, CreatesAndAppends) {
    TempDir dir;
    // Each AppendFile below is a temporary that is gone after its statement, so the second one
    // opens a file that already exists.
    const auto log = dir / "log.txt";
    { AppendFile(log).write("one\r\n"); }
    { AppendFile(log).write("two\r\n"); }
    EXPECT_EQ(read_bytes(log), "one\r\ntwo\r\n");
    EXPECT_THROW(AppendFile(dir / "gone/log.txt"), std::system_error);
}

// What keeping originals relies on: a link is told apart and, where asked, not followed
// (a dangling one neither); a folder is made once, never through a link; a file is cut.
TEST(Links, AreToldApartAndNotFollowedWhereAsked) {
    TempDir dir;
    write_bytes(dir / "target.txt", "the target");
    fs::create_directories(dir / "folder");
    fs::create_symlink(dir / "target.txt", dir / "link.txt");
    fs::create_symlink(dir / "nowhere.txt", dir / "dangling.txt");
    fs::create_directory_symlink(dir / "folder", dir / "folder-link");
    for (const auto& [name, link] : std::vector<std::pair<std::string, bool>>{{"target.txt", false},
                                                                              {"folder", false},
                                                                              {"missing", false},
                                                                              {"link.txt", true},
                                                                              {"dangling.txt", true},
                                                                              {"folder-link", true}}) {
        EXPECT_EQ(is_link(dir / name), link) << name;
    }
    EXPECT_THROW(AppendFile(dir / "link.txt", false), std::system_error);
    EXPECT_THROW(AppendFile(dir / "dangling.txt", false), std::system_error);
    // Opening a dangling link for appending, if followed, would create the file it names.
    EXPECT_FALSE(fs::exists(dir / "nowhere.txt"));
    EXPECT_EQ(read_bytes(dir / "target.txt"), "the target");
    { AppendFile(dir / "link.txt").write(", followed"); }  // as the log is, by default
    EXPECT_EQ(read_bytes(dir / "target.txt"), "the target, followed");

    // True means the folder was made now, false that it was already there. A link is refused even
    // when it leads to a folder, and a missing parent is an error here, while make_folders creates
    // the whole chain.
    EXPECT_TRUE(make_folder(dir / "new"));
    EXPECT_FALSE(make_folder(dir / "new"));
    EXPECT_THROW(make_folder(dir / "folder-link"), std::system_error);
    EXPECT_THROW(make_folder(dir / "target.txt"), std::system_error);
    EXPECT_THROW(make_folder(dir / "missing/below"), std::system_error);
    make_folders(dir / "a/b/c");
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));

    // The number is the length to keep: "the target, followed" cut to 3 bytes is "the".
    cut_file(dir / "target.txt", 3);
    EXPECT_EQ(read_bytes(dir / "target.txt"), "the");
    EXPECT_THROW(cut_file(dir / "link.txt", 1), std::system_error);
    EXPECT_EQ(read_bytes(dir / "target.txt"), "the");
}

TEST(LeftoverTemporaryFiles, OnlyOldFilesOfTheExactFormAreRemoved) {
    TempDir dir;
    const auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
    struct Case {
        const char* name;
        bool removed;
    };
    // The form is ".varnick-" and exactly six ASCII letters or digits. The é takes two bytes, so
    // with "a8Zq" that name has the right length in bytes and fails only on its characters. Its
    // literal is split because the a and 8 would otherwise be read as part of the hex escape.
    const Case cases[] = {
        {".varnick-a8Zq0T", true},    // the form replace_file makes
        {".varnick-000000", true},    //
        {".varnick-a8Zq0", false},    // one letter short
        {".varnick-a8Zq0T1", false},  // one letter long
        {".varnick-a8Zq0T.png", false},
        {".varnick-a8-q0T", false},  // not a letter or digit
        {".varnick-a8 q0T", false},  //
        {".Varnick-a8Zq0T", false},  // another prefix
        {"varnick-a8Zq0T", false},   //
        {".varnick-", false},        //
        {".varnick-\xc3\xa9"
         "a8Zq",
         false},  // a letter beyond ASCII
        {"kit.png", false},
    };
    for (const Case& c : cases) {
        write_bytes(dir / c.name, "a user's file");
        // Made old enough that the name alone decides the outcome for these files.
        fs::last_write_time(dir / c.name, an_hour_ago);
    }
    // Of the exact form, but not a regular file, or changed since the run started.
    fs::create_directory(dir / ".varnick-Folder");
    // Folder, LinkTo and Recent have six letters each, so these names pass and only the type or
    // the age can save them.
    fs::last_write_time(dir / ".varnick-Folder", an_hour_ago);
    fs::create_symlink(dir / "kit.png", dir / ".varnick-LinkTo");
    write_bytes(dir / ".varnick-Recent", "the temporary file of a run in progress");
    // Lies between the two ages: files dated an hour ago are older than the start, while
    // .varnick-Recent, written just now, is newer.
    const auto started = fs::file_time_type::clock::now() - std::chrono::minutes(1);

    for (const Case& c : cases) {
        EXPECT_EQ(remove_leftover_temp(dir / c.name, started), c.removed) << c.name;
        EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
    }
    for (const char* kept : {".varnick-Folder", ".varnick-LinkTo", ".varnick-Recent"}) {
        EXPECT_FALSE(remove_leftover_temp(dir / kept, started)) << kept;
        // symlink_status looks at the link itself, where a plain exists would ask about the file
        // it points to.
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir / kept))) << kept;
    }
    EXPECT_TRUE(fs::exists(dir / "kit.png"));
    EXPECT_FALSE(remove_leftover_temp(dir / ".varnick-Absent", started));
}

TEST(LeftoverTemporaryFiles, EveryNameReplaceFileDrawsIsOneTheCleanupKnows) {
    // Many draws, since a character outside the accepted form might turn up only in some names,
    // and a file with such a name would not be recognised as temporary.
    for (int i = 0; i < 1000; ++i) {
        const NativeString name = temp_name_candidate();
        ASSERT_TRUE(is_temp_name(name)) << name;
    }
}

}  // namespace
}  // namespace varnick::platform
