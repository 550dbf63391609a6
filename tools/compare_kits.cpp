// Compares two uni folders after a run: every PNG by its decoded pixels, every text file
// but the log byte for byte. Exit code 0 when they match.
//   compare-kits FOLDER_A FOLDER_B
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <opencv2/imgcodecs.hpp>

namespace fs = std::filesystem;

namespace {

std::string bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "Usage: compare-kits FOLDER_A FOLDER_B\n";
        return 2;
    }
    int compared = 0, differing = 0;
    for (const auto& entry : fs::recursive_directory_iterator(argv[1])) {
        if (!entry.is_regular_file() || entry.path().filename() == "log.txt") continue;
        const fs::path other = fs::path(argv[2]) / fs::relative(entry.path(), argv[1]);
        bool same;
        if (entry.path().extension() == ".png") {
            const cv::Mat a = cv::imread(entry.path().string(), cv::IMREAD_UNCHANGED);
            const cv::Mat b = cv::imread(other.string(), cv::IMREAD_UNCHANGED);
            same = a.size() == b.size() && a.type() == b.type() && (a.empty() || cv::norm(a, b, cv::NORM_INF) == 0);
        } else {
            same = fs::exists(other) && bytes_of(entry.path()) == bytes_of(other);
        }
        ++compared;
        if (!same) {
            ++differing;
            std::cout << "differs: " << fs::relative(entry.path(), argv[1]).string() << "\n";
        }
    }
    std::cout << compared << " files compared, " << differing << " differ\n";
    return differing == 0 && compared > 0 ? 0 : 1;
}
