// Writes the images of the whole-run benchmarks into a folder: the bench
// mosaic as mosaic.pgm (grey) and mosaic.ppm (colour, for a JPEG encoder),
// and mosaic_960.pgm, the grey mosaic tiled 10 x 8 (40000 x 24000, 960
// Mpixel), written row by row so that it is never held whole.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "lumo/io/pnm/pnm_io.h"
#include "bench/mosaic.h"

using namespace Bench;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_bench_images FOLDER\n";
        return 1;
    }
    const std::string folder = argv[1];
    try {
        const Image<unsigned char> grey = grey_mosaic();
        std::ofstream grey_file(folder + "/mosaic.pgm", std::ios::binary);
        PNM::writePNM(grey, grey_file);

        std::ofstream colour_file(folder + "/mosaic.ppm", std::ios::binary);
        PNM::writePNM(mosaic(colour_photos()), colour_file);

        constexpr int across = 10, down = 8;
        const int width = grey.size().x, height = grey.size().y;
        std::ofstream large(folder + "/mosaic_960.pgm", std::ios::binary);
        PNM::write_pnm_header(large, 1, width * across, height * down, 255);
        std::vector<char> row(static_cast<std::size_t>(width) * across);
        for (int y = 0; y < height * down; ++y) {
            for (int i = 0; i < across; ++i)
                std::copy(grey[y % height], grey[y % height] + width, row.begin() + static_cast<long>(i) * width);
            large.write(row.data(), static_cast<std::streamsize>(row.size()));
        }
        if (!grey_file || !colour_file || !large) throw Exceptions::Image_IO::WriteError(folder);
    } catch (const Exceptions::All& error) {
        std::cerr << "make_bench_images: " << error.message << "\n";
        return 1;
    }
    return 0;
}
