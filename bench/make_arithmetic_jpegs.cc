// Writes the arithmetic-coded JPEG files of bench/arithmetic_cpu.sh into a
// folder: the flat 4000 x 4000 grey image (about 125 bytes) as
// flat_4000.jpg, and noise cut short, the dearest blocks to decode, for each
// side and number of bytes kept, as cut_SIDE_KEEP.jpg.
#include <fstream>
#include <iostream>
#include <string>

#include "tests/support/arithmetic_jpeg.h"

namespace {

bool write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_arithmetic_jpegs FOLDER\n";
        return 1;
    }
    const std::string folder = argv[1];
    bool written = write(folder + "/flat_4000.jpg", test_support::flat_arithmetic_jpeg(4000));
    for (int side : {2500, 3000, 3500, 4000})
        for (int keep : {2000, 4000, 6000, 8000, 10000})
            written = write(folder + "/cut_" + std::to_string(side) + "_" + std::to_string(keep) + ".jpg",
                            test_support::cut_short_arithmetic_noise(side, static_cast<std::size_t>(keep))) &&
                      written;
    if (!written) {
        std::cerr << "make_arithmetic_jpegs: cannot write into " << folder << "\n";
        return 1;
    }
    return 0;
}
