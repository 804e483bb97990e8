// Saving an 8-bit grey or colour image in one of the output formats, and
// choosing that format from an output file name.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "lumo/image.h"
#include "lumo/image_ref.h"
#include "lumo/row_writer.h"

namespace Lumo {

// Wrapped in a namespace of its own so values read ImageType::PNM and the
// type ImageType::ImageType. Unknown names an extension no writer produces.
namespace ImageType {
enum ImageType { PNM = 0, PS, EPS, BMP, JPEG, PNG, TIFF, WEBP, Unknown };
}

// By the extension of the name's last part (after its last "/"): the text
// after its last dot, compared without regard to case. pgm, ppm, pnm, ps,
// eps, bmp, jpg, jpeg, png, tif, tiff and webp are written; a name without an
// extension (no dot, or a dot at the end) and the empty name give PNM; any
// other extension gives Unknown.
ImageType::ImageType image_type_from_filename(const std::string& name);

// The refusal for a name of type Unknown: "cannot write FORMAT (.ext): " and
// the extensions that can be written.
std::string unwritable_type_message(const std::string& name);

// Throws Exceptions::Image_IO::UnwritableType with that message when `name`
// has an extension no writer produces, so a caller can refuse it before
// reading anything.
void require_writable_type(const std::string& name);

// Whether `type` has a row writer: PNM, PNG, JPEG and TIFF.
bool writes_rows(ImageType::ImageType type);

// A writer of an image of `size` in format `type`, fed its rows top first
// (lumo/row_writer.h): 8-bit, 1 channel (grey) or 3 (RGB), any size the
// format holds, up to 2^31-1 pixels each way. Throws WriteError, before
// writing anything, for another channel count and a size the format cannot
// hold (JPEG: 1 to 65500 pixels each way; PNG and TIFF: at least one pixel),
// and UnwritableType for a type without a row writer. A stream that fails
// keeps its failed state for its owner to report with its cause, and rows
// after the failure are not coded.
std::unique_ptr<RowWriter> open_row_writer(std::ostream& out, ImageType::ImageType type, ImageRef size,
                                           int channels);

// Writes `image` in format `type` through that format's writer, the row
// writer for the types that have one. Unknown throws UnwritableType; a value
// outside the enumeration writes nothing.
// Instantiated for unsigned char and Rgb<unsigned char>.
template <class T>
void img_save(const BasicImage<T>& image, std::ostream& out, ImageType::ImageType type);

}  // namespace Lumo
