/*
 * Turns calls that hold a whole image or corner list into replays through an output sink. Each
 * public writer fills an OutputRequest, and the sink made from it is fed by replay_corners_whole.
 * Lists, CSV and JSON go through write_list, which gives no source of rows; the overlay and the
 * marked image go through write_picture, which supplies them with rows_of. Writers that take no
 * scores pass an empty vector in their place.
 */
#include "progs/whole_image_outputs.h"

#include <algorithm>

#include "progs/corner_replay.h"
#include "progs/output_sinks.h"

using Lumo::BasicImage;
using Lumo::ImageRef;
using Lumo::Rgb;

namespace {

// Rows enough for the corners' lines: a list has no picture.
ImageRef list_size(const std::vector<ImageRef>& corners) {
    // Raster order puts the greatest y last, so looking at the final corner is enough: a last
    // corner in row 41 gives a height of 42. With no corners the height is still 1, not 0.
    return ImageRef(0, corners.empty() ? 1 : corners.back().y + 1);
}

void write_list(const OutputRequest& request, ImageRef size, const std::vector<ImageRef>& corners,
                const std::vector<int>& scores, std::ostream& out) {
    // What output_sink returns is a temporary that lives until the end of this full statement, and
    // so throughout the replay.
    replay_corners_whole(*output_sink(request, out), size, corners, scores, nullptr, false);
}

// Fields not set here keep the defaults of OutputRequest; callers add what their form needs.
OutputRequest request_of(OutputForm form, bool scores = false) {
    OutputRequest request;
    request.form = form;
    request.scores = scores;
    return request;
}

// The picture's rows as replay_corners asks for them: in place, or packed
// into `packed` when the image's rows have a stride of their own.
template <class T>
PictureRows rows_of(const BasicImage<T>& image, std::vector<T>& packed) {
    // The closure holds references, so image and packed must both outlive it. For a contiguous
    // image the pointer leads straight into the image and count is not needed; otherwise it leads
    // into packed, and the next call overwrites those rows.
    return [&image, &packed](int first, int count) {
        if (image.is_contiguous()) return reinterpret_cast<const unsigned char*>(image[first]);
        const std::size_t width = static_cast<std::size_t>(image.size().x);
        packed.resize(width * static_cast<std::size_t>(count));
        // Padding at the end of each image row is left out: with a width of 5, a request for rows
        // 10 and 11 puts row 11 at packed[5].
        for (int y = 0; y < count; ++y) std::copy(image[first + y], image[first + y] + width, &packed[y * width]);
        return reinterpret_cast<const unsigned char*>(packed.data());
    };
}

template <class T>
void write_picture(const OutputRequest& request, const BasicImage<T>& image, const std::vector<ImageRef>& corners,
                   const std::vector<int>& scores, std::ostream& out) {
    // The pixel is either one grey byte or an Rgb of three, so its size tells the two apart.
    constexpr bool colour = sizeof(T) == 3;
    // Kept here rather than inside rows_of, so that the buffer lasts as long as the replay that
    // reads from it.
    std::vector<T> packed;
    replay_corners_whole(*output_sink(request, out), image.size(), corners, scores, rows_of(image, packed), colour);
}

}  // namespace

void write_corner_list(const std::vector<ImageRef>& corners, std::ostream& out) {
    write_list(request_of(OutputForm::List), list_size(corners), corners, {}, out);
}

void write_scored_corner_list(const std::vector<ImageRef>& corners, const std::vector<int>& scores,
                              std::ostream& out) {
    write_list(request_of(OutputForm::List, true), list_size(corners), corners, scores, out);
}

void write_corner_csv(const std::vector<ImageRef>& corners, const std::vector<int>& scores, std::ostream& out) {
    write_list(request_of(OutputForm::Csv), list_size(corners), corners, scores, out);
}

void write_corner_json(const CornerRunInfo& info, const std::vector<ImageRef>& corners,
                       const std::vector<int>& scores, std::ostream& out) {
    OutputRequest request = request_of(OutputForm::Json);
    request.n = info.n;
    request.threshold = info.threshold;
    request.suppression = info.nonmax;
    request.max_corners = info.max_corners;
    request.grid = info.grid;
    // The size comes from info, not from list_size, so the sink is given the real image size even
    // when the last corners lie far above the bottom row.
    write_list(request, info.image_size, corners, scores, out);
}

void write_svg_overlay(const BasicImage<unsigned char>& image, const std::vector<ImageRef>& corners,
                       const std::vector<int>& scores, std::ostream& out) {
    write_picture(request_of(OutputForm::Svg), image, corners, scores, out);
}

void write_svg_overlay(const BasicImage<Rgb<unsigned char>>& image, const std::vector<ImageRef>& corners,
                       const std::vector<int>& scores, std::ostream& out) {
    write_picture(request_of(OutputForm::Svg), image, corners, scores, out);
}

void write_marked_image(const BasicImage<unsigned char>& image, const std::vector<ImageRef>& corners,
                        std::ostream& out, const std::string& name) {
    OutputRequest request = request_of(OutputForm::MarkedImage);
    request.output_name = name;
    write_picture(request, image, corners, {}, out);
}

void write_marked_image(const BasicImage<Rgb<unsigned char>>& image, const std::vector<ImageRef>& corners,
                        std::ostream& out, const std::string& name) {
    OutputRequest request = request_of(OutputForm::MarkedImage);
    request.output_name = name;
    write_picture(request, image, corners, {}, out);
}
