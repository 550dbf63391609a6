// Paths as Windows users give them: shares, the extended "\\?\" form and folders deeper
// than 260 characters are listed, read, replaced and logged to like any short path, and
// never rewritten onto another drive or taken for the working folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/code_page.hpp"
#include "platform/files.hpp"
#include "platform/native_path.hpp"
#include "platform/windows.hpp"
#include "run/collection.hpp"
#include "test_support.hpp"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using platform::join;
using platform::os_path;
using platform::PathKind;
using test::TempDir;

// The system's final paths come back in the user's form: a share's as a share, a drive's
// as a drive's (Wine never answers with a share's, so the conversion is held here alone).
TEST(WindowsPaths, AFinalPathComesBackInTheUsersForm) {
    struct Case {
        const wchar_t* final_path;
        const wchar_t* shown;
    };
    for (const Case& c : {Case{L"\\\\?\\UNC\\server\\kits\\uni", L"\\\\server\\kits\\uni"},
                          Case{L"\\\\?\\C:\\PES\\uni", L"C:\\PES\\uni"},
                          Case{L"\\\\?\\Z:\\", L"Z:\\"},
                          Case{L"C:\\already\\ordinary", L"C:\\already\\ordinary"},
                          Case{L"\\\\server\\share", L"\\\\server\\share"}}) {
        EXPECT_EQ(platform::ordinary_form(c.final_path).native(), std::wstring(c.shown)) << platform::display(c.final_path);
    }
}

// Made with the system's calls in the extended form, which take any length.
void write_file(const fs::path& path, const std::string& bytes) {
    const HANDLE h = CreateFileW(os_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << platform::display(path);
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
}

std::string read_file(const fs::path& path) {
    const platform::Bytes bytes = platform::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

void make_folder(const fs::path& path) {
    ASSERT_TRUE(CreateDirectoryW(os_path(path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
        << platform::display(path) << " " << GetLastError();
}

// A folder below `base` whose path is at least `length` characters long.
fs::path deep_folder(const fs::path& base, std::size_t length) {
    fs::path folder = base;
    for (int i = 0; folder.native().size() < length; ++i) {
        folder = join(folder, L"a rather long team folder name " + std::to_wstring(i));
        make_folder(folder);
    }
    return folder;
}

// std::filesystem cannot remove what it cannot reach; the system's calls can.
void remove_tree(const fs::path& folder) {
    platform::list_folder(folder, [&](const platform::FolderEntry& entry) {
        const fs::path path = join(folder, entry.name);
        if (entry.is_folder) {
            remove_tree(path);
        } else {
            DeleteFileW(os_path(path).c_str());
        }
    });
    RemoveDirectoryW(os_path(folder).c_str());
}

// The uni folder's kits, as the collection gives them, relative to `uni`.
std::vector<std::wstring> collected(const fs::path& uni) {
    std::vector<std::wstring> names;
    for (const fs::path& p : getFilenames(uni, kit_patterns(true))) {
        EXPECT_EQ(p.native().rfind(uni.native() + L"\\", 0), 0u) << platform::display(p);
        names.push_back(p.native().substr(uni.native().size() + 1));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What a batch run does to a uni folder, by the platform's calls alone: collect, read,
// replace, append to the log.
void works_like_a_short_path(const fs::path& uni) {
    make_folder(uni);
    make_folder(join(uni, L"team"));
    write_file(join(uni, L"kit.png"), "kit");
    write_file(join(join(uni, L"team"), L"away.png"), "away");
    write_file(join(join(uni, L"team"), L"kit.txt"), "model = 28\n");

    EXPECT_EQ(platform::path_kind(uni), PathKind::folder);
    EXPECT_EQ(platform::normal_folder(uni).native(), uni.native());
    EXPECT_EQ(collected(uni), (std::vector<std::wstring>{L"kit.png", L"team\\away.png", L"team\\kit.txt"}));
    EXPECT_EQ(read_file(join(uni, L"kit.png")), "kit");
    platform::replace_file(join(uni, L"kit.png"), std::string("sheet"));
    EXPECT_EQ(read_file(join(uni, L"kit.png")), "sheet");
    { platform::AppendFile(join(uni, L"log.txt")).write("line\r\n"); }
    EXPECT_EQ(read_file(join(uni, L"log.txt")), "line\r\n");
    EXPECT_TRUE(platform::is_regular_file(join(uni, L"log.txt")));
    EXPECT_EQ(platform::file_id(join(uni, L"kit.png")).number != 0, true);
    std::vector<std::wstring> hidden;
    platform::list_folder(uni, [&](const platform::FolderEntry& e) {
        if (e.name[0] == L'.') hidden.push_back(e.name);
    });
    EXPECT_TRUE(hidden.empty()) << "a temporary file was left";
    remove_tree(uni);
    EXPECT_EQ(platform::path_kind(uni), PathKind::missing);
}

TEST(WindowsPaths, TheSystemsFormsOfAPathAreKept) {
    struct Case {
        const wchar_t* given;
        const wchar_t* folder;  // normal_folder
        const wchar_t* call;    // os_path
    };
    for (const Case& c : {
             Case{L"C:\\uni\\team", L"C:\\uni\\team", L"\\\\?\\C:\\uni\\team"},
             Case{L"C:/uni/./x/../team/", L"C:\\uni\\team", L"\\\\?\\C:\\uni\\team\\"},
             Case{L"C:\\", L"C:\\", L"\\\\?\\C:\\"},
             Case{L"C:\\\\log.txt", L"C:\\log.txt", L"\\\\?\\C:\\log.txt"},
             Case{L"\\\\nas\\kits\\uni", L"\\\\nas\\kits\\uni", L"\\\\?\\UNC\\nas\\kits\\uni"},
             Case{L"\\\\nas\\kits\\uni\\", L"\\\\nas\\kits\\uni", L"\\\\?\\UNC\\nas\\kits\\uni\\"},
             Case{L"//nas/kits/uni", L"\\\\nas\\kits\\uni", L"\\\\?\\UNC\\nas\\kits\\uni"},
             Case{L"\\\\?\\C:\\kits\\uni", L"\\\\?\\C:\\kits\\uni", L"\\\\?\\C:\\kits\\uni"},
             Case{L"\\\\?\\C:\\", L"\\\\?\\C:\\", L"\\\\?\\C:\\"},
             Case{L"\\\\?\\C:\\\\log.txt", L"\\\\?\\C:\\\\log.txt", L"\\\\?\\C:\\log.txt"},
             Case{L"\\\\?\\UNC\\nas\\kits\\uni", L"\\\\?\\UNC\\nas\\kits\\uni", L"\\\\?\\UNC\\nas\\kits\\uni"},
         }) {
        EXPECT_EQ(platform::normal_folder(c.given).native(), c.folder) << platform::display(c.given);
        EXPECT_EQ(os_path(c.given), c.call) << platform::display(c.given);
    }
    // A relative path is the working folder's, in the extended form.
    wchar_t here[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, here);
    EXPECT_EQ(os_path(L"kit.png"), std::wstring(L"\\\\?\\") + here + L"\\kit.png");
    // 300 characters are that folder, not the working folder.
    const std::wstring deep = L"C:\\" + std::wstring(296, L'k');
    EXPECT_EQ(platform::normal_folder(deep).native(), deep);
}

TEST(WindowsPaths, AFolderPast260CharactersIsCollectedReadReplacedAndLogged) {
    TempDir dir;
    const fs::path deep = deep_folder(platform::normal_folder(dir.path()), 300);
    ASSERT_GT(deep.native().size(), 300u);
    works_like_a_short_path(join(deep, L"uni"));
    remove_tree(join(platform::normal_folder(dir.path()), L"a rather long team folder name 0"));
}

TEST(WindowsPaths, AnExtendedPathIsCollectedReadReplacedAndLoggedInItsOwnForm) {
    TempDir dir;
    works_like_a_short_path(L"\\\\?\\" + platform::normal_folder(dir.path()).native() + L"\\uni");
}

// The test script maps the share \\varnick-server\kits to a folder of its own (through
// Wine's dosdevices\unc); on Windows any share given in VARNICK_TEST_SHARE serves.
TEST(WindowsPaths, AUniFolderOnAShareIsCollectedReadReplacedAndLogged) {
    const fs::path share = L"\\\\varnick-server\\kits";
    if (platform::path_kind(share) != PathKind::folder) GTEST_SKIP() << "no share \\\\varnick-server\\kits";
    const fs::path uni = join(share, L"uni-" + std::to_wstring(GetCurrentProcessId()));
    works_like_a_short_path(uni);
    // Not rewritten onto the current drive.
    EXPECT_EQ(platform::normal_folder(uni).native().rfind(L"\\\\varnick-server\\kits\\", 0), 0u);
}

TEST(WindowsPaths, AFolderThatDoesNotExistIsMissingInEveryForm) {
    TempDir dir;
    const fs::path here = platform::normal_folder(dir.path());
    for (const fs::path& missing :
         {join(here, L"no such folder"), fs::path(L"\\\\?\\" + here.native() + L"\\no such folder"),
          join(fs::path(L"C:\\" + std::wstring(290, L'k')), L"uni"), fs::path(L"\\\\no-such-server\\kits\\uni")}) {
        EXPECT_EQ(platform::path_kind(missing), PathKind::missing) << platform::display(missing);
        EXPECT_TRUE(getFilenames(missing, kit_patterns(true)).empty());
    }
}

TEST(WindowsNames, ANameThatIsNotValidUtf16IsShownWithAReplacementCharacter) {
    const fs::path name = std::wstring(L"C:\\uni\\kit") + wchar_t(0xD800) + L".png";  // a lone surrogate
    EXPECT_EQ(platform::display(name), "C:\\uni\\kit\xEF\xBF\xBD.png");
    EXPECT_EQ(platform::display(L"C:\\uni\\caf\u00e9\u30c1.png"), "C:\\uni\\caf\xC3\xA9\xE3\x83\x81.png");
    // The log cannot hold it: an error the run reports, not a crash.
    EXPECT_THROW(platform::path_text(name, platform::CodePage("1252")), std::runtime_error);
}

}  // namespace
}  // namespace varnick
