#include "platform/files.hpp"

#include "platform/files_detail.hpp"

namespace varnick::platform {

void read_file_into(const fs::path& path, Bytes& out, FileId* id) {
    // `out` is reused from kit to kit: it never keeps an earlier file's bytes, also when
    // this read fails part-way.
    out.clear();
    try {
        read_whole_file(path, out, id);
    } catch (...) {
        out.clear();
        throw;
    }
}

Bytes read_file(const fs::path& path) {
    Bytes bytes;
    read_file_into(path, bytes);
    return bytes;
}

}  // namespace varnick::platform
