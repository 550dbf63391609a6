// The Windows replace made to fail at every call it makes, with the errors the system
// documents for each, through the table of calls in windows_file_calls(): whatever fails,
// the kit at its path is afterwards the original or the complete new file, and no
// temporary file is left but one that cannot be deleted, which the next run removes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/windows_file_calls.hpp"
#include "test_support.hpp"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using platform::WindowsFileCalls;
using test::read_bytes;
using test::TempDir;
using test::write_bytes;

// Which call fails: from its `first`-th call on (counted from 1), for `times` calls in a
// row (0: for good), with `error`.
struct Injection {
    std::string call;
    int first = 1;
    int times = 0;
    DWORD error = 0;
};

Injection injected;
std::map<std::string, int> made;
std::vector<DWORD> slept;

// True when this call of `call` is to fail; the error is then set as the system would.
bool fails(const std::string& call) {
    const int n = ++made[call];
    if (call != injected.call || n < injected.first) return false;
    if (injected.times != 0 && n - injected.first >= injected.times) return false;
    SetLastError(injected.error);
    return true;
}

// Every call goes to the system's own unless the injection names it.
WindowsFileCalls failing_calls() {
    WindowsFileCalls calls;
    calls.create_file = [](LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD how,
                           DWORD flags, HANDLE model) -> HANDLE {
        if (fails("create_file")) return INVALID_HANDLE_VALUE;
        return CreateFileW(name, access, share, security, how, flags, model);
    };
    calls.write_file = [](HANDLE h, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED o) -> BOOL {
        if (fails("write_file")) return FALSE;
        return WriteFile(h, data, size, written, o);
    };
    calls.flush_file_buffers = [](HANDLE h) -> BOOL {
        return fails("flush_file_buffers") ? FALSE : FlushFileBuffers(h);
    };
    calls.close_handle = [](HANDLE h) -> BOOL {
        CloseHandle(h);  // closed either way, as the system does
        return fails("close_handle") ? FALSE : TRUE;
    };
    calls.move_file = [](LPCWSTR from, LPCWSTR to, DWORD flags) -> BOOL {
        return fails("move_file") ? FALSE : MoveFileExW(from, to, flags);
    };
    calls.delete_file = [](LPCWSTR name) -> BOOL { return fails("delete_file") ? FALSE : DeleteFileW(name); };
    calls.sleep = [](DWORD ms) { slept.push_back(ms); };
    return calls;
}

class WindowsReplaceFailures : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = platform::windows_file_calls();
        platform::windows_file_calls() = failing_calls();
        made.clear();
        slept.clear();
        write_bytes(kit_, "the original kit");
    }
    void TearDown() override { platform::windows_file_calls() = saved_; }

    DWORD slept_in_all() const {
        DWORD total = 0;
        for (DWORD ms : slept) total += ms;
        return total;
    }

    TempDir dir_;
    fs::path kit_ = dir_.path() / L"kit.png";
    WindowsFileCalls saved_;
};

TEST_F(WindowsReplaceFailures, EveryFailingCallLeavesTheOriginalAndNoTemporaryFile) {
    const Injection cases[] = {
        {"create_file", 1, 0, ERROR_ACCESS_DENIED},               // the probe: read-only or denied
        {"create_file", 1, 0, ERROR_SHARING_VIOLATION},           // the probe: held open
        {"create_file", 2, 0, ERROR_ACCESS_DENIED},               // the temporary file
        {"create_file", 2, 0, ERROR_DISK_FULL},                   //
        {"write_file", 1, 0, ERROR_DISK_FULL},                    //
        {"write_file", 1, 0, ERROR_NETNAME_DELETED},              // a share gone away
        {"flush_file_buffers", 1, 0, ERROR_IO_DEVICE},            //
        {"close_handle", 1, 0, ERROR_DISK_FULL},                  // delayed write failure
        {"move_file", 1, 0, ERROR_UNABLE_TO_REMOVE_REPLACED},     // 1175
        {"move_file", 1, 0, ERROR_UNABLE_TO_MOVE_REPLACEMENT},    // 1176
        {"move_file", 1, 0, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2},  // 1177
        {"move_file", 1, 0, ERROR_SHARING_VIOLATION},             // held for good
        {"move_file", 1, 0, ERROR_ACCESS_DENIED},                 //
        {"move_file", 1, 0, ERROR_WRITE_PROTECT},                 //
        {"move_file", 1, 0, ERROR_NOT_SAME_DEVICE},               //
    };
    for (const Injection& c : cases) {
        SCOPED_TRACE(c.call + " #" + std::to_string(c.first) + " error " + std::to_string(c.error));
        injected = c;
        made.clear();
        try {
            platform::replace_file(kit_, std::string("the new sheet"));
            ADD_FAILURE() << "the replace reported success";
        } catch (const std::system_error& e) {
            EXPECT_EQ(static_cast<DWORD>(e.code().value()), c.error) << e.what();
            EXPECT_NE(std::string(e.what()).find("kit.png"), std::string::npos) << e.what();
        }
        EXPECT_EQ(read_bytes(kit_), "the original kit");
        EXPECT_TRUE(test::names_starting_with(dir_.path(), ".").empty());
    }
    injected = {};
    platform::replace_file(kit_, std::string("the new sheet"));
    EXPECT_EQ(read_bytes(kit_), "the new sheet");
}

TEST_F(WindowsReplaceFailures, ABriefHoldOnTheFinalMoveIsWaitedOut) {
    for (DWORD error : {DWORD(ERROR_SHARING_VIOLATION), DWORD(ERROR_ACCESS_DENIED)}) {
        SCOPED_TRACE(error);
        write_bytes(kit_, "the original kit");
        injected = {"move_file", 1, 3, error};
        made.clear();
        slept.clear();
        platform::replace_file(kit_, std::string("the new sheet"));
        EXPECT_EQ(read_bytes(kit_), "the new sheet");
        EXPECT_EQ(made["move_file"], 4);
        EXPECT_EQ(slept, (std::vector<DWORD>{10, 20, 40}));  // backing off
        EXPECT_TRUE(test::names_starting_with(dir_.path(), ".").empty());
    }
}

TEST_F(WindowsReplaceFailures, AHoldThatLastsFailsAfterAboutASecondNamingTheFile) {
    injected = {"move_file", 1, 0, ERROR_SHARING_VIOLATION};
    try {
        platform::replace_file(kit_, std::string("the new sheet"));
        ADD_FAILURE() << "the replace reported success";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ERROR_SHARING_VIOLATION);
        EXPECT_NE(std::string(e.what()).find("cannot replace"), std::string::npos) << e.what();
    }
    EXPECT_EQ(slept_in_all(), platform::kTransientRetryMs);
    EXPECT_EQ(read_bytes(kit_), "the original kit");
    EXPECT_TRUE(test::names_starting_with(dir_.path(), ".").empty());
}

TEST_F(WindowsReplaceFailures, ATemporaryFileThatCannotBeDeletedIsLeftToTheNextRun) {
    // The move fails, and so does every delete of the temporary file for good.
    platform::windows_file_calls().move_file = [](LPCWSTR, LPCWSTR, DWORD) -> BOOL {
        SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
        return FALSE;
    };
    injected = {"delete_file", 1, 0, ERROR_SHARING_VIOLATION};
    EXPECT_THROW(platform::replace_file(kit_, std::string("the new sheet")), std::system_error);
    EXPECT_EQ(read_bytes(kit_), "the original kit");
    const std::vector<std::string> left = test::names_starting_with(dir_.path(), ".varnick-");
    ASSERT_EQ(left.size(), 1u);
    const fs::path leftover = dir_.path() / left[0];
    EXPECT_NE(GetFileAttributesW(leftover.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);

    // A brief hold on the delete is waited out.
    injected = {"delete_file", 1, 2, ERROR_SHARING_VIOLATION};
    made.clear();
    EXPECT_THROW(platform::replace_file(kit_, std::string("the new sheet")), std::system_error);
    EXPECT_EQ(test::names_starting_with(dir_.path(), ".varnick-"), left);

    // The next run, started later, removes the one left.
    Sleep(20);
    EXPECT_TRUE(platform::remove_leftover_temp(leftover, fs::file_time_type::clock::now()));
    EXPECT_TRUE(test::names_starting_with(dir_.path(), ".").empty());
}

// The originals of --backup: a new file, whole or not there at all, never replacing one.
TEST_F(WindowsReplaceFailures, AKeptOriginalIsWholeOrAbsentAndNeverReplacesAFile) {
    const fs::path kept = dir_.path() / L"kept.png";
    FILETIME old_time{0xD53E8000, 0x01A8E79F};  // 1 Jan 2000
    {
        const HANDLE h =
            CreateFileW(kit_.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        SetFileTime(h, nullptr, nullptr, &old_time);
        CloseHandle(h);
    }
    SetFileAttributesW(kit_.c_str(), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
    for (const Injection& c :
         {Injection{"create_file", 1, 0, ERROR_ACCESS_DENIED}, Injection{"write_file", 1, 0, ERROR_DISK_FULL},
          Injection{"flush_file_buffers", 1, 0, ERROR_IO_DEVICE}, Injection{"close_handle", 1, 0, ERROR_DISK_FULL},
          Injection{"move_file", 1, 0, ERROR_ACCESS_DENIED}}) {
        SCOPED_TRACE(c.call);
        injected = c;
        made.clear();
        EXPECT_THROW(platform::create_new_file(kept, "original", 8, kit_), std::system_error);
        EXPECT_FALSE(fs::exists(kept));
        EXPECT_TRUE(test::names_starting_with(dir_.path(), ".").empty());
    }
    injected = {};
    ASSERT_TRUE(platform::create_new_file(kept, "original", 8, kit_));
    EXPECT_EQ(read_bytes(kept), "original");
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(kept.c_str(), GetFileExInfoStandard, &data));
    EXPECT_NE(data.dwFileAttributes & FILE_ATTRIBUTE_READONLY, 0u);  // the original's attributes
    EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &old_time), 0);
    // A second keep finds the first and leaves it.
    EXPECT_FALSE(platform::create_new_file(kept, "another", 7, kit_));
    EXPECT_EQ(read_bytes(kept), "original");
    EXPECT_TRUE(test::names_starting_with(dir_.path(), ".").empty());
    SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesW(kit_.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A replace ended from outside in the one place where a whole temporary file of ours has a
// name in the user's folder: after it is written and flushed, before the final move. This
// test program runs itself again as the child that ends there (the seam ends the process
// at its first move), then looks at what is left: the kit as it was, and one hidden
// temporary file, which the next run or restore removes as a leftover.
constexpr wchar_t kStopAtMove[] = L"VARNICK_TEST_STOP_AT_MOVE";
constexpr UINT kEndedAtMove = 77;

TEST(WindowsReplaceStopped, TheChildEndsAtTheFinalMove) {
    wchar_t kit[MAX_PATH * 4];
    if (GetEnvironmentVariableW(kStopAtMove, kit, DWORD(std::size(kit))) == 0) GTEST_SKIP() << "run as a child only";
    WindowsFileCalls calls;
    calls.move_file = [](LPCWSTR, LPCWSTR, DWORD) -> BOOL {
        TerminateProcess(GetCurrentProcess(), kEndedAtMove);
        return FALSE;
    };
    platform::windows_file_calls() = calls;
    platform::replace_file(fs::path(kit), std::string("the new sheet"));
}

TEST(WindowsReplaceStopped, AKillBeforeTheFinalMoveLeavesTheKitAndALeftoverTheNextRunRemoves) {
    TempDir dir;
    const fs::path kit = dir.path() / L"kit.png";
    write_bytes(kit, "the original kit");
    wchar_t self[MAX_PATH * 4];
    ASSERT_NE(GetModuleFileNameW(nullptr, self, DWORD(std::size(self))), 0u);
    std::wstring command =
        L"\"" + std::wstring(self) + L"\" --gtest_filter=WindowsReplaceStopped.TheChildEndsAtTheFinalMove";
    ASSERT_TRUE(SetEnvironmentVariableW(kStopAtMove, kit.c_str()));
    // The child's own test report goes nowhere.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE nowhere =
        CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdOutput = start.hStdError = nowhere;
    PROCESS_INFORMATION child{};
    const bool started =
        CreateProcessW(self, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &child) != 0;
    SetEnvironmentVariableW(kStopAtMove, nullptr);
    CloseHandle(nowhere);
    ASSERT_TRUE(started) << GetLastError();
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    ASSERT_EQ(code, kEndedAtMove) << "the child did not end at the final move";

    EXPECT_EQ(read_bytes(kit), "the original kit");
    const std::vector<std::string> left = test::names_starting_with(dir.path(), ".varnick-");
    ASSERT_EQ(left.size(), 1u);
    const fs::path leftover = dir.path() / left[0];
    EXPECT_EQ(read_bytes(leftover), "the new sheet") << "the temporary file is whole";
    EXPECT_TRUE(GetFileAttributesW(leftover.c_str()) & FILE_ATTRIBUTE_HIDDEN);
    Sleep(20);  // the next run starts after the one that was ended
    EXPECT_TRUE(platform::remove_leftover_temp(leftover, fs::file_time_type::clock::now()));
    EXPECT_TRUE(test::names_starting_with(dir.path(), ".").empty());
    EXPECT_EQ(read_bytes(kit), "the original kit");
}

}  // namespace
}  // namespace varnick
