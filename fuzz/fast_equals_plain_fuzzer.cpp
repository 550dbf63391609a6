// Fuzzes the promise that the fast batch run equals the plain one. The input is a few
// files: a first byte of settings, then files separated by factory::kBatchSeparator,
// each starting with a byte that picks its name. Both runs go over their own copy of the
// files; any difference in files, log, status or error text aborts.
//   settings byte: bit 0 -> 2 workers (else 1); bit 1 -> a PES6 kit before the files
//   file byte % 4: 0 "NN.png", 1 "NN.txt", 2 "NN.TXT", 3 a folder "NN.png"
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string_view>

#include "codecs/image_library.hpp"
#include "kit_factory.hpp"
#include "plain_run.hpp"
#include "run/batch_run.hpp"

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kMaxFiles = 8;

const std::string& prefix_kit() {
    static const std::string bytes = [] {
        std::vector<unsigned char> png;
        cv::imencode(".png", varnick::factory::make_kit(7, false), png);
        return std::string(png.begin(), png.end());
    }();
    return bytes;
}

void write(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Writes the files into `uni` and returns them in order.
std::vector<fs::path> build(const fs::path& uni, bool with_kit, const std::vector<std::string_view>& files) {
    fs::create_directories(uni);
    std::vector<fs::path> order;
    if (with_kit) {
        order.push_back(uni / "kit.png");
        write(order.back(), prefix_kit());
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string_view file = files[i];
        const int kind = file.empty() ? 0 : static_cast<unsigned char>(file[0]) % 4;
        static const char* suffixes[] = {".png", ".txt", ".TXT", ".png"};
        order.push_back(uni / (std::to_string(10 + i) + suffixes[kind]));
        if (kind == 3) {
            fs::create_directory(order.back());
        } else {
            write(order.back(), file.empty() ? file : file.substr(1));
        }
    }
    return order;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    varnick::prepare_library_environment();
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    char pattern[] = "/tmp/varnick-fuzz-XXXXXX";
    const fs::path work = mkdtemp(pattern);
    fs::current_path(work);
    varnick::factory::write_png(varnick::kTemplateName, varnick::factory::make_template());
    (void)prefix_kit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const unsigned settings = static_cast<unsigned char>(input[0]);
    std::vector<std::string_view> files;
    const std::string_view separator = varnick::factory::kBatchSeparator;
    for (std::string_view rest = input.substr(1); files.size() < kMaxFiles;) {
        const std::size_t at = rest.find(separator);
        files.push_back(rest.substr(0, at));
        if (at == std::string_view::npos) break;
        rest.remove_prefix(at + separator.size());
    }

    fs::remove_all("plain");
    fs::remove_all("fast");
    varnick::BatchRequest request;
    request.model0 = true;
    request.code_page = varnick::platform::CodePage("UTF-8");
    request.folder_selected = fs::current_path() / "plain";
    const varnick::BatchResult plain_result =
        varnick::reference::run_plain(request, build(request.folder_selected, settings & 2, files));
    const auto plain = varnick::reference::trace(request.folder_selected, plain_result);

    request.folder_selected = fs::current_path() / "fast";
    request.tuning.workers = settings & 1 ? 2 : 1;
    const varnick::BatchResult fast_result =
        varnick::run_collected(request, build(request.folder_selected, settings & 2, files));
    const std::string difference =
        varnick::reference::first_difference(plain, varnick::reference::trace(request.folder_selected, fast_result));
    if (!difference.empty()) {
        std::fprintf(stderr, "the fast run differs from the plain run: %s\n", difference.c_str());
        std::abort();
    }
    return 0;
}
