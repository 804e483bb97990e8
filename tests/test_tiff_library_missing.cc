// libtiff is opened at the first TIFF. Where it cannot be opened, each TIFF
// read or write fails with one error that names it, and the other formats
// work: here the forwarders are built to open a library that is not there.
#define LUMO_LIBTIFF_FILE "libtiff.so.0.missing"
#include "lumo/io/tiff/tiff_library.cc"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "lumo/exceptions.h"
#include "lumo/io/image_io.h"
#include "lumo/io/image_save.h"

using Lumo::Image;
using Lumo::ImageRef;
using Lumo::Exceptions::Image_IO::InternalLibraryError;

namespace {

TEST(TiffLibrary, WithoutLibtiffEachTiffReadOrWriteFailsAndTheOtherFormatsWork) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::istringstream tiff(std::string("II*\0\x08\0\0\0", 8));
        Image<unsigned char> image;
        try {
            Lumo::img_load(image, tiff);
            FAIL() << "a TIFF was read without libtiff";
        } catch (const InternalLibraryError& error) {
            EXPECT_NE(error.message.find("libtiff.so.0.missing"), std::string::npos) << error.message;
        }
    }
    const Image<unsigned char> grey(ImageRef(4, 3));
    std::ostringstream written;
    EXPECT_THROW(Lumo::img_save(grey, written, Lumo::ImageType::TIFF), InternalLibraryError);

    std::istringstream pgm(std::string("P5 2 2 255\n") + std::string(4, '\x80'));
    Image<unsigned char> image;
    Lumo::img_load(image, pgm);
    EXPECT_EQ(image.size(), ImageRef(2, 2));
}

}  // namespace
