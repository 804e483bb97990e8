// Choosing the output format from a file name, and img_save handing each
// format to its writer.
#include <gtest/gtest.h>

#include <sstream>

#include "lumo/io/bmp/bmp_io.h"
#include "lumo/io/image_save.h"
#include "lumo/io/jpeg/jpeg_io.h"
#include "lumo/io/pnm/pnm_io.h"
#include "lumo/io/ps/ps_io.h"
#include "lumo/rgb.h"

using namespace Lumo;

namespace {

TEST(ImageTypeFromFilename, ExtensionAfterTheLastDot) {
    struct Case {
        std::string name;
        ImageType::ImageType type;
    } cases[] = {
        {"corners.jpg", ImageType::JPEG},
        {"corners.JPG", ImageType::JPEG},
        {"corners.jpeg", ImageType::PNM},
        {"out.ps", ImageType::PS},
        {"out.Eps", ImageType::EPS},
        {"out.EPS", ImageType::EPS},
        {"out.bmp", ImageType::BMP},
        {"x.tar.bmp", ImageType::BMP},
        {"x.bmp.tar", ImageType::PNM},
        {".ps", ImageType::PS},
        {"out.", ImageType::PNM},
        {"out", ImageType::PNM},
        {"", ImageType::PNM},
        {"results.d/out", ImageType::PNM},  // the extension is "d/out"
        {"dir.eps/out", ImageType::PNM},
        {"out.pgm", ImageType::PNM},
        {"out.ppm", ImageType::PNM},
        {"out.png", ImageType::PNM},
        {"out.tif", ImageType::PNM},
        {"out.epsx", ImageType::PNM},
        {"out.\xc9PS", ImageType::PNM},  // a byte above 127 is no letter of the extension
    };
    for (const Case& c : cases) EXPECT_EQ(image_type_from_filename(c.name), c.type) << '"' << c.name << '"';
}

template <class T>
Image<T> sample_image();

template <>
Image<unsigned char> sample_image<unsigned char>() {
    Image<unsigned char> image(ImageRef(3, 2));
    for (int i = 0; i < image.totalsize(); ++i) image.data()[i] = static_cast<unsigned char>(40 * i + 5);
    return image;
}

template <>
Image<Rgb<unsigned char>> sample_image<Rgb<unsigned char>>() {
    Image<Rgb<unsigned char>> image(ImageRef(3, 2));
    for (int i = 0; i < image.totalsize(); ++i)
        image.data()[i] = Rgb<unsigned char>(static_cast<unsigned char>(i), static_cast<unsigned char>(100 + i),
                                             static_cast<unsigned char>(250 - i));
    return image;
}

template <class T>
std::string saved(const BasicImage<T>& image, int type) {
    std::ostringstream out;
    img_save(image, out, static_cast<ImageType::ImageType>(type));
    return out.str();
}

template <class T, class Writer>
std::string written(const BasicImage<T>& image, Writer writer) {
    std::ostringstream out;
    writer(image, out);
    return out.str();
}

template <class T>
void expect_routing() {
    const Image<T> image = sample_image<T>();
    EXPECT_EQ(saved<T>(image, ImageType::PNM), written<T>(image, PNM::writePNM<T>));
    EXPECT_EQ(saved<T>(image, ImageType::PS), written<T>(image, PS::writePS<T>));
    EXPECT_EQ(saved<T>(image, ImageType::EPS), written<T>(image, PS::writeEPS<T>));
    EXPECT_EQ(saved<T>(image, ImageType::BMP), written<T>(image, BMP::writeBMP<T>));
    EXPECT_EQ(saved<T>(image, ImageType::JPEG), written<T>(image, JPEG::writeJPEG<T>));
    // The formats that exist here must differ, or the comparisons above prove nothing.
    EXPECT_EQ(saved<T>(image, ImageType::PNM).substr(0, 2), sizeof(T) == 1 ? "P5" : "P6");
    EXPECT_NE(saved<T>(image, ImageType::PS), saved<T>(image, ImageType::EPS));
    for (int outside : {-1, 5, 100}) EXPECT_EQ(saved<T>(image, outside), "") << outside;
}

TEST(ImgSave, EachFormatGoesToItsWriter) {
    expect_routing<unsigned char>();
    expect_routing<Rgb<unsigned char>>();
}

}  // namespace
