// close-window TITLE: presses the close button of the top-level window named TITLE that no
// other window owns (a program's main window, not its dialogs), as a click on the title
// bar's close button does: the system sends it WM_SYSCOMMAND with SC_CLOSE. Exit 0 when
// such a window was found, 1 otherwise. For the window check under Wine.
#include <windows.h>

#include <string>

namespace {

struct Search {
    std::wstring title;
    HWND found = nullptr;
};

BOOL CALLBACK look(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 256);
    if (IsWindowVisible(window) && GetWindow(window, GW_OWNER) == nullptr && search->title == title) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    Search search{argv[1]};
    EnumWindows(look, reinterpret_cast<LPARAM>(&search));
    if (!search.found) return 1;
    PostMessageW(search.found, WM_SYSCOMMAND, SC_CLOSE, 0);
    return 0;
}
