// Writes the template that ships with Varnick: make-template OUT.png
#include <iostream>

#include "kit_factory.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "Usage: make-template OUT.png\n";
        return 2;
    }
    try {
        varnick::factory::write_png(argv[1], varnick::factory::make_template());
    } catch (const std::exception& e) {
        std::cerr << "make-template: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
