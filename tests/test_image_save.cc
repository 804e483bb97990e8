// Choosing the output format from a file name, and img_save handing each
// format to its writer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "lumo/io/bmp/bmp_io.h"
#include "lumo/io/image_save.h"
#include "lumo/io/jpeg/jpeg_io.h"
#include "lumo/io/pnm/pnm_io.h"
#include "lumo/io/png/png_io.h"
#include "lumo/io/ps/ps_io.h"
#include "lumo/io/tiff/tiff_writer.h"
#include "lumo/io/webp/webp_io.h"
#include "lumo/io/image_io.h"
#include "lumo/exceptions.h"
#include "lumo/rgb.h"

using namespace Lumo;

namespace {

// The type comes from the text after the last dot of the last path component, whatever its case:
// x.tar.bmp is BMP, while the dot in dir.eps/out does not count.
TEST(ImageTypeFromFilename, ExtensionOfTheLastPart) {
    struct Case {
        std::string name;
        ImageType::ImageType type;
    } cases[] = {
        {"corners.jpg", ImageType::JPEG},
        {"corners.JPG", ImageType::JPEG},
        {"corners.jpeg", ImageType::JPEG},
        {"corners.JpEg", ImageType::JPEG},
        {"out.ps", ImageType::PS},
        {"out.Eps", ImageType::EPS},
        {"out.EPS", ImageType::EPS},
        {"out.bmp", ImageType::BMP},
        {"x.tar.bmp", ImageType::BMP},
        {".ps", ImageType::PS},
        {"out.pgm", ImageType::PNM},
        {"out.ppm", ImageType::PNM},
        {"out.PNM", ImageType::PNM},
        {"out.png", ImageType::PNG},
        {"out.PNG", ImageType::PNG},
        {"out.tif", ImageType::TIFF},
        {"out.TIFF", ImageType::TIFF},
        {"out.webp", ImageType::WEBP},
        {"out.WebP", ImageType::WEBP},
        // No extension: PNM.
        {"out.", ImageType::PNM},
        {"out", ImageType::PNM},
        {"", ImageType::PNM},
        {"results.d/out", ImageType::PNM},  // the dot is in a directory's name
        {"dir.eps/out", ImageType::PNM},
        {"dir.eps/out.png", ImageType::PNG},
        // Extensions no writer produces.
        {"x.bmp.tar", ImageType::Unknown},
        {"out.gif", ImageType::Unknown},
        {"out.epsx", ImageType::Unknown},
        {"out.jp2", ImageType::Unknown},
        {"out.\xc9PS", ImageType::Unknown},  // a byte above 127 is no letter of the extension
    };
    // The quotes in the failure message make the empty name visible.
    for (const Case& c : cases) EXPECT_EQ(image_type_from_filename(c.name), c.type) << '"' << c.name << '"';
}

TEST(ImageTypeFromFilename, UnwritableExtensionsAreRefusedByName) {
    // The tail that the refusal messages share, compared word for word; a new writable extension
    // has to be added here too.
    const std::string known =
        "the marked image is written for the extensions .ppm, .pgm, .pnm, .png, .bmp, .jpg, .jpeg, .tif, .tiff, "
        ".webp, .eps, .ps and as PNM for a name without one";
    // The format's name is the extension in capitals, and the brackets repeat it as typed: .Jp2
    // gives "JP2 (.Jp2)".
    EXPECT_EQ(unwritable_type_message("out.gif"), "cannot write GIF (.gif) images; " + known);
    EXPECT_EQ(unwritable_type_message("dir/x.Jp2"), "cannot write JP2 (.Jp2) images; " + known);
    // Caught by hand rather than with EXPECT_THROW because the message is checked as well. FAIL()
    // ends the test if nothing is thrown.
    try {
        require_writable_type("a.b/out.svg");
        FAIL();
    } catch (const Exceptions::Image_IO::UnwritableType& e) {
        EXPECT_EQ(e.message, "cannot write SVG (.svg) images; " + known);
    }
    // Names without an extension pass because they stand for PNM, even when a directory in the
    // path has a dot.
    for (const char* name : {"out.png", "out", "out.TIF", "results.d/out"}) EXPECT_NO_THROW(require_writable_type(name));
}

// Declared without a general body, so a pixel type that lacks a specialisation below fails to
// build instead of testing some default picture.
template <class T>
Image<T> sample_image();

template <>
Image<unsigned char> sample_image<unsigned char>() {
    Image<unsigned char> image(ImageRef(3, 2));
    // The six values run from 5 to 40 * 5 + 5 = 205, so they are all different and none wraps
    // around in a byte.
    for (int i = 0; i < image.totalsize(); ++i) image.data()[i] = static_cast<unsigned char>(40 * i + 5);
    return image;
}

template <>
Image<Rgb<unsigned char>> sample_image<Rgb<unsigned char>>() {
    // The channels lie in separate ranges, 0 to 5, 100 to 105 and 245 to 250, so a writer that
    // swapped them would give other bytes.
    Image<Rgb<unsigned char>> image(ImageRef(3, 2));
    for (int i = 0; i < image.totalsize(); ++i)
        image.data()[i] = Rgb<unsigned char>(static_cast<unsigned char>(i), static_cast<unsigned char>(100 + i),
                                             static_cast<unsigned char>(250 - i));
    return image;
}

// The type is a plain int so that expect_routing can also pass numbers that name no format; the
// cast turns them into the enum for img_save.
template <class T>
std::string saved(const BasicImage<T>& image, int type) {
    std::ostringstream out;
    img_save(image, out, static_cast<ImageType::ImageType>(type));
    return out.str();
}

// Calls a writer directly, without img_save, to get the bytes that saved() is compared with.
template <class T, class Writer>
std::string written(const BasicImage<T>& image, Writer writer) {
    std::ostringstream out;
    writer(image, out);
    return out.str();
}

// Saves one picture through img_save and again through the expected writer, and compares the
// bytes. This relies on the writers being repeatable: a time stamp or random identifier in the
// output would break the equality.
template <class T>
void expect_routing() {
    const Image<T> image = sample_image<T>();
    EXPECT_EQ(saved<T>(image, ImageType::PNM), written<T>(image, PNM::writePNM<T>));
    EXPECT_EQ(saved<T>(image, ImageType::PS), written<T>(image, PS::writePS<T>));
    EXPECT_EQ(saved<T>(image, ImageType::EPS), written<T>(image, PS::writeEPS<T>));
    EXPECT_EQ(saved<T>(image, ImageType::BMP), written<T>(image, BMP::writeBMP<T>));
    EXPECT_EQ(saved<T>(image, ImageType::JPEG), written<T>(image, JPEG::writeJPEG<T>));
    EXPECT_EQ(saved<T>(image, ImageType::PNG), written<T>(image, PNG::writePNG<T>));
    EXPECT_EQ(saved<T>(image, ImageType::TIFF), written<T>(image, TIFF::writeTIFF<T>));
    EXPECT_EQ(saved<T>(image, ImageType::WEBP), written<T>(image, WEBP::writeWEBP<T>));
    // The formats that exist here must differ, or the comparisons above prove nothing.
    EXPECT_EQ(saved<T>(image, ImageType::PNM).substr(0, 2), sizeof(T) == 1 ? "P5" : "P6");
    // Both would begin like PostScript, so they are compared with each other instead of with a
    // signature; routing one to the other's writer would otherwise be harder to notice.
    EXPECT_NE(saved<T>(image, ImageType::PS), saved<T>(image, ImageType::EPS));
    // The comparison starts at byte 1 because a PNG signature opens with a byte that is not text.
    EXPECT_EQ(saved<T>(image, ImageType::PNG).substr(1, 3), "PNG");
    // The length of 4 is needed: without it the string would end before the zero byte that belongs
    // to the little-endian TIFF header.
    EXPECT_EQ(saved<T>(image, ImageType::TIFF).substr(0, 4), std::string("II*\0", 4));
    // WebP is a RIFF file: four bytes of "RIFF" and a four-byte size come before the name at
    // offset 8.
    EXPECT_EQ(saved<T>(image, ImageType::WEBP).substr(8, 4), "WEBP");
    // Unknown is an enumerator of its own and is refused with an exception, whereas numbers
    // outside the enum, checked on the next line, write nothing and do not throw.
    EXPECT_THROW(saved<T>(image, ImageType::Unknown), Exceptions::Image_IO::UnwritableType);
    for (int outside : {-1, ImageType::Unknown + 1, 100}) EXPECT_EQ(saved<T>(image, outside), "") << outside;
}

TEST(ImgSave, EachFormatGoesToItsWriter) {
    expect_routing<unsigned char>();
    expect_routing<Rgb<unsigned char>>();
}

template <class T>
Image<T> read_back(const std::string& file);

template <>
Image<unsigned char> read_back<unsigned char>(const std::string& file) {
    std::istringstream in(file);
    Image<unsigned char> image;
    img_load(image, in);
    return image;
}

// Colour as the reader hands it out, grey replicated.
template <>
Image<Rgb<unsigned char>> read_back<Rgb<unsigned char>>(const std::string& file) {
    // The stream is declared before the reader, so it is destroyed after it and is still there for
    // as long as rows are being read.
    std::istringstream in(file);
    const std::unique_ptr<RowSource> reader = open_image_reader(in);
    Image<Rgb<unsigned char>> image(ImageRef(reader->x_size(), reader->y_size()));
    // One row of channels() bytes a pixel, reused for each line. The cast comes first so that the
    // product is computed in size_t rather than int.
    std::vector<unsigned char> row(static_cast<std::size_t>(reader->x_size()) * reader->channels());
    for (int y = 0; y < image.size().y; ++y) {
        reader->read_pixel_lines(row.data(), 1);
        for (int x = 0; x < image.size().x; ++x) {
            // Pixels are stepped over by the reader's channel count, not by 3, so the same loop
            // serves grey and colour rows.
            const unsigned char* p = row.data() + static_cast<std::size_t>(x) * reader->channels();
            image[y][x] = reader->channels() == 1 ? Rgb<unsigned char>(p[0], p[0], p[0]) : Rgb<unsigned char>(p[0], p[1], p[2]);
        }
    }
    return image;
}

// The lossless writers give the pixels back exactly, grey and colour, at
// sizes that cut strips, rows and filters unevenly.
template <class T>
void expect_lossless_round_trips() {
    for (const ImageRef size : {ImageRef(1, 1), ImageRef(37, 23), ImageRef(300, 61)}) {
        Image<T> image(size);
        unsigned char* bytes = reinterpret_cast<unsigned char*>(image.data());
        // Fills the pixels byte by byte with a scattered but repeatable pattern: bits 13 to 20 of
        // the product, which gives 0, 187, 119, 51 for the first four bytes. Flat or smooth data
        // would exercise the compressors and filters far less.
        for (std::size_t i = 0; i < static_cast<std::size_t>(image.totalsize()) * sizeof(T); ++i)
            bytes[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
        // JPEG is absent because it is lossy and could not pass a byte-for-byte comparison.
        for (ImageType::ImageType type : {ImageType::PNG, ImageType::TIFF, ImageType::WEBP, ImageType::PNM, ImageType::BMP}) {
            if (type == ImageType::WEBP && sizeof(T) == 1) continue;  // WebP holds colour only
            SCOPED_TRACE(std::to_string(type) + " at " + std::to_string(size.x) + " x " + std::to_string(size.y));
            const Image<T> back = read_back<T>(saved<T>(image, type));
            // This has to stop the function on a mismatch: the memcmp below reads as many bytes
            // from back as image holds, and would run past the end of a smaller one.
            ASSERT_EQ(back.size(), size);
            EXPECT_EQ(std::memcmp(back.data(), image.data(), static_cast<std::size_t>(image.totalsize()) * sizeof(T)), 0);
        }
    }
}

TEST(ImgSave, LosslessFormatsReadBackExactly) {
    expect_lossless_round_trips<unsigned char>();
    expect_lossless_round_trips<Rgb<unsigned char>>();
}

// The WebP cases sit just past two separate limits: 16384 is one more than the longest side, while
// 4097 x 4096 has permitted sides but 16781312 pixels, 4096 too many.
TEST(ImgSave, SizesAFormatCannotHoldAreRefusedBeforeWriting) {
    const struct {
        ImageType::ImageType type;
        ImageRef size;
        const char* message;
    } cases[] = {
        {ImageType::PNG, ImageRef(0, 3), "Error writing PNG: an image of 0 x 3 pixels has no pixels to write"},
        {ImageType::TIFF, ImageRef(3, 0), "Error writing TIFF: an image of 3 x 0 pixels has no pixels to write"},
        {ImageType::WEBP, ImageRef(16384, 1),
         "Error writing WebP: an image of 16384 x 1 pixels cannot be written; WebP holds 1 to 16383 pixels each way"},
        {ImageType::WEBP, ImageRef(4097, 4096),
         "Error writing WebP: an image of 4097 x 4096 pixels is more than the 16777216 the WebP writer takes (its "
         "encoder holds about 20 bytes a pixel); PNG or TIFF write any size"},
    };
    for (const auto& c : cases) {
        // Declared outside the try block so that it can still be examined after the exception.
        std::ostringstream out;
        try {
            img_save(Image<Rgb<unsigned char>>(c.size), out, c.type);
            // Reports a missing exception without leaving the loop, so the remaining cases still
            // run.
            ADD_FAILURE() << c.message;
        } catch (const Exceptions::Image_IO::WriteError& e) {
            EXPECT_EQ(e.message, c.message);
        }
        // Nothing may have reached the stream, not even a file header, so the size check has to
        // come before the first write.
        EXPECT_EQ(out.str(), "");
    }
}

}  // namespace
