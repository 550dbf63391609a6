// What only Windows decides: separators and drive roots, the ANSI code pages, attributes,
// sharing and the system time zone. Built with mingw-w64 and run under Wine in CI.
#include "platform/windows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "kit/model_setting.hpp"
#include "platform/code_page.hpp"
#include "platform/console.hpp"
#include "platform/cpus.hpp"
#include "platform/files.hpp"
#include "platform/local_clock.hpp"
#include "platform/native_path.hpp"
#include "platform/stop_request.hpp"
#include "run/collection.hpp"
#include "test_support.hpp"

#ifndef SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
#define SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE 0x2
#endif

namespace varnick {
namespace {

namespace fs = std::filesystem;
using platform::CodePage;

using test::read_bytes;
using test::TempDir;
using test::write_bytes;

TEST(WindowsPaths, JoinWithBackslashesAndADriveRootGivesTwo) {
    struct Case {
        const wchar_t* base;
        const wchar_t* name;
        const wchar_t* joined;
    };
    for (const Case& c :
         {Case{L"C:\\uni", L"log.txt", L"C:\\uni\\log.txt"}, Case{L"C:\\", L"log.txt", L"C:\\\\log.txt"},
          Case{L"C:\\uni\\team", L"kit.png", L"C:\\uni\\team\\kit.png"}}) {
        EXPECT_EQ(platform::join(c.base, c.name).native(), c.joined);
    }
    EXPECT_EQ(platform::normal_folder(L"C:/uni/team/").native(), L"C:\\uni\\team");
    EXPECT_EQ(platform::normal_folder(L"C:/uni/./x/../team").native(), L"C:\\uni\\team");
    EXPECT_EQ(platform::normal_folder(L"C:/").native(), L"C:\\");
}

TEST(WindowsPaths, AUniFolderAtADriveRootLogsToTheRootsLogFile) {
    // The test script maps drive R: to an empty folder of its own.
    if (GetDriveTypeW(L"R:\\") == DRIVE_NO_ROOT_DIR) GTEST_SKIP() << "drive R: is not mapped";
    const fs::path root = L"R:\\";
    const fs::path log = platform::join(root, L"log.txt");
    ASSERT_EQ(log.native(), L"R:\\\\log.txt");
    fs::remove(L"R:\\log.txt");
    { platform::AppendFile(log).write("line\r\n"); }
    EXPECT_EQ(read_bytes(L"R:\\log.txt"), "line\r\n");
    fs::remove(L"R:\\log.txt");

    write_bytes(L"R:\\team\\kit.png", "");
    const std::vector<fs::path> found = getFilenames(root, kit_patterns(false));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].native(), L"R:\\\\team\\kit.png");
    fs::remove_all(L"R:\\team");
}

TEST(WindowsCollection, FollowsTheMatchingRules) {
    TempDir dir;
    const fs::path uni = dir.path() / L"uni";
    for (const wchar_t* name : {L"a\\b\\c\\d\\deep4.png", L"a\\b\\c\\d\\e\\deep5.png", L"KIT.PNG", L"Away.Png",
                                L".hidden.png", L".team\\inside.png", L"notes.png.bak", L"marked.png"}) {
        write_bytes(uni / name, "");
    }
    fs::create_directories(uni / L"folder.png");
    // Hidden by attribute, not by name: still collected.
    SetFileAttributesW((uni / L"marked.png").c_str(), FILE_ATTRIBUTE_HIDDEN);

    std::vector<std::wstring> got;
    for (const fs::path& p : getFilenames(uni, kit_patterns(false))) {
        ASSERT_EQ(p.native().rfind(uni.native() + L"\\", 0), 0u) << p;
        got.push_back(p.native().substr(uni.native().size() + 1));
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::wstring>{L"Away.Png", L"KIT.PNG", L"a\\b\\c\\d\\deep4.png", L"folder.png",
                                              L"marked.png"}));
}

struct RewriteCase {
    const char* code_page;
    std::string before;
    std::string after;  // empty: the bytes are not text in this code page
};

TEST(WindowsModelRewrite, FollowsTheCodePageStrictly) {
    const RewriteCase cases[] = {
        {"1252", "caf\xE9\nmodel = 28\n", "caf\xE9\r\nmodel = 0\r\n"},
        {"1252", "\xEF\xBB\xBFmodel = 28\r\n", "\xEF\xBB\xBFmodel = 28\r\n"},
        // Windows' own table maps these five to control characters; they are not text.
        {"1252", "\x81\n", ""},
        {"1252", "\x8D\n", ""},
        {"1252", "\x8F\n", ""},
        {"1252", "\x90\n", ""},
        {"1252", "\x9D\n", ""},
        {"1252", "\xC3\x81lvaro\n", ""},
        // Code page 932: a lead byte whose trail byte is ASCII ("m", a backslash) stays one
        // character: such a line is never a model line and is never split.
        {"932", "\x83model = 28\r\nmodel = 28\r\n", "\x83model = 28\r\nmodel = 0\r\n"},
        {"932", "\x83\x5C\rmodel=28\r", "\x83\x5C\r\nmodel = 0\r\n"},
        {"932", "\x82\xA0\nmodel = 28\n", "\x82\xA0\r\nmodel = 0\r\n"},
        {"932", "\x83\r\n", ""},  // a lead byte without its trail byte
    };
    for (const RewriteCase& c : cases) {
        TempDir dir;
        const fs::path file = dir.path() / L"kit.txt";
        write_bytes(file, c.before);
        if (c.after.empty()) {
            EXPECT_THROW(test::rewrite_text_file(file, c.code_page), std::runtime_error)
                << c.code_page << " " << c.before;
            EXPECT_EQ(read_bytes(file), c.before);
        } else {
            test::rewrite_text_file(file, c.code_page);
            EXPECT_EQ(read_bytes(file), c.after) << c.code_page << " " << c.before;
        }
    }
}

TEST(WindowsCodePage, SystemDefaultIsTheAnsiCodePage) {
    EXPECT_EQ(CodePage::system_default().name(), std::to_string(GetACP()));
    if (const char* expected = std::getenv("VARNICK_EXPECTED_ACP")) {
        EXPECT_EQ(std::to_string(GetACP()), expected);
    }
}

TEST(WindowsCodePage, ACharacterTheCodePageCannotHoldIsAnError) {
    EXPECT_THROW(CodePage("1252").encode("log of C:\\uni\\\xC4\x80.png"), std::runtime_error);  // U+0100
    EXPECT_THROW(CodePage("932").encode("\xC3\xA9"), std::runtime_error);                       // U+00E9
    EXPECT_EQ(CodePage("1252").encode("C:\\uni\\caf\xC3\xA9.png"), "C:\\uni\\caf\xE9.png");
    EXPECT_EQ(platform::path_text(fs::path(L"C:\\uni\\caf\u00e9.png"), CodePage("1252")), "C:\\uni\\caf\xC3\xA9.png");
}

TEST(WindowsReplace, KeepsTheOriginalWhenReadOnlyOrHeldOpen) {
    TempDir dir;
    const fs::path file = dir.path() / L"kit.png";

    write_bytes(file, "original");
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
    try {
        platform::replace_file(file, std::string("new"));
        ADD_FAILURE() << "a read-only file was replaced";
    } catch (const std::system_error& e) {
        EXPECT_NE(std::string(e.what()).find("kit.png"), std::string::npos) << e.what();
    }
    EXPECT_EQ(read_bytes(file), "original");
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);

    HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    try {
        platform::replace_file(file, std::string("new"));
        ADD_FAILURE() << "a file held without sharing was replaced";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ERROR_SHARING_VIOLATION) << e.what();
        EXPECT_NE(std::string(e.what()).find("kit.png"), std::string::npos) << e.what();
    }
    CloseHandle(held);
    EXPECT_EQ(read_bytes(file), "original");
    EXPECT_TRUE(test::names_starting_with(dir.path(), ".").empty());

    platform::replace_file(file, std::string("new"));
    EXPECT_EQ(read_bytes(file), "new");
    EXPECT_TRUE(test::names_starting_with(dir.path(), ".").empty());
}

TEST(WindowsFiles, AReplacedFileKeepsItsAttributesAndLeftoversAreClearedHiddenOrNot) {
    TempDir dir;
    const fs::path file = dir.path() / L"kit.png";
    write_bytes(file, "original");
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_ARCHIVE);
    platform::replace_file(file, std::string("new"));
    const DWORD attributes = GetFileAttributesW(file.c_str());
    EXPECT_EQ(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);  // not the temporary file's
    EXPECT_TRUE(test::names_starting_with(dir.path(), ".").empty());

    const auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const wchar_t* name : {L".varnick-Ab12Cd", L".varnick-Ab12C", L"varnick-Ab12Cd"}) {
        write_bytes(dir.path() / name, "half a kit");
        SetFileAttributesW((dir.path() / name).c_str(), FILE_ATTRIBUTE_HIDDEN);
        fs::last_write_time(dir.path() / name, an_hour_ago);
    }
    const auto started = fs::file_time_type::clock::now();
    EXPECT_TRUE(platform::remove_leftover_temp(dir.path() / L".varnick-Ab12Cd", started));
    EXPECT_FALSE(platform::remove_leftover_temp(dir.path() / L".varnick-Ab12C", started));
    EXPECT_FALSE(platform::remove_leftover_temp(dir.path() / L"varnick-Ab12Cd", started));
    EXPECT_FALSE(fs::exists(dir.path() / L".varnick-Ab12Cd"));
    EXPECT_TRUE(fs::exists(dir.path() / L".varnick-Ab12C"));
}

// A reparse point (here a symbolic link, where the system lets a user make one) is told
// apart and, where asked, not followed; the record's mend cuts a file; folders are made
// once.
TEST(WindowsFiles, AReparsePointIsToldApartAndNotFollowedWhereAsked) {
    TempDir dir;
    write_bytes(dir.path() / L"target.txt", "the target");
    EXPECT_TRUE(platform::make_folder(dir.path() / L"folder"));
    EXPECT_FALSE(platform::make_folder(dir.path() / L"folder"));
    EXPECT_THROW(platform::make_folder(dir.path() / L"target.txt"), std::system_error);
    platform::cut_file(dir.path() / L"target.txt", 3);
    EXPECT_EQ(read_bytes(dir.path() / L"target.txt"), "the");
    EXPECT_FALSE(platform::is_link(dir.path() / L"target.txt"));
    EXPECT_FALSE(platform::is_link(dir.path() / L"folder"));

    const fs::path link = dir.path() / L"link.txt";
    // Wine 8 says it made the link and makes nothing: the attributes tell.
    const bool made = CreateSymbolicLinkW(link.c_str(), (dir.path() / L"target.txt").c_str(),
                                          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    const DWORD attributes = GetFileAttributesW(link.c_str());
    if (!made || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        GTEST_SKIP() << "this system makes no symbolic link for a user";
    }
    EXPECT_TRUE(platform::is_link(link));
    EXPECT_THROW(platform::AppendFile(link, false), std::system_error);
    EXPECT_THROW(platform::cut_file(link, 1), std::system_error);
    EXPECT_EQ(read_bytes(dir.path() / L"target.txt"), "the");
}

TEST(WindowsConsole, CtrlCAndCtrlBreakAskForAStopInsteadOfEndingTheProgram) {
    platform::install_stop_handlers();
    struct Case {
        DWORD event;
        platform::StopReason reason;
        const char* name;
    };
    for (const Case& c : {Case{CTRL_C_EVENT, platform::StopReason::interrupt, "Ctrl-C"},
                          Case{CTRL_BREAK_EVENT, platform::StopReason::key_break, "Ctrl-Break"}}) {
        platform::clear_stop_request();
        if (!GenerateConsoleCtrlEvent(c.event, 0)) GTEST_SKIP() << "no console to send the event to";
        for (int i = 0; i < 300 && platform::stop_requested() == platform::StopReason::none; ++i) Sleep(10);
        if (platform::stop_requested() == platform::StopReason::none) GTEST_SKIP() << "the console did not deliver it";
        EXPECT_EQ(platform::stop_requested(), c.reason) << c.name;
        EXPECT_STREQ(platform::stop_name(platform::stop_requested()), c.name);
        EXPECT_EQ(platform::stop_exit_code(platform::stop_requested()), 130);
    }
    platform::clear_stop_request();
}

// A console that Explorer made for this program alone closes with it: varnick-batch.exe
// then waits for Enter. From cmd, PowerShell or a script the shell is attached as well;
// a terminal under Wine gives a console of its own that no Explorer started; with input
// from a file or a pipe there is no console to wait on.
TEST(WindowsConsole, OnlyAConsoleExplorerMadeForItMakesTheProgramWaitForEnter) {
    struct Case {
        unsigned long attached;
        const wchar_t* parent;
        bool waits;
    };
    for (const Case& c : {Case{1, L"explorer.exe", true}, Case{1, L"EXPLORER.EXE", true},
                          Case{2, L"explorer.exe", false},  // another program shares it
                          Case{2, L"cmd.exe", false}, Case{3, L"powershell.exe", false},
                          Case{1, L"", false},  // a terminal under Wine: no parent
                          Case{1, L"launcher.exe", false}, Case{0, L"explorer.exe", false}}) {
        EXPECT_EQ(platform::is_explorers_console(c.attached, c.parent), c.waits)
            << c.attached << " " << platform::display(c.parent);
    }
    DWORD mode = 0;
    if (!GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode)) {
        EXPECT_FALSE(platform::started_with_own_console());  // run by the test runner: no console input
    }
}

// A process narrowed to some processors (start /affinity, a job's mask) runs that many
// workers, not one per processor of the machine.
TEST(WindowsCpus, FollowTheProcessAffinityMask) {
    const HANDLE self = GetCurrentProcess();
    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(self, &process, &system));
    const DWORD_PTR lowest = process & (~process + 1);
    ASSERT_TRUE(SetProcessAffinityMask(self, lowest));
    const unsigned narrowed = platform::usable_cpus();
    DWORD_PTR two = lowest | ((process & ~lowest) & (~(process & ~lowest) + 1));
    const bool has_two = two != lowest && SetProcessAffinityMask(self, two);
    const unsigned pair = platform::usable_cpus();
    ASSERT_TRUE(SetProcessAffinityMask(self, process));
    EXPECT_EQ(narrowed, 1u);
    if (has_two) {
        EXPECT_EQ(pair, 2u);
    }
    EXPECT_GE(platform::usable_cpus(), has_two ? 2u : 1u);
}

TEST(WindowsClock, LocalTimeFollowsTheSystemTimeZone) {
    const char* tz = std::getenv("TZ");
    if (!tz) GTEST_SKIP() << "run with TZ set (the test script does)";
    const auto second = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
    const std::string zone = tz;
    const std::string expected = zone == "Asia/Tokyo" ? "2023-11-15 07:13:20.250000" : "2023-11-14 22:13:20.250000";
    EXPECT_EQ(platform::local_timestamp(second + std::chrono::milliseconds(250)), expected) << "TZ=" << zone;
}

}  // namespace
}  // namespace varnick
