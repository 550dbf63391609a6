#include "platform/native_path.hpp"

namespace varnick::platform {

fs::path join(const fs::path& base, const NativeString& name) {
    NativeString joined = base.native();
    joined += kSeparator;
    joined += name;
    return fs::path(std::move(joined));
}

std::string display(const fs::path& path) {
#ifdef _WIN32
    return path.u8string();
#else
    return path.native();
#endif
}

fs::path normal_folder(const fs::path& folder) {
    fs::path normal = fs::absolute(folder).lexically_normal();
    normal.make_preferred();
    // "/a/b/" normalises to "/a/b/" (an empty last element); the folder itself is meant.
    if (normal.has_relative_path() && !normal.has_filename()) {
        normal = normal.parent_path();
    }
    return normal;
}

}  // namespace varnick::platform
