#include "rename_wrap.hpp"

#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/files.hpp"

extern "C" int __real_rename(const char* from, const char* to);
extern "C" int __real_renameat(int from_dir, const char* from, int to_dir, const char* to);

namespace varnick::test::renames {

int stop_at = 0;

}  // namespace varnick::test::renames

namespace {

// Ends the process at the replacement `stop_at` counts down to (a rename of a temporary file).
void count_down(const char* from) {
    using namespace varnick::test::renames;
    const char* slash = std::strrchr(from, '/');
    if (stop_at > 0 && varnick::platform::is_temp_name(slash ? slash + 1 : from) && --stop_at == 0) {
        ::_exit(kStoppedStatus);
    }
}

}  // namespace

extern "C" int __wrap_rename(const char* from, const char* to) {
    count_down(from);
    return __real_rename(from, to);
}

// The same rename made relative to folders held open (a restore's).
extern "C" int __wrap_renameat(int from_dir, const char* from, int to_dir, const char* to) {
    count_down(from);
    return __real_renameat(from_dir, from, to_dir, to);
}
