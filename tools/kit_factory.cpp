#include "kit_factory.hpp"

#include <fstream>
#include <stdexcept>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace varnick::factory {

namespace fs = std::filesystem;

cv::Mat make_template() { return cv::Mat(512, 1024, CV_8UC4, kTemplateColour); }

cv::Mat make_kit(unsigned seed, bool grain) {
    cv::RNG rng(seed * 2654435761u + 1);
    auto colour = [&] { return cv::Scalar(rng.uniform(40, 230), rng.uniform(40, 230), rng.uniform(40, 230), 255); };
    cv::Mat kit(512, 512, CV_8UC4, colour());
    struct Region {
        cv::Rect rect;
        const char* label;
    };
    const Region regions[] = {
        {{0, 0, 482, 323}, "SHIRT"},   {{389, 323, 123, 189}, "SOCKS"}, {{0, 323, 389, 189}, "SLEEVES"},
        {{482, 180, 30, 41}, "C"},     {{482, 0, 30, 180}, "COL"},      {{140, 208, 44, 43}, "U"},
    };
    for (const Region& region : regions) {
        kit(region.rect).setTo(colour());
        cv::putText(kit, region.label, region.rect.tl() + cv::Point(4, std::min(region.rect.height - 4, 40)),
                    cv::FONT_HERSHEY_SIMPLEX, region.rect.width > 100 ? 1.2 : 0.4, cv::Scalar(255, 255, 255, 255), 2);
    }
    // A weave of stripes and grain, as real kits have.
    for (int y = 0; y < kit.rows; ++y) {
        auto* row = kit.ptr<cv::Vec4b>(y);
        for (int x = 0; x < kit.cols; ++x) {
            int shade = ((x / 8 + y / 8) % 2) * 12 + (grain ? rng.uniform(0, 6) : 0);
            for (int c = 0; c < 3; ++c) row[x][c] = cv::saturate_cast<uchar>(row[x][c] - shade);
        }
    }
    return kit;
}

void write_png(const fs::path& path, const cv::Mat& image) {
    std::vector<unsigned char> png;
    if (!cv::imencode(".png", image, png)) throw std::runtime_error("cannot encode " + path.string());
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void make_sample_uni(const fs::path& folder) {
    write_png(folder / "001 Lions FC" / "home.png", make_kit(1));
    write_png(folder / "001 Lions FC" / "away.png", make_kit(2));
    write_png(folder / "002 Harbour United" / "home.png", make_kit(3));
    write_png(folder / "002 Harbour United" / "gk" / "keeper.png", make_kit(4));
    // Another shape: logged in log.txt and left alone.
    write_png(folder / "003 Old Town" / "small.png", cv::Mat(256, 256, CV_8UC4, cv::Scalar(30, 90, 160, 255)));
    std::ofstream config(folder / "001 Lions FC" / "config.txt", std::ios::binary);
    config << "name = Lions FC\r\nmodel = 28\r\ncollar = 1\r\n";
}

void make_many_kits(const fs::path& folder, int count) {
    for (int i = 0; i < count; ++i) {
        char team[32];
        std::snprintf(team, sizeof team, "team%03d", i / 2);
        write_png(folder / team / (i % 2 == 0 ? "home.png" : "away.png"), make_kit(static_cast<unsigned>(i)));
    }
}

}  // namespace varnick::factory
