#include <system_error>

#include "platform/dynamic_library.hpp"
#include "platform/native_path.hpp"
#include "platform/windows.hpp"

namespace varnick::platform {

void* load_library_function(const fs::path& path, const char* name, std::string& error) {
    // The library's own dependencies are looked for in its folder and the system's only.
    HMODULE library =
        LoadLibraryExW(os_path(path).c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library) {
        error = "cannot load '" + display(path) + "': " + std::system_category().message(int(GetLastError()));
        return nullptr;
    }
    void* function = reinterpret_cast<void*>(GetProcAddress(library, name));
    if (!function) error = "'" + display(path) + "' has no function " + name;
    return function;
}

void restrict_library_search() {
    // The program's folder, System32 and folders added with AddDllDirectory; never the
    // working folder or PATH.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

}  // namespace varnick::platform
