#include "rename_wrap.hpp"

#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/files.hpp"

extern "C" int __real_rename(const char* from, const char* to);

namespace varnick::test::renames {

int stop_at = 0;

}  // namespace varnick::test::renames

extern "C" int __wrap_rename(const char* from, const char* to) {
    using namespace varnick::test::renames;
    const char* slash = std::strrchr(from, '/');
    if (stop_at > 0 && varnick::platform::is_temp_name(slash ? slash + 1 : from) && --stop_at == 0) {
        ::_exit(kStoppedStatus);
    }
    return __real_rename(from, to);
}
