// The fuzz targets' entry functions. The libFuzzer drivers (fuzz/driver.cc)
// and the replay test (tests/test_fuzz_replay.cc) both call them, so every
// committed corpus and crasher file is replayed by the ordinary test suite
// without libFuzzer. An entry returns 0 for an input it used and -1 for one
// outside its target (libFuzzer then keeps it out of the corpus); anything
// wrong it finds aborts, so that both the fuzzer and the test see it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "lumo/exceptions.h"
#include "lumo/detect/corner_scores.h"
#include "lumo/detect/fast_corner.h"
#include "lumo/detect/fast_nonmax.h"
#include "lumo/image.h"
#include "lumo/io/image_io.h"
#include "lumo/io/image_save.h"
#include "lumo/detect/segment_simd.h"
#include "lumo/pixel_conversion.h"
#include "lumo/rgb.h"
#include "progs/corner_list.h"
#include "progs/corner_table.h"
#include "progs/marked_image.h"
#include "progs/output_sinks.h"
#include "tests/support/whole_image_outputs.h"
#include "progs/svg_overlay.h"

namespace segcorner_fuzz {

[[noreturn]] inline void violated(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

#define SEGCORNER_FUZZ_CHECK(condition) \
    do {                                \
        if (!(condition)) ::segcorner_fuzz::violated(#condition); \
    } while (0)

// A read-only stream over the input bytes that can seek, as a file can (so
// that the TIFF reader is reached too), or not, as a pipe. The bytes are not
// copied.
class memory_buffer : public std::streambuf {
public:
    memory_buffer(const std::uint8_t* data, std::size_t size, bool seekable = true) : seekable(seekable) {
        char* begin = const_cast<char*>(reinterpret_cast<const char*>(data));
        setg(begin, begin, begin + size);
    }

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
        if (!seekable || !(which & std::ios_base::in)) return pos_type(off_type(-1));
        const off_type base = dir == std::ios_base::beg ? 0 : dir == std::ios_base::cur ? gptr() - eback()
                                                                                         : egptr() - eback();
        // Compared before adding, so that no offset can overflow.
        if (offset < -base || offset > (egptr() - eback()) - base) return pos_type(off_type(-1));
        setg(eback(), eback() + base + offset, egptr());
        return pos_type(base + offset);
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
        return seekoff(off_type(position), std::ios_base::beg, which);
    }

private:
    bool seekable;
};

// An output stream that keeps only a count of the bytes written and the last
// few of them, so that the writers run at full size without the memory.
class counting_buffer : public std::streambuf {
public:
    std::size_t count = 0;
    std::string tail;

protected:
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) note(static_cast<char>(c));
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        count += static_cast<std::size_t>(n);
        const std::size_t keep = n > 16 ? 16 : static_cast<std::size_t>(n);
        tail.append(s + n - keep, keep);
        if (tail.size() > 16) tail.erase(0, tail.size() - 16);
        return n;
    }

private:
    void note(char c) { xsputn(&c, 1); }
};

// Reads fields from the front of the input; past its end every field is 0.
class input_fields {
public:
    input_fields(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
    unsigned byte() { return used < size ? data[used++] : 0; }
    std::int32_t int32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | byte();
        std::int32_t result;
        std::memcpy(&result, &v, sizeof result);
        return result;
    }
    const std::uint8_t* rest() const { return data + used; }
    std::size_t rest_size() const { return size - (used < size ? used : size); }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t used = 0;
};

// A grey image of exactly width x height bytes, in a buffer of exactly that
// size, so that the sanitizer sees any read past the last pixel.
struct exact_image {
    std::unique_ptr<unsigned char[]> pixels;
    Lumo::BasicImage<unsigned char> view;
    exact_image(const std::uint8_t* data, int width, int height)
        : pixels(new unsigned char[static_cast<std::size_t>(width) * height]),
          view(pixels.get(), Lumo::ImageRef(width, height)) {
        std::memcpy(pixels.get(), data, static_cast<std::size_t>(width) * height);
    }
};

// Detector output must lie on pixels whose whole circle is inside the image,
// in strict raster order.
inline void check_corner_list(const std::vector<Lumo::ImageRef>& corners, Lumo::ImageRef size) {
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const Lumo::ImageRef& c = corners[i];
        SEGCORNER_FUZZ_CHECK(c.x >= 3 && c.y >= 3 && c.x < size.x - 3 && c.y < size.y - 3);
        if (i > 0) {
            const Lumo::ImageRef& p = corners[i - 1];
            SEGCORNER_FUZZ_CHECK(p.y < c.y || (p.y == c.y && p.x < c.x));
        }
    }
}

// Suppression keeps a subsequence of the corners; both collectors agree.
inline void check_suppression(const Lumo::BasicImage<unsigned char>& image,
                              const std::vector<Lumo::ImageRef>& corners, int threshold) {
    std::vector<Lumo::ImageRef> kept;
    Lumo::fast_nonmax_t<Lumo::ImageRef, Lumo::collect_pos>(image, corners, threshold, kept);
    std::vector<std::pair<Lumo::ImageRef, int>> scored;
    Lumo::fast_nonmax_t<std::pair<Lumo::ImageRef, int>, Lumo::collect_score>(image, corners, threshold, scored);
    SEGCORNER_FUZZ_CHECK(kept.size() == scored.size());
    std::size_t j = 0;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        SEGCORNER_FUZZ_CHECK(kept[i] == scored[i].first);
        SEGCORNER_FUZZ_CHECK(scored[i].second >= 0);
        while (j < corners.size() && corners[j] != kept[i]) ++j;
        SEGCORNER_FUZZ_CHECK(j < corners.size());
        ++j;
    }
}

// What the tool does after reading: detect, suppress, write the marked image
// in the format that `name` selects.
inline void run_pipeline(const Lumo::Image<unsigned char>& image, int n, int threshold, const std::string& name) {
    std::vector<Lumo::ImageRef> corners;
    Lumo::segment_test(n, image, corners, threshold);
    check_corner_list(corners, image.size());
    check_suppression(image, corners, threshold);
    counting_buffer sink;
    std::ostream out(&sink);
    try {
        write_marked_image(image, corners, out, name);
    } catch (const Lumo::Exceptions::All&) {
        // The JPEG writer refuses sizes beyond its limits; that is a report, not a fault.
    }
}

// img_load on the bytes; false when it refused them with a message.
inline bool try_load(const std::uint8_t* data, std::size_t size, bool seekable, Lumo::Image<unsigned char>& image) {
    memory_buffer buffer(data, size, seekable);
    std::istream in(&buffer);
    try {
        Lumo::img_load(image, in);
    } catch (const Lumo::Exceptions::All& error) {
        SEGCORNER_FUZZ_CHECK(!error.message.empty());
        return false;
    }
    return true;
}

// Loads one file through img_load. `magic` (and `other_magic`) keep each
// format's target on its own reader: inputs starting with another byte are
// left alone. Every reader must read a pipe exactly as it reads a file.
inline int load_image(const std::uint8_t* data, std::size_t size, int magic, int other_magic = -1) {
    if (size == 0 || (data[0] != magic && data[0] != other_magic)) return -1;
    Lumo::Image<unsigned char> image;
    const bool loaded = try_load(data, size, true, image);
    Lumo::Image<unsigned char> piped;
    SEGCORNER_FUZZ_CHECK(try_load(data, size, false, piped) == loaded);
    SEGCORNER_FUZZ_CHECK(!loaded || (piped.size() == image.size() &&
                                     std::memcmp(piped.data(), image.data(),
                                                 static_cast<std::size_t>(image.totalsize())) == 0));
    // Grey and colour from one decode: the same grey, or the same refusal.
    {
        memory_buffer buffer(data, size, true);
        std::istream in(&buffer);
        Lumo::Image<unsigned char> grey;
        Lumo::Image<Lumo::Rgb<unsigned char>> colour;
        bool both = true;
        try {
            Lumo::img_load(grey, colour, in);
        } catch (const Lumo::Exceptions::All&) {
            both = false;
        }
        SEGCORNER_FUZZ_CHECK(both == loaded);
        SEGCORNER_FUZZ_CHECK(!loaded || (grey.size() == image.size() && colour.size() == image.size() &&
                                         std::memcmp(grey.data(), image.data(),
                                                     static_cast<std::size_t>(image.totalsize())) == 0));
    }
    if (!loaded) return 0;
    const Lumo::ImageRef s = image.size();
    SEGCORNER_FUZZ_CHECK(s.x > 0 && s.y > 0 && image.data() != nullptr);
    // Every pixel is read, so a reader that stored less than it claimed shows.
    unsigned sum = 0;
    for (int y = 0; y < s.y; ++y)
        for (int x = 0; x < s.x; ++x) sum += image[y][x];
    (void)sum;
    // The rest of the run, on images small enough to keep the fuzzer fast.
    if (static_cast<long long>(s.x) * s.y <= (1 << 20)) {
        static const char* const names[] = {"out.pgm", "out.bmp", "out.jpg", "out.eps",
                                            "out.ps",  "out.png", "out.tif", "out.webp"};
        run_pipeline(image, 9 + static_cast<int>(size % 4), 20, names[size % 8]);
    }
    return 0;
}

inline int load_pnm(const std::uint8_t* data, std::size_t size) { return load_image(data, size, 'P'); }
inline int load_bmp(const std::uint8_t* data, std::size_t size) { return load_image(data, size, 'B'); }
inline int load_jpeg(const std::uint8_t* data, std::size_t size) { return load_image(data, size, 0xFF); }
inline int load_tiff(const std::uint8_t* data, std::size_t size) { return load_image(data, size, 'I', 'M'); }
inline int load_png(const std::uint8_t* data, std::size_t size) { return load_image(data, size, 0x89); }
inline int load_webp(const std::uint8_t* data, std::size_t size) { return load_image(data, size, 'R'); }
inline int load_gif(const std::uint8_t* data, std::size_t size) { return load_image(data, size, 'G'); }
// A codestream starts with 0xFF, a container with 0.
inline int load_jxl(const std::uint8_t* data, std::size_t size) { return load_image(data, size, 0xFF, 0); }
// A raw codestream starts with 0xFF, a JP2 file with 0.
inline int load_jpeg2000(const std::uint8_t* data, std::size_t size) { return load_image(data, size, 0xFF, 0); }
// An ISO media file starts with its first box's size.
inline int load_heif(const std::uint8_t* data, std::size_t size) { return load_image(data, size, 0); }

// Input layout of the detector and writer targets: a width byte, then the
// target's own fields, then the pixels, row after row; the height is what the
// pixels fill.
inline int read_width(input_fields& fields) { return 1 + static_cast<int>(fields.byte() % 96); }

// A threshold: mostly small, as users give it; 255 picks any int, as atoi can give.
inline int read_threshold(input_fields& fields) {
    const unsigned t = fields.byte();
    return t < 255 ? static_cast<int>(t) - 20 : fields.int32();
}

// The segment test as stated, for a pixel whose circle lies in the image:
// n contiguous circle pixels all brighter than c + t or all darker than c - t.
inline bool literal_corner(const Lumo::BasicImage<unsigned char>& image, int x, int y, int n, long long t) {
    const long long c = image[y][x];
    for (int sign : {1, -1}) {
        int run = 0;
        // Twice round the circle, so that an arc across index 0 is counted whole.
        for (int k = 0; k < 32 && run < n; ++k) {
            const Lumo::ImageRef& o = Lumo::ring_offsets[k % 16];
            const long long p = image[y + o.y][x + o.x];
            run = (sign > 0 ? p > c + t : p < c - t) ? run + 1 : 0;
        }
        if (run >= n) return true;
    }
    return false;
}

inline std::vector<Lumo::ImageRef> literal_corners(const Lumo::BasicImage<unsigned char>& image, int n, int t) {
    std::vector<Lumo::ImageRef> corners;
    for (int y = 3; y < image.size().y - 3; ++y)
        for (int x = 3; x < image.size().x - 3; ++x)
            if (literal_corner(image, x, y, n, t)) corners.push_back(Lumo::ImageRef(x, y));
    return corners;
}

// One detector, then suppression of what it found. The decision trees and
// every vector level this processor has must give the same corners, exactly
// those of the literal test.
inline int detect(int n, const std::uint8_t* data, std::size_t size) {
    input_fields fields(data, size);
    const int width = read_width(fields);
    const int threshold = read_threshold(fields);
    const int height = static_cast<int>(fields.rest_size() / static_cast<std::size_t>(width));
    if (height == 0) return -1;
    exact_image image(fields.rest(), width, height);
    std::vector<Lumo::ImageRef> corners;
    Lumo::segment_test(n, image.view, corners, threshold);
    check_corner_list(corners, image.view.size());
    SEGCORNER_FUZZ_CHECK(corners == literal_corners(image.view, n, threshold));
    using Lumo::Internal::SegmentLevel;
    for (SegmentLevel level : {SegmentLevel::Tree, SegmentLevel::Sse2, SegmentLevel::Avx2}) {
        if (!Lumo::Internal::segment_level_available(level)) continue;
        std::vector<Lumo::ImageRef> at_level;
        Lumo::Internal::segment_test_level(level, n, image.view, at_level, threshold);
        SEGCORNER_FUZZ_CHECK(at_level == corners);
    }
    check_suppression(image.view, corners, threshold);
    return 0;
}

inline int detect_7(const std::uint8_t* data, std::size_t size) { return detect(7, data, size); }
inline int detect_8(const std::uint8_t* data, std::size_t size) { return detect(8, data, size); }
inline int detect_9(const std::uint8_t* data, std::size_t size) { return detect(9, data, size); }
inline int detect_10(const std::uint8_t* data, std::size_t size) { return detect(10, data, size); }
inline int detect_11(const std::uint8_t* data, std::size_t size) { return detect(11, data, size); }
inline int detect_12(const std::uint8_t* data, std::size_t size) { return detect(12, data, size); }

// What the readers make of an image: itself when grey, its CIE grey when colour.
inline Lumo::Image<unsigned char> grey_of(const Lumo::BasicImage<unsigned char>& image) {
    Lumo::Image<unsigned char> grey(image.size());
    std::memcpy(grey.data(), image.data(), static_cast<std::size_t>(image.totalsize()));
    return grey;
}
inline Lumo::Image<unsigned char> grey_of(const Lumo::BasicImage<Lumo::Rgb<unsigned char>>& image) {
    Lumo::Image<unsigned char> grey(image.size());
    Lumo::Pixel::ConvertPixels<Lumo::Rgb<unsigned char>, unsigned char,
                               Lumo::Pixel::CIE<Lumo::Rgb<unsigned char>, unsigned char>>::convert(image.data(), grey.data(), static_cast<unsigned long>(image.totalsize()));
    return grey;
}

// What a reader of a colour-only format makes of an image.
inline Lumo::Image<unsigned char> grey_through_colour(const Lumo::BasicImage<unsigned char>& image) {
    return grey_of(Lumo::convert_image<Lumo::Rgb<unsigned char>>(image));
}
inline Lumo::Image<unsigned char> grey_through_colour(const Lumo::BasicImage<Lumo::Rgb<unsigned char>>& image) {
    return grey_of(image);
}

// Reads back what a writer wrote and checks that it is the image again:
// exactly for the lossless formats, by size for JPEG. WebP holds colour
// only, so a grey image comes back as the grey of its colour copy.
template <class T>
void check_round_trip(const Lumo::BasicImage<T>& written, const std::string& file, Lumo::ImageType::ImageType type) {
    using namespace Lumo::ImageType;
    if (type == PS || type == EPS) return;
    memory_buffer buffer(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    std::istream in(&buffer);
    Lumo::Image<unsigned char> back;
    Lumo::img_load(back, in);
    SEGCORNER_FUZZ_CHECK(back.size() == written.size());
    if (type == JPEG) return;
    const std::size_t pixels = static_cast<std::size_t>(back.totalsize());
    const Lumo::Image<unsigned char> expected =
        type == WEBP ? grey_through_colour(written) : grey_of(written);
    SEGCORNER_FUZZ_CHECK(std::memcmp(back.data(), expected.data(), pixels) == 0);
}

template <class T>
void save_all_formats(const Lumo::BasicImage<T>& image) {
    using namespace Lumo::ImageType;
    const bool empty = image.size().x == 0 || image.size().y == 0;
    for (int t = PNM; t <= Unknown + 1; ++t) {
        const ImageType type = static_cast<ImageType>(t);
        std::ostringstream out;
        try {
            Lumo::img_save(image, out, type);
        } catch (const Lumo::Exceptions::All& error) {
            // The JPEG writer refuses sizes libjpeg cannot code; PNG, TIFF and
            // WebP hold no image without pixels; Unknown has no writer.
            SEGCORNER_FUZZ_CHECK(type == JPEG || type == Unknown || (empty && (type == PNG || type == Lumo::ImageType::TIFF || type == WEBP)));
            SEGCORNER_FUZZ_CHECK(!error.message.empty());
            SEGCORNER_FUZZ_CHECK(out.str().empty());
            continue;
        }
        SEGCORNER_FUZZ_CHECK(type != Unknown);
        const std::string file = out.str();
        if (type == Unknown + 1) {
            SEGCORNER_FUZZ_CHECK(file.empty());
            continue;
        }
        SEGCORNER_FUZZ_CHECK(!file.empty());
        if (type == PS || type == EPS) SEGCORNER_FUZZ_CHECK(file.find("~>\n") != std::string::npos);
        if (!empty) check_round_trip(image, file, type);
    }
}

// The writers on a grey image and on a colour image made from the same
// bytes, then the marked image in every output form.
inline int save(const std::uint8_t* data, std::size_t size) {
    input_fields fields(data, size);
    const int width = read_width(fields) - 1;  // zero-width images are written too
    const int threshold = read_threshold(fields);
    const std::size_t row = static_cast<std::size_t>(width > 0 ? width : 1);
    const int height = static_cast<int>(fields.rest_size() / (3 * row));
    if (width > 0 && height == 0) return -1;

    Lumo::Image<unsigned char> grey(Lumo::ImageRef(width, height));
    Lumo::Image<Lumo::Rgb<unsigned char>> colour(Lumo::ImageRef(width, height));
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    std::memcpy(grey.data(), fields.rest(), pixels);
    std::memcpy(static_cast<void*>(colour.data()), fields.rest(), 3 * pixels);
    save_all_formats<unsigned char>(grey);
    save_all_formats<Lumo::Rgb<unsigned char>>(colour);

    if (width > 0) {
        static const char* const names[] = {"out.pgm", "out.BMP", "out.jpg", "out.Eps", "out.ps",
                                            "out",     "out.PNG", "out.tiff", "out.webp"};
        for (const char* name : names) run_pipeline(grey, 9, threshold, name);
    }
    return 0;
}

// The tool's output for `request` from the image file read from `in`.
inline void write_streamed(const OutputRequest& request, std::istream& in, std::ostream& out) {
    write_output(request, *Lumo::open_image_reader(in), out);
}

// What the tool writes for `request`, from the image held whole: its corners
// found on all of it at once, the output fed as one band.
// With `colour`, the picture forms show it, as -c asks.
inline std::string whole_image_output(const Lumo::Image<unsigned char>& image, const OutputRequest& request,
                                      const Lumo::Image<Lumo::Rgb<unsigned char>>* colour = nullptr) {
    std::ostringstream out;
    const bool selecting = request.max_corners > 0 || request.grid > 0;
    const bool table = request.form == OutputForm::Csv || request.form == OutputForm::Json ||
                       request.form == OutputForm::Svg || (request.form == OutputForm::List && request.scores);
    std::vector<Lumo::ImageRef> corners;
    std::vector<int> scores;
    if (table || selecting) {
        Lumo::detect_scored(request.n, image, request.threshold, request.suppression, corners, scores);
        if (request.grid > 0)
            Lumo::select_strongest_per_cell(corners, scores, request.grid,
                                            static_cast<std::size_t>(std::max(1LL, request.max_corners)));
        else if (selecting)
            Lumo::select_strongest(corners, scores, static_cast<std::size_t>(request.max_corners));
    } else {
        Lumo::segment_test(request.n, image, corners, request.threshold);
        if (request.suppression) {
            std::vector<Lumo::ImageRef> kept;
            Lumo::fast_nonmax_t<Lumo::ImageRef, Lumo::collect_pos>(image, corners, request.threshold, kept);
            corners.swap(kept);
        }
    }
    CornerRunInfo info;
    info.image_size = image.size();
    info.n = request.n;
    info.threshold = request.threshold;
    info.nonmax = request.suppression;
    info.max_corners = request.max_corners;
    info.grid = request.grid;
    const bool in_colour = colour != nullptr && request.colour;
    switch (request.form) {
        case OutputForm::Csv: write_corner_csv(corners, scores, out); break;
        case OutputForm::Json: write_corner_json(info, corners, scores, out); break;
        case OutputForm::Svg:
            if (in_colour)
                write_svg_overlay(*colour, corners, scores, out);
            else
                write_svg_overlay(image, corners, scores, out);
            break;
        case OutputForm::List:
            if (request.scores)
                write_scored_corner_list(corners, scores, out);
            else
                write_corner_list(corners, out);
            break;
        case OutputForm::MarkedImage:
            if (in_colour)
                write_marked_image(*colour, corners, out, request.output_name);
            else
                write_marked_image(image, corners, out, request.output_name);
            break;
    }
    return out.str();
}

// The streaming path on any image file after one option byte: bit 0
// suppression, bit 1 the list rather than a marked image, bits 2 to 4 the
// rows per band less one, bit 5 three threads rather than one, bits 6 and 7
// the marked PNM, EPS or PNG or the SVG overlay. Where the
// whole-image path loads the file, the streaming path must write exactly its
// output; where it refuses, the streaming path may refuse too (or accept an
// image beyond the whole-image size limits), always with a library error.
inline int stream(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return -1;
    const unsigned options = data[0];
    OutputRequest request;
    request.threshold = 15;
    request.suppression = options & 1;
    request.form = (options & 2) ? OutputForm::List : OutputForm::MarkedImage;
    static const char* const marked_names[] = {"out.ppm", "out.eps", "out.png", "out.svg"};
    request.output_name = marked_names[options >> 6 & 3];
    if ((options >> 6 & 3) == 3 && request.form == OutputForm::MarkedImage) request.form = OutputForm::Svg;
    request.band_rows = 1 + static_cast<int>((options >> 2) & 7);
    request.threads = options & 32 ? 3 : 1;

    Lumo::Image<unsigned char> image;
    const bool loaded = try_load(data + 1, size - 1, true, image);
    // Images that load are compared up to a size that keeps the fuzzer
    // fast (the scalar test of narrow rows is slow under its instrumentation,
    // and libjpeg makes up the rows of a short file); what a file does to
    // the streaming path's bounds shows where the whole-image path refuses it.
    if (loaded && static_cast<long long>(image.size().x) * image.size().y > (1 << 16)) return 0;

    memory_buffer buffer(data + 1, size - 1);
    std::istream in(&buffer);
    counting_buffer refused;
    std::ostream refused_output(&refused);
    std::ostringstream full;
    try {
        write_streamed(request, in, loaded ? static_cast<std::ostream&>(full) : refused_output);
    } catch (const Lumo::Exceptions::All& error) {
        SEGCORNER_FUZZ_CHECK(!loaded);
        SEGCORNER_FUZZ_CHECK(!error.message.empty());
        return 0;
    }
    if (loaded) SEGCORNER_FUZZ_CHECK(full.str() == whole_image_output(image, request));
    return 0;
}

using entry_function = int (*)(const std::uint8_t*, std::size_t);

struct target {
    const char* name;
    entry_function entry;
};

// Every target, by the name of its corpus and crasher folders.
inline const std::vector<target>& all_targets() {
    static const std::vector<target> targets = {
        {"load_pnm", load_pnm},   {"load_bmp", load_bmp},   {"load_jpeg", load_jpeg}, {"load_tiff", load_tiff},
        {"detect_7", detect_7},   {"detect_8", detect_8},   {"detect_9", detect_9},   {"detect_10", detect_10},
        {"detect_11", detect_11}, {"detect_12", detect_12}, {"save", save},
        {"load_png", load_png},   {"load_webp", load_webp}, {"load_gif", load_gif},
        {"load_jxl", load_jxl},   {"load_jpeg2000", load_jpeg2000},
        {"load_heif", load_heif},
        {"stream", stream},
    };
    return targets;
}

inline entry_function find_target(const std::string& name) {
    for (const target& t : all_targets())
        if (name == t.name) return t.entry;
    return nullptr;
}

}  // namespace segcorner_fuzz
