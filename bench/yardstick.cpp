// The yardstick the benchmark holds varnick-batch against: the same conversion written with
// the image library alone, the plain way: one kit at a time on one thread, every kit
// read and decoded by the library, pasted onto a template read anew for it, and written
// back over itself by the library's own PNG encoder at its default settings; a kit of
// another shape gets its line in log.txt.
//   varnick-yardstick UNI_FOLDER      (the template in the working folder)
#include <fstream>
#include <iostream>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>

#include "kit/piece_geometry.hpp"
#include "platform/local_clock.hpp"
#include "run/messages.hpp"
#include "run/collection.hpp"
#include "run/commit.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "Usage: varnick-yardstick UNI_FOLDER\n";
        return 2;
    }
    cv::setNumThreads(1);
    const std::filesystem::path uni = argv[1];
    for (const std::filesystem::path& kit : varnick::getFilenames(uni, varnick::kit_patterns(false))) {
        const cv::Mat image = cv::imread(kit.string(), cv::IMREAD_UNCHANGED);
        if (image.empty()) {
            std::cerr << "varnick-yardstick: cannot read " << kit << "\n";
            return 1;
        }
        if (image.cols == 512 && image.rows == 512 && image.channels() == 4) {
            cv::Mat sheet = cv::imread(varnick::kTemplateName, cv::IMREAD_UNCHANGED);
            varnick::paste_pieces(image, sheet);
            if (!cv::imwrite(kit.string(), sheet)) return 1;
        } else {
            std::ofstream log(varnick::conversion_log(uni), std::ios::binary | std::ios::app);
            log << varnick::size_rejection_line(varnick::platform::local_timestamp_now(), kit.string(), image.cols,
                                                image.rows, image.channels());
        }
    }
    std::cout << varnick::kCompletedMessage << "\n";
    return 0;
}
