// What the command-line tests share: running the tool, the corners it
// should find, and looking at the files it leaves.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "files.h"
#include "lumo/detect/fast_corner.h"
#include "lumo/detect/fast_nonmax.h"
#include "lumo/io/image_io.h"
#include "process.h"

namespace test_support {

const std::string sample_pgm = std::string(SOURCE_DIR) + "/samples/rocket.pgm";
const std::string sample_jpg = std::string(SOURCE_DIR) + "/samples/rocket.jpg";

inline ProcessResult segcorner(std::vector<std::string> args, const std::string& input = "",
                               const std::string& working_dir = "") {
    args.insert(args.begin(), SEGCORNER_BINARY);
    return run_process(args, input, working_dir);
}

inline bool exists(const std::string& name) {
    struct stat st;
    return lstat(name.c_str(), &st) == 0;
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The names in a directory, without "." and "..".
inline std::set<std::string> files_in(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* entry = readdir(d))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.insert(entry->d_name);
        closedir(d);
    }
    return names;
}

inline void write_file(const std::string& name, const std::string& data) {
    std::ofstream(name, std::ios::binary) << data;
}

// A damaged JPEG that libjpeg reads with one warning, "Corrupt JPEG data: 2
// extraneous bytes before marker 0xe0": two stray bytes after the first marker.
inline std::string jpeg_with_stray_bytes() {
    const std::string good = read_file(sample_jpg);
    return good.substr(0, 2) + std::string("\0\0", 2) + good.substr(2);
}

// The corner list the tool should print for `file`.
inline std::string expected_corners(const std::string& file, int n = 9, int threshold = 20, bool suppression = false) {
    std::ifstream in(file, std::ios::binary);
    Lumo::Image<unsigned char> image;
    Lumo::img_load(image, in);
    std::vector<Lumo::ImageRef> corners;
    Lumo::segment_test(n, image, corners, threshold);
    if (suppression) {
        std::vector<Lumo::ImageRef> survivors;
        Lumo::fast_nonmax_t<Lumo::ImageRef, Lumo::collect_pos>(image, corners, threshold, survivors);
        corners.swap(survivors);
    }
    std::ostringstream out;
    for (const auto& c : corners) out << c.x << ' ' << c.y << '\n';
    return out.str();
}

}  // namespace test_support
