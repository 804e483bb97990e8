// Files that ImageMagick, PIL and netpbm write in the JPEG and PNM variants
// the readers take (CMYK and YCCK JPEG, raw and plain PBM, PAM, maxvals other
// than 255), each against a PNM of the same pixels from netpbm or ImageMagick:
// the same grey pixels, so the same corners. tests/fixtures/jpeg_pnm_variants/
// make.sh made them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "lumo/detect/fast_corner.h"
#include "lumo/image.h"
#include "lumo/io/image_io.h"

using namespace Lumo;

namespace {

const std::string fixtures = std::string(SOURCE_DIR) + "/tests/fixtures/jpeg_pnm_variants/";

Image<unsigned char> load(const std::string& name) {
    std::ifstream in(fixtures + name, std::ios::binary);
    Image<unsigned char> image;
    img_load(image, in);
    return image;
}

std::vector<ImageRef> corners(const Image<unsigned char>& image) {
    std::vector<ImageRef> found;
    segment_test(9, image, found, 20);
    return found;
}

TEST(JpegPnmVariants, ReadAsTheSamePixelsFromPnm) {
    const struct {
        const char* file;
        const char* reference;
        const char* made_by;
    } cases[] = {
        {"ycck_adobe.jpg", "ycck_adobe.ppm", "ImageMagick's CMYK JPEG (YCCK, Adobe segment) / its own decoding"},
        {"cmyk_adobe.jpg", "cmyk_adobe.ppm", "PIL's CMYK JPEG (Adobe segment) / ImageMagick's decoding"},
        {"cmyk_plain.jpg", "cmyk_plain.ppm", "CMYK JPEG without Adobe segment / ImageMagick's, ink negated"},
        {"p4.pbm", "p4.pgm", "ImageMagick's raw PBM / netpbm's grey"},
        {"p1.pbm", "p4.pgm", "netpbm's plain PBM, bits unseparated / netpbm's grey"},
        {"blackandwhite.pam", "p4.pgm", "netpbm's BLACKANDWHITE PAM / netpbm's grey"},
        {"grayscale.pam", "grayscale.pnm", "ImageMagick's GRAYSCALE PAM / netpbm's PGM"},
        {"grayscale_alpha.pam", "grayscale_alpha.pnm", "ImageMagick's GRAYSCALE_ALPHA PAM / netpbm's PGM"},
        {"rgb.pam", "rgb.pnm", "ImageMagick's RGB PAM / netpbm's PPM"},
        {"rgb_alpha.pam", "rgb_alpha.pnm", "ImageMagick's RGB_ALPHA PAM / netpbm's PPM"},
        {"rgb_16bit.pam", "rgb_16bit.pnm", "ImageMagick's 16-bit RGB PAM / netpbm's 8-bit PPM"},
        {"maxval15.pgm", "maxval15.pnm", "ImageMagick's PGM of maxval 15 / netpbm's scaling to 255"},
        {"maxval1023.ppm", "maxval1023.pnm", "ImageMagick's PPM of maxval 1023 / netpbm's scaling to 255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.made_by);
        const Image<unsigned char> image = load(c.file), reference = load(c.reference);
        ASSERT_EQ(image.size(), ImageRef(96, 64));
        ASSERT_EQ(reference.size(), image.size());
        EXPECT_TRUE(std::equal(image.data(), image.data() + image.totalsize(), reference.data()));
        const std::vector<ImageRef> found = corners(image);
        EXPECT_FALSE(found.empty());
        EXPECT_EQ(found, corners(reference));
    }
}

// The CMYK files hold the picture: their grey is the picture's grey within
// the loss of JPEG coding at quality 95.
TEST(JpegPnmVariants, CmykFilesHoldThePicture) {
    const Image<unsigned char> picture = load("picture.ppm");
    for (const char* file : {"ycck_adobe.jpg", "cmyk_adobe.jpg"}) {
        SCOPED_TRACE(file);
        const Image<unsigned char> image = load(file);
        double error = 0;
        for (int i = 0; i < image.totalsize(); ++i) error += std::abs(image.data()[i] - picture.data()[i]);
        EXPECT_LT(error / image.totalsize(), 4.0);
    }
}

}  // namespace
