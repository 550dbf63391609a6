/*
 * Loads a library with dlopen and looks up one function in it, giving the cause of a failure as
 * text.
 */
#include <dlfcn.h>

#include "platform/dynamic_library.hpp"
#include "platform/native_path.hpp"

namespace varnick::platform {

void* load_library_function(const fs::path& path, const char* name, std::string& error) {
    // RTLD_NOW makes an unresolved function fail here, not at its first call.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        error = why ? why : "cannot load '" + display(path) + "'";
        return nullptr;
    }
    void* function = dlsym(library, name);
    if (!function) error = "'" + display(path) + "' has no function " + name;
    return function;
}

void restrict_library_search() {}

}  // namespace varnick::platform
