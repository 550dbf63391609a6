// Held folders and the files reached from them, on every system: no link on the way is
// followed, the file a handle holds is the one it opened whatever its name names later, a
// FIFO-free regular file only, and leftovers cleared only where they are.
#include <gtest/gtest.h>

#include <chrono>
#include <system_error>

#include "platform/held_folder.hpp"
#include "test_support.hpp"

namespace varnick::platform {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::write_bytes;

// Makes `link` a link to `target`; false where this system makes none for a user (Wine
// says it made one and makes nothing).
bool make_link(const fs::path& target, const fs::path& link, bool folder) {
    std::error_code ec;
    if (folder) {
        fs::create_directory_symlink(target, link, ec);
    } else {
        fs::create_symlink(target, link, ec);
    }
    return !ec && fs::is_symlink(link, ec);
}

NativeString name_of(const char* name) { return fs::path(name).native(); }

TEST(HeldFiles, AFileIsOpenedMadeReadAppendedAndCutThroughItsFolder) {
    test::TempDir dir;
    const HeldFolder folder(dir.path());
    EXPECT_FALSE(HeldFile::open(folder, name_of("log.txt"), false));
    {
        std::optional<HeldFile> log = HeldFile::open(folder, name_of("log.txt"), true);
        ASSERT_TRUE(log);
        log->append("one\r\n");
        log->append("two\r\n");
        log->flush();
        const Bytes all = log->read_all();
        EXPECT_EQ(std::string(all.begin(), all.end()), "one\r\ntwo\r\n");
        log->cut(5);
    }
    EXPECT_EQ(read_bytes(dir.path() / "log.txt"), "one\r\n");
    // Write-only: appends all the same.
    std::optional<HeldFile> log = HeldFile::open(folder, name_of("log.txt"), false, false);
    ASSERT_TRUE(log);
    log->append("three\r\n");
    EXPECT_EQ(read_bytes(dir.path() / "log.txt"), "one\r\nthree\r\n");
    fs::create_directory(dir.path() / "folder.txt");
    EXPECT_THROW(HeldFile::open(folder, name_of("folder.txt"), true), std::system_error);
}

// The handle stays on the file it opened when another file is renamed over its name: its
// stamp says so, and what it appends goes to that file.
TEST(HeldFiles, TheHandleIsTheFileItOpenedWhateverTheNameNamesLater) {
    test::TempDir dir;
    write_bytes(dir.path() / "log.txt", "the log\r\n");
    const HeldFolder folder(dir.path());
    std::optional<HeldFile> log = HeldFile::open(folder, name_of("log.txt"), false);
    ASSERT_TRUE(log);
    const FileStamp opened = log->stamp();
    write_bytes(dir.path() / "other.txt", "another file\r\n");
    const FileStamp other = file_stamp(dir.path() / "other.txt");
    std::error_code ec;
    fs::rename(dir.path() / "other.txt", dir.path() / "log.txt", ec);
#ifdef _WIN32
    // Windows renames nothing over a file that is open without sharing its removal.
    EXPECT_TRUE(ec);
    (void)other, (void)opened;
#else
    ASSERT_FALSE(ec);
    EXPECT_EQ(log->stamp().id.number, opened.id.number);
    EXPECT_NE(log->stamp().id.number, other.id.number);
    log->append("a line\r\n");
    EXPECT_EQ(read_bytes(dir.path() / "log.txt"), "another file\r\n");
#endif
}

// A link as the file, or on the way to a folder, is refused and names itself; nothing is
// written through it.
TEST(HeldFolders, ALinkOnTheWayIsNeverFollowed) {
    test::TempDir dir;
    write_bytes(dir.path() / "outside/target.txt", "outside\n");
    fs::create_directories(dir.path() / "uni/Team");
    if (!make_link(dir.path() / "outside/target.txt", dir.path() / "uni/log.txt", false) ||
        !make_link(dir.path() / "outside", dir.path() / "uni/Linked", true)) {
        GTEST_SKIP() << "this system makes no symbolic link for a user";
    }
    const HeldFolder uni(dir.path() / "uni");
    for (const bool create : {false, true}) {
        try {
            (void)HeldFile::open(uni, name_of("log.txt"), create);
            ADD_FAILURE() << "a link opened";
        } catch (const LinkMet& e) {
            EXPECT_EQ(e.link(), dir.path() / "uni" / "log.txt");
        }
    }
    EXPECT_EQ(read_bytes(dir.path() / "outside/target.txt"), "outside\n");
    EXPECT_NO_THROW(uni.below("Team"));
    EXPECT_THROW(uni.below("Linked"), LinkMet);
    EXPECT_THROW(uni.below(fs::path("Linked") / "deeper"), LinkMet);
    EXPECT_THROW(uni.below("Missing"), std::system_error);
    EXPECT_THROW(uni.below(".."), std::system_error);
}

// A file read through its folder comes with its stamp; it is removed only while it still
// holds what was read, and a file gone is no failure.
TEST(HeldFolders, AFileIsReadAndRemovedOnlyAsItWasRead) {
    test::TempDir dir;
    write_bytes(dir.path() / "log.txt", "what a run wrote\r\n");
    const HeldFolder folder(dir.path());
    Bytes bytes;
    FileStamp stamp;
    folder.read(name_of("log.txt"), bytes, stamp);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "what a run wrote\r\n");
    EXPECT_EQ(stamp, file_stamp(dir.path() / "log.txt"));
    Bytes other = bytes;
    other.back() = 'x';
    EXPECT_THROW(folder.remove(name_of("log.txt"), AsRead{stamp, &other}), FileChanged);
    EXPECT_TRUE(fs::exists(dir.path() / "log.txt"));
    EXPECT_TRUE(folder.remove(name_of("log.txt"), AsRead{stamp, &bytes}));
    EXPECT_FALSE(fs::exists(dir.path() / "log.txt"));
    EXPECT_FALSE(folder.remove(name_of("log.txt"), AsRead{stamp, &bytes}));
    EXPECT_THROW(folder.read(name_of("log.txt"), bytes, stamp), std::system_error);
}

TEST(HeldFolders, ALeftoverGoesOnlyWhereItIs) {
    test::TempDir dir;
    const auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const char* name : {"Team/.varnick-Ab12Cd", "Team/.varnick-Ab12C", "Team/kit.png"}) {
        write_bytes(dir.path() / name, "half a kit");
        fs::last_write_time(dir.path() / name, an_hour_ago);
    }
    fs::create_directory(dir.path() / "Team/.varnick-Dir123");
    const auto started = fs::file_time_type::clock::now() - std::chrono::seconds(1);
    write_bytes(dir.path() / "Team/.varnick-New123", "made by this run");  // after it started
    const HeldFolder team = HeldFolder(dir.path()).below("Team");
    EXPECT_TRUE(team.remove_leftover(name_of(".varnick-Ab12Cd"), started));
    for (const char* kept : {".varnick-Ab12C", "kit.png", ".varnick-New123", ".varnick-Dir123", ".varnick-Gone12"}) {
        EXPECT_FALSE(team.remove_leftover(name_of(kept), started)) << kept;
    }
    EXPECT_FALSE(fs::exists(dir.path() / "Team/.varnick-Ab12Cd"));
    EXPECT_TRUE(fs::exists(dir.path() / "Team/.varnick-New123"));
}

// A file put back with a look: its bytes, its permissions (read-only on Windows) and its
// time are those given, and what the call says the file has is what it has.
TEST(HeldFolders, AFileReplacedWithALookHasItAndSaysSo) {
    test::TempDir dir;
    write_bytes(dir.path() / "kit.png", "converted");
    const HeldFolder folder(dir.path());
    Bytes now;
    FileStamp stamp;
    folder.read(name_of("kit.png"), now, stamp);
    FileLook wanted;
    ASSERT_TRUE(look_of(dir.path() / "kit.png", wanted));
    wanted.mode = 0444;
    wanted.modified -= wanted.modified % 20000000 + 864000000000;  // earlier, in whole seconds
    wanted.accessed = wanted.modified;
    const std::string original = "the original";
    const FileLook got =
        folder.replace_as(name_of("kit.png"), original.data(), original.size(), wanted, AsRead{stamp, &now});
    EXPECT_EQ(read_bytes(dir.path() / "kit.png"), original);
    FileLook there;
    ASSERT_TRUE(look_of(dir.path() / "kit.png", there));
    EXPECT_TRUE(holds_look(wanted, got));
    EXPECT_EQ(there.mode, got.mode);
    EXPECT_EQ(there.modified, got.modified);
    EXPECT_EQ(there.mode, 0444u);
    EXPECT_EQ(there.modified, wanted.modified);
    fs::permissions(dir.path() / "kit.png", fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
}  // namespace varnick::platform
