// A program of someone else's: finds the corners of an image through the
// installed library alone, and prints them as `segcorner -l -s` does.
#include <fstream>
#include <iostream>
#include <vector>

#include <lumo/detect/fast_corner.h>
#include <lumo/detect/fast_nonmax.h>
#include <lumo/exceptions.h>
#include <lumo/image.h>
#include <lumo/io/image_io.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: detect_corners IMAGE\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    try {
        Lumo::Image<unsigned char> image;
        Lumo::img_load(image, in);
        std::vector<Lumo::ImageRef> corners, survivors;
        Lumo::segment_test(9, image, corners, 20);
        Lumo::fast_nonmax_t<Lumo::ImageRef, Lumo::collect_pos>(image, corners, 20, survivors);
        for (const Lumo::ImageRef& corner : survivors) std::cout << corner.x << ' ' << corner.y << '\n';
    } catch (const Lumo::Exceptions::All& error) {
        std::cerr << "Error: " << error.message << '\n';
        return 1;
    }
    return 0;
}
