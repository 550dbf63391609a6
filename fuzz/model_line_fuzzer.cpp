// Fuzzes the model-line rewrite in UTF-8, Windows-1252 and the double-byte code page 932.
// The first byte picks the code page. Checks: every line end written is CR LF, and a
// second rewrite changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "kit/model_setting.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const varnick::platform::CodePage pages[] = {varnick::platform::CodePage("UTF-8"),
                                                        varnick::platform::CodePage("CP1252"),
                                                        varnick::platform::CodePage("CP932")};
    const auto& page = pages[data[0] % 3];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string once;
    try {
        once = varnick::rewrite_model_lines(bytes, page);
    } catch (const std::runtime_error&) {
        return 0;  // bytes the code page does not define
    }
    for (std::size_t i = 0; i < once.size(); ++i) {
        const bool lone_cr = once[i] == '\r' && (i + 1 == once.size() || once[i + 1] != '\n');
        const bool lone_lf = once[i] == '\n' && (i == 0 || once[i - 1] != '\r');
        if (lone_cr || lone_lf) std::abort();
    }
    if (varnick::rewrite_model_lines(once, page) != once) std::abort();
    return 0;
}
