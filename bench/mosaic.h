// The bench's test image: a 4000 x 3000 mosaic of the photos in samples/,
// each tile mirrored against its neighbours, in grey or in colour.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lumo/exceptions.h"
#include "lumo/image.h"
#include "lumo/io/image_io.h"
#include "lumo/io/jpeg/jpeg_decoder.h"
#include "lumo/rgb.h"

namespace Bench {

using namespace Lumo;

inline const ImageRef mosaic_size(4000, 3000);
inline const std::string samples = std::string(SOURCE_DIR) + "/samples/";

inline std::vector<std::string> sample_jpegs() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(samples))
        if (entry.path().extension() == ".jpg") names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline Image<unsigned char> load_grey(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    Image<unsigned char> image;
    img_load(image, in);
    return image;
}

// The colour JPEGs among the samples, decoded to RGB.
inline std::vector<Image<Rgb<unsigned char>>> colour_photos() {
    std::vector<Image<Rgb<unsigned char>>> photos;
    for (const std::string& name : sample_jpegs()) {
        std::ifstream in(name, std::ios::binary);
        JPEG::jpeg_in reader(in);
        if (reader.channels() != 3) continue;
        Image<Rgb<unsigned char>> image(ImageRef(reader.x_size(), reader.y_size()));
        reader.read_pixel_lines(reinterpret_cast<unsigned char*>(image.data()),
                                static_cast<unsigned long>(image.size().y));
        photos.push_back(image);
    }
    return photos;
}

// Tiles of the common size of the photos, taken in turn and mirrored in
// every other column and row of tiles.
template <class T>
inline Image<T> mosaic(const std::vector<Image<T>>& photos) {
    ImageRef tile = photos.front().size();
    for (const Image<T>& p : photos) tile = ImageRef(std::min(tile.x, p.size().x), std::min(tile.y, p.size().y));
    Image<T> out(mosaic_size);
    for (int y = 0; y < mosaic_size.y; ++y)
        for (int x = 0; x < mosaic_size.x; ++x) {
            const int column = x / tile.x, row = y / tile.y;
            const int tx = column % 2 ? tile.x - 1 - x % tile.x : x % tile.x;
            const int ty = row % 2 ? tile.y - 1 - y % tile.y : y % tile.y;
            out[y][x] = photos[(column + row) % photos.size()][ty][tx];
        }
    return out;
}

// rocket.pgm and the JPEGs read as grey; the PGM alone without JPEG input.
inline Image<unsigned char> grey_mosaic() {
    std::vector<Image<unsigned char>> photos = {load_grey(samples + "rocket.pgm")};
    try {
        for (const std::string& name : sample_jpegs()) photos.push_back(load_grey(name));
    } catch (const Exceptions::All&) {
        // Without JPEG input the mosaic is made of the PGM alone.
    }
    return mosaic(photos);
}

}  // namespace Bench
