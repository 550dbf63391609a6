// Writes the template that ships with Varnick: make-template OUT.png [WIDTH HEIGHT]
// With a size, a template of that size (tests use one that differs from the shipped one).
#include <iostream>
#include <opencv2/imgproc.hpp>
#include <string>

#include "kit_factory.hpp"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::cerr << "Usage: make-template OUT.png [WIDTH HEIGHT]\n";
        return 2;
    }
    try {
        cv::Mat sheet = varnick::factory::make_template();
        if (argc == 4) cv::resize(sheet, sheet, cv::Size(std::stoi(argv[2]), std::stoi(argv[3])));
        varnick::factory::write_png(argv[1], sheet);
    } catch (const std::exception& e) {
        std::cerr << "make-template: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
