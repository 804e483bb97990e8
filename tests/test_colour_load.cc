// Loading grey and colour from one decode: for each kind of input the grey
// image is exactly img_load's, and the colour image holds the file's colours
// (grey replicated, 16-bit samples by their high byte, alpha ignored).
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lumo/io/bmp/bmp_io.h"
#include "lumo/io/image_io.h"
#include "lumo/io/jpeg/jpeg_io.h"
#include "lumo/io/pnm/pnm_io.h"
#include "tests/support/files.h"

using namespace Lumo;

namespace {

// Shared by the generators below. The text headers in ppm16 and plain_ppm spell out "6 4" by hand,
// so a change here has to be made there too.
const ImageRef size(6, 4);

// A known 16-bit colour per pixel; 8-bit files hold its high bytes.
unsigned sample16(int x, int y, int c) { return (x * 9001u + y * 30011u + c * 21277u + x * y * 613u) & 0xFFFFu; }
// Takes the high byte of each 16-bit sample. At (1, 0) the samples are 9001, 30278 and 51555,
// which gives the colour (35, 118, 201).
Rgb<unsigned char> colour_at(int x, int y) {
    return Rgb<unsigned char>(static_cast<unsigned char>(sample16(x, y, 0) >> 8),
                              static_cast<unsigned char>(sample16(x, y, 1) >> 8),
                              static_cast<unsigned char>(sample16(x, y, 2) >> 8));
}

Image<Rgb<unsigned char>> known_colour() {
    Image<Rgb<unsigned char>> image(size);
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) image[y][x] = colour_at(x, y);
    return image;
}

// The green channel alone serves as a grey pattern, so (1, 0) holds 118.
Image<unsigned char> known_grey() {
    Image<unsigned char> image(size);
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) image[y][x] = colour_at(x, y).green;
    return image;
}

// The colours expected from a grey file: a grey of 118 becomes (118, 118, 118). Both images are
// walked by one flat index, which relies on their pixels being stored without gaps.
Image<Rgb<unsigned char>> replicated(const Image<unsigned char>& grey) {
    Image<Rgb<unsigned char>> image(grey.size());
    for (int i = 0; i < grey.totalsize(); ++i) {
        const unsigned char g = grey.data()[i];
        image.data()[i] = Rgb<unsigned char>(g, g, g);
    }
    return image;
}

// Runs one of the library's writers into memory, so the cases need no files on disk. T is deduced
// from both arguments, and they have to agree on it.
template <class T>
std::string written(void (*writer)(const BasicImage<T>&, std::ostream&), const Image<T>& image) {
    std::ostringstream out;
    writer(image, out);
    return out.str();
}

std::string ppm16() {
    std::string file = "P6\n6 4\n65535\n";
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
            for (int c = 0; c < 3; ++c) {
                // A maximum value above 255 means two bytes per sample in PNM, high byte first:
                // 9001 is 0x2329 and is stored as 0x23, 0x29. The order is written out here, so it
                // does not depend on the host.
                file += static_cast<char>(sample16(x, y, c) >> 8);
                file += static_cast<char>(sample16(x, y, c) & 0xFF);
            }
    return file;
}

std::string plain_ppm() {
    std::string file = "P3\n6 4\n255\n";
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
            const Rgb<unsigned char> p = colour_at(x, y);
            file += std::to_string(p.red) + " " + std::to_string(p.green) + " " + std::to_string(p.blue) + "\n";
        }
    return file;
}

// RGBA with 16-bit samples, through libtiff; the alpha is a ramp to ignore.
std::string rgba16_tiff() {
    char name[] = "/tmp/test_colour_load_XXXXXX";
    // mkstemp creates the file and returns an open descriptor. Only the name is needed, because
    // libtiff opens the file again itself.
    close(mkstemp(name));
    ::TIFF* tif = TIFFOpen(name, "wl");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(size.x));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(size.y));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Declares the fourth sample as unassociated alpha. RGB accounts for only three of the four
    // samples per pixel, and the tag takes a count and a pointer.
    const std::uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &alpha);
    // One row of interleaved samples, R G B A for each pixel, as PLANARCONFIG_CONTIG requires: 24
    // values for 6 pixels.
    std::vector<std::uint16_t> row(4 * static_cast<size_t>(size.x));
    for (int y = 0; y < size.y; ++y) {
        for (int x = 0; x < size.x; ++x) {
            for (int c = 0; c < 3; ++c) row[4 * x + c] = static_cast<std::uint16_t>(sample16(x, y, c));
            // The largest alpha is 5 * 10000 = 50000, which still fits in 16 bits. It is 0 in the
            // first column, so a loader that multiplied by alpha would turn that column black and
            // fail the comparison.
            row[4 * x + 3] = static_cast<std::uint16_t>(x * 10000);
        }
        TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0);
    }
    // Closing writes out the remaining data and the directory, so it has to come before the file
    // is read back.
    TIFFClose(tif);
    const std::string file = test_support::read_file(name);
    unlink(name);
    return file;
}

// The sample photo's own RGB rows, straight from the JPEG reader.
Image<Rgb<unsigned char>> jpeg_colour(const std::string& file) {
    std::istringstream in(file);
    const std::unique_ptr<RowSource> reader = JPEG::open_reader(in);
    Image<Rgb<unsigned char>> image(ImageRef(reader->x_size(), reader->y_size()));
    // Reads all rows in one call, straight into the pixels. The cast relies on Rgb<unsigned char>
    // being three packed bytes in red, green, blue order, and on the photo having three
    // components.
    reader->read_pixel_lines(reinterpret_cast<unsigned char*>(image.data()),
                             static_cast<unsigned long>(image.size().y));
    return image;
}

bool same(const BasicImage<Rgb<unsigned char>>& a, const BasicImage<Rgb<unsigned char>>& b) {
    // The sizes are compared first, since std::equal takes its length from a alone and would
    // otherwise run past the end of a smaller b.
    return a.size() == b.size() && std::equal(a.data(), a.data() + a.totalsize(), b.data());
}

TEST(ColourLoad, GreyAsImgLoadAndTheFilesColours) {
    const std::string photo = test_support::read_file(std::string(SOURCE_DIR) + "/samples/rocket.jpg");
    struct Case {
        const char* what;
        std::string file;
        Image<Rgb<unsigned char>> colour;
    } cases[] = {
        {"grey PGM", written(PNM::writePNM<unsigned char>, known_grey()), replicated(known_grey())},
        {"8-bit PPM", written(PNM::writePNM<Rgb<unsigned char>>, known_colour()), known_colour()},
        {"16-bit PPM", ppm16(), known_colour()},
        {"plain PPM", plain_ppm(), known_colour()},
        {"grey BMP", written(BMP::writeBMP<unsigned char>, known_grey()), replicated(known_grey())},
        {"24-bit BMP", written(BMP::writeBMP<Rgb<unsigned char>>, known_colour()), known_colour()},
        {"16-bit RGBA TIFF", rgba16_tiff(), known_colour()},
        {"colour JPEG", photo, jpeg_colour(photo)},
    };
    for (const Case& c : cases) {
        // Loading consumes a stream, so each of the two loads gets its own over the same bytes.
        std::istringstream grey_in(c.file), both_in(c.file);
        Image<unsigned char> expected_grey, grey;
        Image<Rgb<unsigned char>> colour;
        img_load(expected_grey, grey_in);
        img_load(grey, colour, both_in);
        // This has to be an ASSERT: the next comparison reads as many pixels from expected_grey as
        // grey has.
        ASSERT_EQ(grey.size(), expected_grey.size()) << c.what;
        EXPECT_TRUE(std::equal(grey.data(), grey.data() + grey.totalsize(), expected_grey.data())) << c.what;
        EXPECT_TRUE(same(colour, c.colour)) << c.what;
    }
}

TEST(ColourLoad, BadInputIsRefusedAsForGrey) {
    // The last header promises 6 * 4 * 3 = 72 bytes of pixels, but only 3 follow.
    std::istringstream empty(""), unknown("hello"), short_ppm("P6\n6 4\n255\nabc");
    Image<unsigned char> grey;
    Image<Rgb<unsigned char>> colour;
    EXPECT_THROW(img_load(grey, colour, empty), Exceptions::Image_IO::EofBeforeImage);
    EXPECT_THROW(img_load(grey, colour, unknown), Exceptions::Image_IO::UnsupportedImageType);
    EXPECT_THROW(img_load(grey, colour, short_ppm), Exceptions::Image_IO::All);
    // The same colour image went through all three failed loads and must still have no pixels, so
    // a failure never leaves a partly filled result behind.
    EXPECT_EQ(colour.data(), nullptr);
}

}  // namespace
