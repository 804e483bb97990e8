// The tool's outputs of corners already found on an image held whole, for
// the tests, benchmarks and fuzz targets: the tool's own sinks
// (progs/output_sinks.h) fed the image as one band. Corners in any order;
// scores[i] belongs to corners[i].
#pragma once

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "lumo/image.h"
#include "lumo/rgb.h"
#include "progs/corner_replay.h"
#include "progs/corner_table.h"
#include "progs/output_sinks.h"

namespace whole_image_detail {

// Rows enough for the corners' lines: a list has no picture.
inline Lumo::ImageRef list_size(const std::vector<Lumo::ImageRef>& corners) {
    return Lumo::ImageRef(0, corners.empty() ? 1 : corners.back().y + 1);
}

inline OutputRequest request_of(OutputForm form, bool scores = false) {
    OutputRequest request;
    request.form = form;
    request.scores = scores;
    return request;
}

inline void write_list(const OutputRequest& request, Lumo::ImageRef size, const std::vector<Lumo::ImageRef>& corners,
                       const std::vector<int>& scores, std::ostream& out) {
    replay_corners_whole(*output_sink(request, out), size, corners, scores, nullptr, false);
}

// The picture's rows in place, or packed into `packed` when the image's rows
// have a stride of their own.
template <class T>
void write_picture(const OutputRequest& request, const Lumo::BasicImage<T>& image,
                   const std::vector<Lumo::ImageRef>& corners, const std::vector<int>& scores, std::ostream& out) {
    std::vector<T> packed;
    const PictureRows rows = [&image, &packed](int first, int count) {
        if (image.is_contiguous()) return reinterpret_cast<const unsigned char*>(image[first]);
        const std::size_t width = static_cast<std::size_t>(image.size().x);
        packed.resize(width * static_cast<std::size_t>(count));
        for (int y = 0; y < count; ++y) std::copy(image[first + y], image[first + y] + width, &packed[y * width]);
        return reinterpret_cast<const unsigned char*>(packed.data());
    };
    replay_corners_whole(*output_sink(request, out), image.size(), corners, scores, rows, sizeof(T) == 3);
}

}  // namespace whole_image_detail

// One "x y" line per corner.
inline void write_corner_list(const std::vector<Lumo::ImageRef>& corners, std::ostream& out) {
    using namespace whole_image_detail;
    write_list(request_of(OutputForm::List), list_size(corners), corners, {}, out);
}

// "x y score" per line.
inline void write_scored_corner_list(const std::vector<Lumo::ImageRef>& corners, const std::vector<int>& scores,
                                     std::ostream& out) {
    using namespace whole_image_detail;
    write_list(request_of(OutputForm::List, true), list_size(corners), corners, scores, out);
}

// The header line "x,y,score", then "x,y,score" per corner.
inline void write_corner_csv(const std::vector<Lumo::ImageRef>& corners, const std::vector<int>& scores,
                             std::ostream& out) {
    using namespace whole_image_detail;
    write_list(request_of(OutputForm::Csv), list_size(corners), corners, scores, out);
}

// The JSON object of corner_table.h.
inline void write_corner_json(const CornerRunInfo& info, const std::vector<Lumo::ImageRef>& corners,
                              const std::vector<int>& scores, std::ostream& out) {
    using namespace whole_image_detail;
    OutputRequest request = request_of(OutputForm::Json);
    request.n = info.n;
    request.threshold = info.threshold;
    request.suppression = info.nonmax;
    request.max_corners = info.max_corners;
    request.grid = info.grid;
    write_list(request, info.image_size, corners, scores, out);
}

// The SVG overlay of svg_overlay.h: the picture (grey, or in colour) and a
// circle with its score on each corner.
template <class T>
void write_svg_overlay(const Lumo::BasicImage<T>& image, const std::vector<Lumo::ImageRef>& corners,
                       const std::vector<int>& scores, std::ostream& out) {
    whole_image_detail::write_picture(whole_image_detail::request_of(OutputForm::Svg), image, corners, scores, out);
}

// The image with its corners marked, in the format `name`'s extension
// chooses: circles over the picture for a page format, red plus signs on its
// colour copy for a raster.
template <class T>
void write_marked_image(const Lumo::BasicImage<T>& image, const std::vector<Lumo::ImageRef>& corners,
                        std::ostream& out, const std::string& name) {
    OutputRequest request = whole_image_detail::request_of(OutputForm::MarkedImage);
    request.output_name = name;
    whole_image_detail::write_picture(request, image, corners, {}, out);
}
