#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <system_error>

#include "platform/dynamic_library.hpp"
#include "platform/native_path.hpp"

namespace varnick::platform {

void* load_library_function(const fs::path& path, const char* name, std::string& error) {
    // The library's own dependencies are looked for in its folder first.
    HMODULE library = LoadLibraryExW(os_path(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library) {
        error = "cannot load '" + display(path) + "': " + std::system_category().message(int(GetLastError()));
        return nullptr;
    }
    void* function = reinterpret_cast<void*>(GetProcAddress(library, name));
    if (!function) error = "'" + display(path) + "' has no function " + name;
    return function;
}

}  // namespace varnick::platform
