// The SVG overlay: its picture as a PNG data URI that decodes to the image's
// own pixels (grey and colour), the base64 text against the standard's test
// vectors, one circle with its score per corner, and a real renderer's
// picture of a sample with red around every corner.
#include <gtest/gtest.h>

#include <spng.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lumo/detect/corner_scores.h"
#include "lumo/io/image_io.h"
#include "progs/base64_stream.h"
#include "tests/support/whole_image_outputs.h"
#include "progs/svg_overlay.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

using Lumo::BasicImage;
using Lumo::Image;
using Lumo::ImageRef;
using Lumo::Rgb;

namespace {

std::string data_uri(const std::string& bytes) {
    std::ostringstream out;
    out << png_data_uri_prefix;
    Base64Stream text(out);
    text.sputn(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    text.finish();
    return out.str();
}

std::string base64_decode(const std::string& text) {
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') break;
        value = value << 6 | static_cast<unsigned>(digits.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>(value >> bits & 0xFF);
        }
    }
    return bytes;
}

struct Decoded {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;  // `format`'s layout
};

Decoded decode_png(const std::string& png, int format) {
    Decoded out;
    spng_ctx* context = spng_ctx_new(0);
    spng_set_png_buffer(context, png.data(), png.size());
    spng_ihdr header;
    size_t size = 0;
    if (spng_get_ihdr(context, &header) == 0 && spng_decoded_image_size(context, format, &size) == 0) {
        out.pixels.resize(size);
        if (spng_decode_image(context, out.pixels.data(), size, format, 0) == 0) {
            out.width = static_cast<int>(header.width);
            out.height = static_cast<int>(header.height);
        }
    }
    spng_ctx_free(context);
    return out;
}

template <class T>
std::string svg_of(const BasicImage<T>& image, const std::vector<ImageRef>& corners, const std::vector<int>& scores) {
    std::ostringstream out;
    write_svg_overlay(image, corners, scores, out);
    return out.str();
}

// The PNG inside the document's image element.
std::string embedded_png(const std::string& svg) {
    const std::string start = "xlink:href=\"data:image/png;base64,";
    const size_t from = svg.find(start);
    if (from == std::string::npos) return "";
    const size_t begin = from + start.size(), end = svg.find('"', begin);
    const std::string text = svg.substr(begin, end - begin);
    const char* const base64_text = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
    if (text.find_first_not_of(base64_text) != std::string::npos) return "";
    return base64_decode(text);
}

TEST(PngDataUri, StandardTestVectorsAndLongInput) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& v : vectors) EXPECT_EQ(data_uri(v.first), std::string("data:image/png;base64,") + v.second);
    // Across the encoder's chunks, with every byte value and each tail length.
    for (size_t length : {49151u, 49152u, 49153u, 200000u}) {
        std::string bytes(length, '\0');
        for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i * 7 + i / 256);
        const std::string uri = data_uri(bytes);
        EXPECT_EQ(uri.size(), 22 + (length + 2) / 3 * 4);
        EXPECT_TRUE(base64_decode(uri.substr(22)) == bytes) << length;
    }
}

TEST(SvgOverlay, DocumentShowsTheImageAndOneScoredCirclePerCorner) {
    Image<unsigned char> grey(ImageRef(7, 5));
    Image<Rgb<unsigned char>> colour(grey.size());
    for (int i = 0; i < grey.totalsize(); ++i) {
        grey.data()[i] = static_cast<unsigned char>(i * 37);
        colour.data()[i] = Rgb<unsigned char>(static_cast<unsigned char>(i), static_cast<unsigned char>(255 - i),
                                              static_cast<unsigned char>(i * 11));
    }
    const std::vector<ImageRef> corners = {ImageRef(3, 2), ImageRef(0, 0), ImageRef(6, 4)};
    const std::vector<int> scores = {1280, 0, 77};
    const std::string circles =
        "<g fill=\"none\" stroke=\"#ff0000\" stroke-width=\"1\">\n"
        "<circle cx=\"3.5\" cy=\"2.5\" r=\"3\" data-score=\"1280\"/>\n"
        "<circle cx=\"0.5\" cy=\"0.5\" r=\"3\" data-score=\"0\"/>\n"
        "<circle cx=\"6.5\" cy=\"4.5\" r=\"3\" data-score=\"77\"/>\n"
        "</g>\n</svg>\n";
    const std::string start =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "width=\"7\" height=\"5\" viewBox=\"0 0 7 5\">\n"
        "<image width=\"7\" height=\"5\" style=\"image-rendering:pixelated\" xlink:href=\"data:image/png;base64,";

    const std::string grey_svg = svg_of(grey, corners, scores);
    EXPECT_EQ(grey_svg.substr(0, start.size()), start);
    EXPECT_EQ(grey_svg.substr(grey_svg.size() - circles.size()), circles);
    const Decoded grey_png = decode_png(embedded_png(grey_svg), SPNG_FMT_G8);
    EXPECT_EQ(grey_png.width, 7);
    EXPECT_EQ(grey_png.height, 5);
    EXPECT_EQ(grey_png.pixels, std::vector<unsigned char>(grey.data(), grey.data() + grey.totalsize()));

    const std::string colour_svg = svg_of(colour, corners, scores);
    EXPECT_EQ(colour_svg.substr(colour_svg.size() - circles.size()), circles);
    const Decoded colour_png = decode_png(embedded_png(colour_svg), SPNG_FMT_RGB8);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(colour.data());
    EXPECT_EQ(colour_png.pixels, std::vector<unsigned char>(bytes, bytes + 3 * colour.totalsize()));

    const std::string empty = svg_of(grey, {}, {});
    const std::string no_circles = "\"/>\n<g fill=\"none\" stroke=\"#ff0000\" stroke-width=\"1\">\n</g>\n</svg>\n";
    EXPECT_EQ(empty.substr(empty.size() - no_circles.size()), no_circles);
    EXPECT_THROW(svg_of(Image<unsigned char>(), {}, {}), Lumo::Exceptions::Image_IO::WriteError);
}

bool is_red(const unsigned char* rgba) { return rgba[0] >= 200 && rgba[1] <= 80 && rgba[2] <= 80; }

// rsvg-convert draws the sample with its strongest corners: red on the four
// pixels at distance 3 straight above, below, left and right of every
// corner, and the grey picture unchanged away from the circles.
TEST(SvgOverlay, RendererShowsRedAroundEveryCorner) {
    if (std::system("rsvg-convert --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "rsvg-convert is not installed (Debian package librsvg2-bin): SVG not rendered";
    Image<unsigned char> image;
    std::ifstream in(std::string(SOURCE_DIR) + "/samples/rocket.pgm", std::ios::binary);
    Lumo::img_load(image, in);
    std::vector<ImageRef> corners;
    std::vector<int> scores;
    Lumo::detect_scored(9, image, 20, true, corners, scores);
    Lumo::select_strongest(corners, scores, 300);
    ASSERT_EQ(corners.size(), 300u);

    char dir_name[] = "/tmp/segcorner_svg_XXXXXX";
    const std::string dir = mkdtemp(dir_name);
    {
        std::ofstream svg(dir + "/overlay.svg", std::ios::binary);
        write_svg_overlay(image, corners, scores, svg);
    }
    const test_support::ProcessResult run = test_support::run_process(
        {"/bin/sh", "-c", "rsvg-convert -o '" + dir + "/render.png' '" + dir + "/overlay.svg'"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Decoded render = decode_png(test_support::read_file(dir + "/render.png"), SPNG_FMT_RGBA8);
    (void)!std::system(("rm -rf '" + dir + "'").c_str());
    ASSERT_EQ(render.width, image.size().x);
    ASSERT_EQ(render.height, image.size().y);

    const auto pixel = [&render](int x, int y) {
        return &render.pixels[4 * (static_cast<size_t>(y) * render.width + x)];
    };
    for (const ImageRef& c : corners)
        for (const ImageRef& d : {ImageRef(3, 0), ImageRef(-3, 0), ImageRef(0, 3), ImageRef(0, -3)})
            EXPECT_TRUE(is_red(pixel(c.x + d.x, c.y + d.y))) << "corner " << c.x << ", " << c.y << " offset " << d.x
                                                              << ", " << d.y;
    // Pixels more than 4 from every corner show the grey image as it is.
    std::vector<char> near(static_cast<size_t>(image.totalsize()), 0);
    for (const ImageRef& c : corners)
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx)
                if (image.in_image(c + ImageRef(dx, dy))) near[(c.y + dy) * image.size().x + c.x + dx] = 1;
    long unchanged = 0, far = 0;
    for (int y = 0; y < image.size().y; ++y)
        for (int x = 0; x < image.size().x; ++x) {
            if (near[y * image.size().x + x]) continue;
            ++far;
            const unsigned char* p = pixel(x, y);
            const unsigned char g = image[y][x];
            unchanged += p[0] == g && p[1] == g && p[2] == g && p[3] == 255;
        }
    EXPECT_EQ(unchanged, far);
}

}  // namespace
