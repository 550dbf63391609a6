// Generates kits for trying Varnick out:
//   make-kits sample FOLDER       a small uni folder with a few kits of each kind
//   make-kits many FOLDER COUNT   COUNT PES6 kits, two per team folder
//   make-kits formats FOLDER      one kit in every image format the decoder reads
//   make-kits fuzz-seeds FOLDER   small inputs of every kind for the fuzzers
//   make-kits bmp-claim FILE W H  a BMP that claims W x H pixels over 100 bytes
#include <fstream>
#include <iostream>
#include <string>

#include "kit_factory.hpp"

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "sample" && argc == 3) {
            varnick::factory::make_sample_uni(argv[2]);
            return 0;
        }
        if (mode == "formats" && argc == 3) {
            varnick::factory::make_format_kits(argv[2]);
            return 0;
        }
        if (mode == "fuzz-seeds" && argc == 3) {
            varnick::factory::make_fuzz_seeds(argv[2]);
            return 0;
        }
        if (mode == "bmp-claim" && argc == 5) {
            const std::string bmp = varnick::factory::bmp_claiming(static_cast<std::uint32_t>(std::stoul(argv[3])),
                                                                   static_cast<std::uint32_t>(std::stoul(argv[4])));
            std::ofstream(argv[2], std::ios::binary).write(bmp.data(), static_cast<std::streamsize>(bmp.size()));
            return 0;
        }
        if (mode == "many" && argc == 4) {
            varnick::factory::make_many_kits(argv[2], std::stoi(argv[3]));
            return 0;
        }
    } catch (const std::exception& e) {
        std::cerr << "make-kits: " << e.what() << "\n";
        return 1;
    }
    std::cerr << "Usage: make-kits sample FOLDER | make-kits many FOLDER COUNT | make-kits formats FOLDER | "
                 "make-kits fuzz-seeds FOLDER | make-kits bmp-claim FILE WIDTH HEIGHT\n";
    return 2;
}
