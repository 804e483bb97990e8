// The SVG overlay: its picture as a PNG data URI that decodes to the image's
// own pixels (grey and colour), the base64 text against the standard's test
// vectors, one circle with its score per corner, the circles' size and
// colour, a real renderer's pictures (a sample with red around every
// corner, a large picture shown whole with every mark visible), and a
// browser fitting the document to its window.
#include <gtest/gtest.h>

#include <spng.h>

#include <algorithm>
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
#include "tests/support/cli.h"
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
        "width=\"100%\" height=\"100%\" viewBox=\"0 0 7 5\" preserveAspectRatio=\"xMidYMid meet\">\n"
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

std::string svg_in_style(const Image<unsigned char>& image, const std::vector<ImageRef>& corners,
                         const std::vector<int>& scores, const MarkStyle& style) {
    OutputRequest request = whole_image_detail::request_of(OutputForm::Svg);
    request.marks = style;
    std::ostringstream out;
    whole_image_detail::write_picture(request, image, corners, scores, out);
    return out.str();
}

// By default the circles grow with the picture's longer side, a step for
// each 1024 pixels (rounded); a size sets the radius and a third of it the
// line.
TEST(SvgOverlay, CirclesGrowWithThePictureUnlessSized) {
    const struct Case {
        ImageRef size;
        int mark_size;
        int radius, stroke;
    } cases[] = {
        {ImageRef(640, 427), 0, 3, 1},   {ImageRef(1535, 20), 0, 3, 1},  {ImageRef(1536, 20), 0, 6, 2},
        {ImageRef(20, 3000), 0, 9, 3},   {ImageRef(4096, 4096), 0, 12, 4}, {ImageRef(4096, 4096), 1, 1, 1},
        {ImageRef(4096, 4096), 5, 5, 2}, {ImageRef(1, 1), 64, 64, 21},
    };
    for (const Case& c : cases) {
        MarkStyle style;
        style.size = c.mark_size;
        const SvgCircles circles = svg_circles(style, c.size);
        EXPECT_EQ(circles.radius, c.radius) << c.size.x << " x " << c.size.y << ", size " << c.mark_size;
        EXPECT_EQ(circles.stroke_width, c.stroke) << c.size.x << " x " << c.size.y << ", size " << c.mark_size;
    }

    // The style reaches the document: the group's colour and line, each circle's radius.
    Image<unsigned char> image(ImageRef(7, 5));
    std::fill(image.data(), image.data() + image.totalsize(), 50);
    MarkStyle style;
    style.colour = Rgb<unsigned char>(0x12, 0xab, 0x0f);
    style.size = 5;
    const std::string svg = svg_in_style(image, {ImageRef(3, 2), ImageRef(6, 4)}, {9, 10}, style);
    const std::string circles =
        "\"/>\n<g fill=\"none\" stroke=\"#12ab0f\" stroke-width=\"2\">\n"
        "<circle cx=\"3.5\" cy=\"2.5\" r=\"5\" data-score=\"9\"/>\n"
        "<circle cx=\"6.5\" cy=\"4.5\" r=\"5\" data-score=\"10\"/>\n"
        "</g>\n</svg>\n";
    EXPECT_EQ(svg.substr(svg.size() - circles.size()), circles);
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

namespace {

// Whether an RGBA pixel shows `colour`, one of the full-strength colours
// whose channels are 0 or 255: its full channels stand clear of its empty
// ones, as they do where a line covers at least about half the pixel.
bool shows(const unsigned char* rgba, Rgb<unsigned char> colour) {
    const unsigned char want[3] = {colour.red, colour.green, colour.blue};
    int lowest_full = 255, highest_empty = 0;
    for (int i = 0; i < 3; ++i) {
        if (want[i] == 255) lowest_full = std::min<int>(lowest_full, rgba[i]);
        if (want[i] == 0) highest_empty = std::max<int>(highest_empty, rgba[i]);
    }
    return lowest_full - highest_empty >= 100;
}

// A picture of 4096 x 4096 shown whole on a screen of 1024 x 1024, through
// the tool and rsvg-convert: every corner's circle shows its colour a
// quarter of its radius away from the corner in each of the four
// directions, by default (red, grown with the picture) and as asked, and
// nothing far from every corner shows it.
TEST(SvgOverlay, MarksOfALargePictureShowAtAQuarterOfItsSize) {
    if (std::system("rsvg-convert --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "rsvg-convert is not installed (Debian package librsvg2-bin): SVG not rendered";
    char dir_name[] = "/tmp/segcorner_svg_XXXXXX";
    const std::string dir = mkdtemp(dir_name);
    const int side = 4096, shown = 1024, scale = side / shown;
    // Mid grey with black 40 x 40 squares every 256 pixels.
    std::string pgm = "P5\n4096 4096\n255\n";
    const std::size_t header = pgm.size();
    pgm.resize(header + static_cast<std::size_t>(side) * side, static_cast<char>(128));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if ((x - 100) % 256 < 40 && (y - 100) % 256 < 40 && x >= 100 && y >= 100)
                pgm[header + static_cast<std::size_t>(y) * side + x] = 0;
    test_support::write_file(dir + "/picture.pgm", pgm);
    const test_support::ProcessResult list =
        test_support::run_process({SEGCORNER_BINARY, "-l", "-s", dir + "/picture.pgm"});
    ASSERT_EQ(list.status, 0) << list.err;
    std::vector<ImageRef> corners;
    std::istringstream lines(list.out);
    for (int x, y; lines >> x >> y;) corners.push_back(ImageRef(x, y));
    ASSERT_GE(corners.size(), 4u * 256);

    const struct Look {
        std::vector<std::string> options;
        Rgb<unsigned char> colour;
        int radius, stroke;
    } looks[] = {
        {{}, Rgb<unsigned char>(255, 0, 0), 12, 4},
        {{"--mark-colour", "cyan", "--mark-size", "20"}, Rgb<unsigned char>(0, 255, 255), 20, 7},
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.options.empty() ? std::string("default marks") : look.options[1]);
        std::vector<std::string> run = {SEGCORNER_BINARY, "-s"};
        run.insert(run.end(), look.options.begin(), look.options.end());
        run.insert(run.end(), {dir + "/picture.pgm", dir + "/overlay.svg"});
        const test_support::ProcessResult write = test_support::run_process(run);
        ASSERT_EQ(write.status, 0) << write.err;
        const test_support::ProcessResult render = test_support::run_process(
            {"/bin/sh", "-c", "rsvg-convert -w 1024 -h 1024 -o '" + dir + "/render.png' '" + dir + "/overlay.svg'"});
        ASSERT_EQ(render.status, 0) << render.err;
        const Decoded picture = decode_png(test_support::read_file(dir + "/render.png"), SPNG_FMT_RGBA8);
        ASSERT_EQ(picture.width, shown);
        ASSERT_EQ(picture.height, shown);
        const auto pixel = [&picture](int x, int y) {
            return &picture.pixels[4 * (static_cast<size_t>(y) * shown + x)];
        };

        // On the screen the ring of (x, y) is centred at ((x + 0.5) / 4, (y + 0.5) / 4).
        long missing = 0;
        for (const ImageRef& c : corners)
            for (const ImageRef& d : {ImageRef(1, 0), ImageRef(-1, 0), ImageRef(0, 1), ImageRef(0, -1)}) {
                const int x = static_cast<int>((c.x + 0.5 + d.x * look.radius) / scale);
                const int y = static_cast<int>((c.y + 0.5 + d.y * look.radius) / scale);
                bool found = false;
                for (int dy = -1; dy <= 1 && !found; ++dy)
                    for (int dx = -1; dx <= 1 && !found; ++dx) found = shows(pixel(x + dx, y + dy), look.colour);
                if (!found && ++missing <= 5)
                    ADD_FAILURE() << "no mark colour at the ring of " << c.x << ", " << c.y << " towards " << d.x
                                  << ", " << d.y;
            }
        EXPECT_EQ(missing, 0);

        std::vector<char> near(static_cast<size_t>(shown) * shown, 0);
        const int reach = (look.radius + look.stroke) / scale + 2;
        for (const ImageRef& c : corners)
            for (int y = c.y / scale - reach; y <= c.y / scale + reach; ++y)
                for (int x = c.x / scale - reach; x <= c.x / scale + reach; ++x)
                    if (x >= 0 && y >= 0 && x < shown && y < shown) near[static_cast<size_t>(y) * shown + x] = 1;
        long stray = 0;
        for (int y = 0; y < shown; ++y)
            for (int x = 0; x < shown; ++x)
                stray += !near[static_cast<size_t>(y) * shown + x] && shows(pixel(x, y), look.colour);
        EXPECT_EQ(stray, 0);
    }
    (void)!std::system(("rm -rf '" + dir + "'").c_str());
}

// A browser fits the document to its window, keeping its shape: a picture
// of 2000 x 1000 in a window of 800 x 600 is shown at 0.4, with the page
// above and below it, and its mark where the picture's corner is. Drawn at
// its own size, the window would hold its top-left 800 x 600 pixels.
TEST(SvgOverlay, BrowserFitsThePictureToItsWindow) {
    if (std::system("chromium --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "chromium is not installed (Debian package chromium): SVG not shown in a browser";
    char dir_name[] = "/tmp/segcorner_svg_XXXXXX";
    const std::string dir = mkdtemp(dir_name);
    // Black, with a grey square in the bottom-right corner from (1900, 900).
    const int width = 2000, height = 1000;
    std::string pgm = "P5\n2000 1000\n255\n";
    const std::size_t header = pgm.size();
    pgm.resize(header + static_cast<std::size_t>(width) * height, '\0');
    for (int y = 900; y < height; ++y)
        for (int x = 1900; x < width; ++x) pgm[header + static_cast<std::size_t>(y) * width + x] = static_cast<char>(128);
    test_support::write_file(dir + "/picture.pgm", pgm);
    const test_support::ProcessResult list =
        test_support::run_process({SEGCORNER_BINARY, "-l", "-s", dir + "/picture.pgm"});
    ASSERT_EQ(list.out, "1900 900\n") << list.err;
    const test_support::ProcessResult write =
        test_support::run_process({SEGCORNER_BINARY, dir + "/picture.pgm", dir + "/overlay.svg"});
    ASSERT_EQ(write.status, 0) << write.err;
    const test_support::ProcessResult shot = test_support::run_process(
        {"/bin/sh", "-c",
         "chromium --headless=new --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir='" + dir +
             "/profile' --window-size=800,600 --screenshot='" + dir + "/shot.png' 'file://" + dir +
             "/overlay.svg'"});
    ASSERT_EQ(shot.status, 0) << shot.err;
    const Decoded screen = decode_png(test_support::read_file(dir + "/shot.png"), SPNG_FMT_RGBA8);
    (void)!std::system(("rm -rf '" + dir + "'").c_str());
    ASSERT_EQ(screen.width, 800);
    ASSERT_EQ(screen.height, 600);
    const auto grey_at = [&screen](int x, int y) {
        const unsigned char* p = &screen.pixels[4 * (static_cast<size_t>(y) * screen.width + x)];
        return p[0] == p[1] && p[1] == p[2] ? p[0] : -1;
    };
    // The picture fills rows 100 to 500: (x, y) of the screen shows (x, y - 100) / 0.4.
    const struct Place {
        int x, y;
        int grey;  // 255: the page around the picture
    } places[] = {{400, 50, 255}, {400, 550, 255}, {20, 120, 0}, {700, 300, 0}, {780, 480, 128}, {790, 495, 128}};
    for (const Place& place : places)
        EXPECT_NEAR(grey_at(place.x, place.y), place.grey, 8) << "screen pixel " << place.x << ", " << place.y;
    bool red = false;
    for (int y = 455; y <= 465; ++y)
        for (int x = 755; x <= 765; ++x) red = red || is_red(&screen.pixels[4 * (static_cast<size_t>(y) * 800 + x)]);
    EXPECT_TRUE(red) << "no red around the corner's place on the screen, (760, 460)";
}

}  // namespace
