// Saving an 8-bit grey or colour image in one of the output formats, and
// choosing that format from an output file name. The formats, their
// extensions and their writers are those of the format table
// (lumo/io/image_formats.h); these are its users by the old handle,
// ImageType.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "lumo/image.h"
#include "lumo/image_ref.h"
#include "lumo/io/image_formats.h"
#include "lumo/row_writer.h"

namespace Lumo {

// The type of image_format_for_file(name): by the extension of the name's
// last part (after its last "/"), compared without regard to case; a name
// without an extension (no dot, or a dot at the end) and the empty name give
// PNM. Unknown for an extension no format is written with, and for a format
// added to the table (image_format_for_file gives those).
ImageType::ImageType image_type_from_filename(const std::string& name);

// The refusal for a name whose extension no format is written with:
// "cannot write FORMAT (.ext): " and the extensions that can be written.
std::string unwritable_type_message(const std::string& name);

// The format written for a file of this name (PNM for a name without an
// extension), or for this extension; null when no format with a writer has
// it (a format that is only read names no output).
const ImageFormat* written_format_for_file(const std::string& name);
const ImageFormat* written_format_for_extension(const std::string& extension);

// Throws Exceptions::Image_IO::UnwritableType with that message when `name`
// has an extension no writer produces, so a caller can refuse it before
// reading anything.
void require_writable_type(const std::string& name);

// Whether `type` has a row writer: every written format has one.
bool writes_rows(ImageType::ImageType type);

// A writer of an image of `size` in `format` (or format `type`), fed its
// rows top first (lumo/row_writer.h): 8-bit, 1 channel (grey) or 3 (RGB), any
// size the format holds, up to 2^31-1 pixels each way. Throws WriteError,
// before writing anything, for another channel count and a size the format
// cannot hold (JPEG: 1 to 65500 pixels each way; PNG and TIFF: at least one
// pixel; WebP: 1 to 16383 each way and at most 16 Mi pixels), and
// UnwritableType for a format without a writer. A stream that fails keeps its
// failed state for its owner to report with its cause, and rows after the
// failure are not coded.
std::unique_ptr<RowWriter> open_row_writer(std::ostream& out, const ImageFormat& format, ImageRef size,
                                           int channels);
std::unique_ptr<RowWriter> open_row_writer(std::ostream& out, ImageType::ImageType type, ImageRef size,
                                           int channels);

// Writes `image` in `format` (or format `type`) through its row writer, all
// rows at once, so that the bytes are those of the format's whole-image
// writer (writePNG, ...). Unknown and a format without a writer throw
// UnwritableType; a value outside the enumeration writes nothing.
// Instantiated for unsigned char and Rgb<unsigned char>.
template <class T>
void img_save(const BasicImage<T>& image, std::ostream& out, const ImageFormat& format);
template <class T>
void img_save(const BasicImage<T>& image, std::ostream& out, ImageType::ImageType type);

}  // namespace Lumo
